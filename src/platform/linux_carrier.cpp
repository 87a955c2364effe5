#include "platform/linux_carrier.h"

#include <fcntl.h>
#include <sys/ioctl.h>

namespace platform {
namespace {

bool modem_status(int fd, int& status) {
    return ioctl(fd, TIOCMGET, &status) == 0;
}

}  // namespace

std::string serial_port_device(int com_port) {
    return "/dev/ttyS" + std::to_string(com_port - 1);
}

void LinuxCarrier::open(int line_fd, const std::string& device) {
    int status = 0;
    if (modem_status(line_fd, status)) {
        status_fd_ = line_fd;
        return;
    }
    // Never closed: closing a serial device can drop its DTR line and with it the caller.
    const int fd = ::open(device.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 && modem_status(fd, status)) {
        status_fd_ = fd;
    }
}

bool LinuxCarrier::read_dcd() {
    if (status_fd_ < 0) {
        return true;
    }
    int status = 0;
    // A line whose modem status could be read at the start and no longer can has gone away.
    return modem_status(status_fd_, status) && (status & TIOCM_CAR) != 0;
}

}  // namespace platform

#include "platform/linux_carrier.h"

#include <sys/ioctl.h>

namespace platform {
namespace {

bool modem_status(int fd, int& status) {
    return ioctl(fd, TIOCMGET, &status) == 0;
}

}  // namespace

void LinuxCarrier::open(int line_fd) {
    int status = 0;
    status_fd_ = modem_status(line_fd, status) ? line_fd : -1;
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

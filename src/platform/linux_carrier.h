// The caller's data-carrier-detect line: the modem status of standard input when that is a
// serial line, otherwise of the named port's device. Where neither has a modem status (a
// pseudo-terminal, a socket, a missing device) the carrier counts as present.
#pragma once

#include <string>

#include "platform/platform.h"

namespace platform {

// The device of serial port 1-4.
std::string serial_port_device(int com_port);

class LinuxCarrier : public Carrier {
  public:
    // Chooses where the modem status comes from: line_fd when it has one, else `device`,
    // which is opened once and kept open for the run.
    void open(int line_fd, const std::string& device);
    bool read_dcd() override;
    // The descriptor whose modem status is read, or -1 when the carrier always counts as present.
    int status_fd() const { return status_fd_; }

  private:
    int status_fd_ = -1;
};

}  // namespace platform

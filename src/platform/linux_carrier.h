// The caller's data-carrier-detect line: the modem status of the caller's own line (standard
// input) when that is a serial line. Any other line (a pseudo-terminal, a socket, a pipe) has no
// modem status: its hang-up shows on the line itself, and the carrier counts as present.
#pragma once

#include "platform/platform.h"

namespace platform {

class LinuxCarrier : public Carrier {
  public:
    // Watches line_fd when it has a modem status; no other device is ever opened.
    void open(int line_fd);
    bool watched() const override { return status_fd_ >= 0; }
    bool read_dcd() override;
    // The descriptor whose modem status is read, or -1 when there is none.
    int status_fd() const { return status_fd_; }

  private:
    int status_fd_ = -1;
};

}  // namespace platform

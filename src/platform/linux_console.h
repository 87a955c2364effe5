// Console input from a file descriptor (standard input): waits in poll(), decodes the
// terminal's key sequences and reports a closed or hung-up line.
#pragma once

#include <chrono>
#include <deque>

#include "platform/key_decoder.h"
#include "platform/platform.h"

namespace platform {

class LinuxConsole : public Console {
  public:
    explicit LinuxConsole(int fd = 0) : fd_(fd) {}

    int read_byte(int timeout_ms) override;
    int poll_byte(int timeout_ms) override;

  private:
    using Clock = std::chrono::steady_clock;
    // Waits until a key byte is decoded, the line is gone or the deadline passes (none when
    // `forever`). Returns true when a key byte is ready.
    bool wait_for_key(bool forever, Clock::time_point deadline);
    // Reads what the descriptor has and feeds it to the decoder.
    void take_input();
    void line_gone();

    int fd_;
    KeyDecoder decoder_;
    std::deque<unsigned char> keys_;
    Clock::time_point last_input_{};
    bool gone_ = false;
};

}  // namespace platform

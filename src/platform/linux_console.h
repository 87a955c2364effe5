// Console input from a file descriptor (standard input): waits in poll(), turns UTF-8 typing into
// code page 437 where the line carries UTF-8, decodes the terminal's key sequences and reports a
// closed or hung-up line, and a signal that asks the run to end.
#pragma once

#include <poll.h>

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

#include "platform/charset.h"
#include "platform/key_decoder.h"
#include "platform/platform.h"

namespace platform {

// The most bytes taken from the line at once. What one read brings decodes to at most one key
// per byte read, plus a lone ESC, so the keys waiting stay bounded by it too.
inline constexpr std::size_t READ_CHUNK = 4096;

class LinuxConsole : public Console {
  public:
    explicit LinuxConsole(int fd = 0)
        : fd_(fd), polled_{pollfd{fd, POLLIN, 0}, pollfd{-1, POLLIN, 0}} {}

    // Typed characters arrive as UTF-8 and become their code page 437 bytes.
    void set_utf8(bool utf8) { utf8_ = utf8; }

    KeyRead read(int timeout_ms) override;
    Wake poll(int timeout_ms) override;
    // A look that is not due answers from the keys already decoded: no system call.
    bool glance(bool due) override;
    void also_wait_for(const std::vector<int>& handles) override;
    bool may_be_ready(int handle) const override;
    int ending_signal() const override;

  private:
    // True once when one of the other handles was found ready since the last time.
    bool take_news();
    using Clock = std::chrono::steady_clock;
    // Waits until a key is decoded, the line is gone or the deadline passes (none when
    // `forever`). Returns true when a key is ready. It wakes up on its own only while the
    // decoder waits for the rest of a sequence or of a line end.
    bool wait_for_key(bool forever, Clock::time_point deadline);
    // The moment after which the decoder stops waiting for more of what came last, if it waits.
    std::optional<Clock::time_point> quiet_deadline() const;
    // Waits up to wait_ms (for ever when negative) for the line and takes what it has. Returns
    // false only when the line was seen quiet for the whole wait.
    bool take_input_within(int wait_ms);
    // Reads what the descriptor has and feeds it to the decoder.
    void take_input();
    void queue(const std::vector<Key>& keys);
    void queue(std::optional<Key> key);
    // Why a wait that found no key ended.
    Wake no_key();
    void line_gone();

    int fd_;
    bool utf8_ = false;
    Utf8Reader utf8_reader_;
    KeyDecoder decoder_;
    std::deque<Key> keys_;
    Clock::time_point last_input_{};
    bool gone_ = false;
    // What each wait polls: the line first, the signals' handle (linux_session.h), then the
    // other handles. Kept between waits, so that a wait allocates nothing. The other handles'
    // revents hold what the last look found; a handle not yet looked at holds POLLIN.
    static constexpr std::size_t SIGNALS = 1;
    static constexpr std::size_t FIRST_OTHER = 2;
    std::vector<pollfd> polled_;
    bool news_ = false;
};

}  // namespace platform

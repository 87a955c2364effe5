#include "platform/linux_console.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/linux_session.h"

namespace platform {
namespace {

using Milliseconds = std::chrono::milliseconds;

// Milliseconds from now until `when`, rounded up so that a wait never ends early.
int milliseconds_until(std::chrono::steady_clock::time_point when) {
    const auto left = when - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) {
        return 0;
    }
    const auto ms = std::chrono::ceil<Milliseconds>(left).count();
    return static_cast<int>(std::min<long long>(ms, 1000LL * 60 * 60));
}

}  // namespace

KeyRead LinuxConsole::read(int timeout_ms) {
    const auto deadline = Clock::now() + Milliseconds(std::max(timeout_ms, 0));
    if (!wait_for_key(timeout_ms < 0, deadline)) {
        return no_key();
    }
    const Key key = keys_.front();
    keys_.pop_front();
    return key;
}

Wake LinuxConsole::poll(int timeout_ms) {
    const auto deadline = Clock::now() + Milliseconds(std::max(timeout_ms, 0));
    if (!wait_for_key(timeout_ms < 0, deadline)) {
        return no_key();
    }
    return Wake::key;
}

bool LinuxConsole::glance(bool due) {
    if (due) {
        return poll(0) == Wake::key;
    }
    return recorded_signal() == 0 && !keys_.empty();
}

Wake LinuxConsole::no_key() {
    if (recorded_signal() != 0) {
        return Wake::signal;
    }
    if (gone_) {
        return Wake::line_gone;
    }
    return take_news() ? Wake::news : Wake::quiet;
}

std::optional<std::chrono::steady_clock::time_point> LinuxConsole::quiet_deadline() const {
    if (decoder_.pending()) {
        return last_input_ + Milliseconds(ESCAPE_TIMEOUT_MS);
    }
    if (decoder_.line_end_open()) {
        return last_input_ + Milliseconds(LINE_END_WINDOW_MS);
    }
    return std::nullopt;
}

bool LinuxConsole::wait_for_key(bool forever, Clock::time_point deadline) {
    bool looked = false;  // even a zero timeout looks once at what has arrived
    for (;;) {
        if (recorded_signal() != 0) {
            return false;
        }
        if (!keys_.empty()) {
            return true;
        }
        if (gone_ || news_) {
            return false;
        }
        const auto quiet = quiet_deadline();
        if (quiet && Clock::now() >= *quiet) {
            // The program may have been busy while the time ran out: bytes that arrived
            // meanwhile still count as coming with the last ones. Only a line seen quiet
            // after the time is a pause.
            if (!take_input_within(0)) {
                queue(decoder_.pause());
            }
            continue;
        }
        if (looked && !forever && Clock::now() >= deadline) {
            return false;
        }
        int wait_ms = forever ? -1 : milliseconds_until(deadline);
        if (quiet) {
            const int quiet_ms = milliseconds_until(*quiet);
            wait_ms = wait_ms < 0 ? quiet_ms : std::min(wait_ms, quiet_ms);
        }
        take_input_within(wait_ms);
        looked = true;
    }
}

bool LinuxConsole::take_news() {
    const bool news = news_;
    news_ = false;
    return news;
}

int LinuxConsole::ending_signal() const {
    return recorded_signal();
}

void LinuxConsole::also_wait_for(const std::vector<int>& handles) {
    polled_.resize(FIRST_OTHER);
    for (const int handle : handles) {
        polled_.push_back({handle, POLLIN, POLLIN});
    }
}

bool LinuxConsole::may_be_ready(int handle) const {
    const auto found = std::find_if(polled_.begin() + FIRST_OTHER, polled_.end(),
                                    [handle](const pollfd& p) { return p.fd == handle; });
    return found == polled_.end() || found->revents != 0;
}

bool LinuxConsole::take_input_within(int wait_ms) {
    for (pollfd& polled : polled_) {
        polled.revents = 0;
    }
    // The signals' handle is there from the moment the terminal is taken.
    polled_[SIGNALS].fd = signal_handle();
    const int ready = ::poll(polled_.data(), polled_.size(), wait_ms);
    if (ready < 0) {
        // Nothing was looked at: every other handle may still have something.
        for (auto other = polled_.begin() + FIRST_OTHER; other != polled_.end(); ++other) {
            other->revents = POLLIN;
        }
    }
    if (ready == 0) {
        return false;
    }
    if (ready > 0 && polled_[SIGNALS].revents != 0) {
        return true;
    }
    const pollfd& p = polled_.front();
    if (ready > 0 && std::any_of(polled_.begin() + FIRST_OTHER, polled_.end(),
                                 [](const pollfd& other) { return other.revents != 0; })) {
        news_ = true;
        if (p.revents == 0) {
            return true;
        }
    }
    if (ready < 0) {
        if (errno != EINTR && errno != EAGAIN && errno != ENOMEM) {
            line_gone();
        }
    } else if ((p.revents & POLLIN) != 0) {
        take_input();
    } else {
        line_gone();  // POLLHUP, POLLERR or POLLNVAL with nothing left to read
    }
    return true;
}

void LinuxConsole::take_input() {
    char buffer[READ_CHUNK];
    const ssize_t count = ::read(fd_, buffer, sizeof buffer);
    if (count > 0) {
        last_input_ = Clock::now();
        std::string_view raw(buffer, static_cast<std::size_t>(count));
        std::string converted;
        if (utf8_) {
            converted = utf8_reader_.feed(raw);
            raw = converted;
        }
        queue(decoder_.feed(raw));
        return;
    }
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
        return;
    }
    line_gone();  // end of input, EIO after a hang-up, or another read error
}

void LinuxConsole::queue(const std::vector<Key>& keys) {
    keys_.insert(keys_.end(), keys.begin(), keys.end());
}

void LinuxConsole::queue(std::optional<Key> key) {
    if (key) {
        keys_.push_back(*key);
    }
}

void LinuxConsole::line_gone() {
    // A lone ESC that was typed last is still a key.
    queue(decoder_.pause());
    gone_ = true;
}

}  // namespace platform

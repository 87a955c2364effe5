#include "platform/linux_console.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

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

int LinuxConsole::read_byte(int timeout_ms) {
    const auto deadline = Clock::now() + Milliseconds(std::max(timeout_ms, 0));
    if (!wait_for_key(timeout_ms < 0, deadline)) {
        return gone_ ? LINE_GONE : NO_BYTE;
    }
    const int byte = keys_.front();
    keys_.pop_front();
    return byte;
}

int LinuxConsole::poll_byte(int timeout_ms) {
    const auto deadline = Clock::now() + Milliseconds(std::max(timeout_ms, 0));
    if (!wait_for_key(timeout_ms < 0, deadline)) {
        return gone_ ? LINE_GONE : 0;
    }
    return 1;
}

bool LinuxConsole::wait_for_key(bool forever, Clock::time_point deadline) {
    bool looked = false;  // even a zero timeout looks once at what has arrived
    for (;;) {
        if (!keys_.empty()) {
            return true;
        }
        if (gone_) {
            return false;
        }
        const auto now = Clock::now();
        const auto escape_deadline = last_input_ + Milliseconds(ESCAPE_TIMEOUT_MS);
        if (decoder_.pending() && now >= escape_deadline) {
            for (const char c : decoder_.timeout()) {
                keys_.push_back(static_cast<unsigned char>(c));
            }
            continue;
        }
        if (looked && !forever && now >= deadline) {
            return false;
        }
        int wait_ms = forever ? -1 : milliseconds_until(deadline);
        if (decoder_.pending()) {
            const int escape_ms = milliseconds_until(escape_deadline);
            wait_ms = wait_ms < 0 ? escape_ms : std::min(wait_ms, escape_ms);
        }
        pollfd p{fd_, POLLIN, 0};
        const int ready = ::poll(&p, 1, wait_ms);
        looked = true;
        if (ready < 0) {
            if (errno != EINTR && errno != EAGAIN && errno != ENOMEM) {
                line_gone();
            }
            continue;
        }
        if (ready > 0) {
            if ((p.revents & POLLIN) != 0) {
                take_input();
            } else {
                line_gone();  // POLLHUP, POLLERR or POLLNVAL with nothing left to read
            }
        }
    }
}

void LinuxConsole::take_input() {
    char buffer[256];
    const ssize_t count = ::read(fd_, buffer, sizeof buffer);
    if (count > 0) {
        last_input_ = Clock::now();
        for (const char c :
             decoder_.feed(std::string_view(buffer, static_cast<std::size_t>(count)))) {
            keys_.push_back(static_cast<unsigned char>(c));
        }
        return;
    }
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
        return;
    }
    line_gone();  // end of input, EIO after a hang-up, or another read error
}

void LinuxConsole::line_gone() {
    // A lone ESC that was typed last is still a key.
    for (const char c : decoder_.timeout()) {
        keys_.push_back(static_cast<unsigned char>(c));
    }
    gone_ = true;
}

}  // namespace platform

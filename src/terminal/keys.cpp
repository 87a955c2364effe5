#include "terminal/keys.h"

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdint>

#include "terminal/elsewhere.h"
#include "terminal/limits.h"
#include "terminal/message_rows.h"
#include "terminal/palette.h"
#include "terminal/screen.h"

namespace terminal {
namespace {

// True when the run has a modem status to look at: remote mode on a line that has one.
bool carrier_watched(const Terminal& t) {
    return t.mode.remote() && t.carrier.watched();
}

// A wait for a key wakes up to look at the carrier only where there is one to look at (a line
// without modem status reports its hang-up to the wait by itself), and for the next warning or
// limit of the caller's time; otherwise it waits for ever.
int wait_timeout(const Terminal& t, std::int64_t now) {
    int timeout = carrier_watched(t) ? CARRIER_POLL_MS : -1;
    if (const std::optional<std::int64_t> alarm = next_alarm(t, now)) {
        const auto until = static_cast<int>(std::clamp<std::int64_t>(*alarm - now, 1, INT_MAX));
        timeout = timeout < 0 ? until : std::min(timeout, until);
    }
    return timeout;
}

// What every turn of a wait does before it reads or looks: a limit that has passed stops the
// wait; a warning that is due is shown, and goes out at once.
std::optional<Stop> before_waiting(Terminal& t, std::int64_t now) {
    if (const std::optional<Stop> stop = signal_stop(t)) {
        return stop;
    }
    if (const std::optional<Stop> stop = limit_passed(t, now)) {
        return stop;
    }
    if (give_due_warning(t, now)) {
        flush(t);
    }
    return std::nullopt;
}

bool is_yes(int key) {
    return key == 'Y' || key == 'y';
}
bool is_no(int key) {
    return key == 'N' || key == 'n';
}

bool news_for_waiter(const Terminal& t) {
    return t.elsewhere != nullptr && t.elsewhere->news_for_waiter();
}

// News woke the wait: what it brings to the screen goes out at once.
std::optional<Stop> take_news(Terminal& t) {
    if (t.elsewhere == nullptr) {
        return std::nullopt;
    }
    const std::optional<Stop> stop = t.elsewhere->take_news(t);
    flush(t);
    return stop;
}

// One key read without handing the output to the device first: carrier watch, one byte,
// carrier watch. With `news_ends_wait` the read ends with KEY_NEWS when news stands for its
// waiter.
Waited<int> take_key(Terminal& t, bool news_ends_wait = false) {
    if (!watch_carrier(t)) {
        return Stop::line_gone;
    }
    for (;;) {
        if (news_ends_wait && news_for_waiter(t)) {
            return KEY_NEWS;
        }
        const std::int64_t now = limits_now(t);
        if (const std::optional<Stop> stop = before_waiting(t, now)) {
            return *stop;
        }
        const int byte = t.console.read_byte(wait_timeout(t, now));
        if (const std::optional<Stop> stop = signal_stop(t)) {
            return *stop;
        }
        if (byte == platform::ELSEWHERE) {
            if (const std::optional<Stop> stop = take_news(t)) {
                return *stop;
            }
            continue;
        }
        if (byte == platform::LINE_GONE || !watch_carrier(t)) {
            return Stop::line_gone;
        }
        if (byte >= 0) {
            note_key(t, limits_now(t));
            return byte;
        }
    }
}

// A read of the line editor: a key that is already waiting is taken without handing the output
// to the device first, so that the response to keys that came together (a paste) goes out in
// one write. Where the carrier is watched, a look at it may find the caller gone, and everything
// written goes out before every look, as before every wait.
Waited<int> read_typed_key(Terminal& t) {
    if (!carrier_watched(t) && key_waiting(t)) {
        return take_key(t);
    }
    return read_key(t);
}

// The answer to a Yes/No question, printed after it; Enter gives enter_answer.
Waited<bool> confirm(Terminal& t, bool enter_answer) {
    for (;;) {
        const Waited<int> key = read_key(t);
        if (!key) {
            return key.stop();
        }
        const bool yes = is_yes(*key) || (*key == KEY_ENTER && enter_answer);
        const bool no = is_no(*key) || (*key == KEY_ENTER && !enter_answer);
        if (yes || no) {
            put_text(t, colour::LIGHT_CYAN, yes ? "Yes" : "No");
            return yes;
        }
    }
}

}  // namespace

char keypad_digit(int scan_code) {
    switch (scan_code) {
        case 71:
            return '7';  // Home
        case 72:
            return '8';  // Up
        case 73:
            return '9';  // PgUp
        case 75:
            return '4';  // Left
        case 77:
            return '6';  // Right
        case 79:
            return '1';  // End
        case 80:
            return '2';  // Down
        case 81:
            return '3';  // PgDn
        default:
            return 0;
    }
}

std::optional<Stop> signal_stop(const Terminal& t) {
    const int signal_number = t.console.ending_signal();
    if (signal_number == 0) {
        return std::nullopt;
    }
    return signal_number == SIGHUP ? Stop::line_gone : Stop::signalled;
}

bool carrier_present(Terminal& t) {
    return t.carrier.read_dcd();
}

bool watch_carrier(Terminal& t) {
    if (!carrier_watched(t)) {
        return true;
    }
    for (int read = 0; read < CARRIER_READS; ++read) {
        if (carrier_present(t)) {
            return true;
        }
    }
    return false;
}

Waited<int> read_key(Terminal& t) {
    flush(t);
    return take_key(t);
}

Waited<int> read_key_or_news(Terminal& t) {
    flush(t);
    return take_key(t, true);
}

Waited<> wait_key(Terminal& t) {
    const Waited<int> key = read_key(t);
    if (!key) {
        return key.stop();
    }
    return Done{};
}

Waited<int> choose_key(Terminal& t, std::string_view keys) {
    set_color(t, colour::BLACK, colour::BLACK);
    const bool enter_has_default = !keys.empty() && keys.front() != '/';
    for (;;) {
        Waited<int> key = read_key(t);
        if (key == 0) {
            const Waited<int> scan_code = read_key(t);
            if (!scan_code) {
                return scan_code.stop();
            }
            key = static_cast<unsigned char>(keypad_digit(*scan_code));
            if (key == 0) {
                continue;
            }
        }
        if (!key) {
            return key.stop();
        }
        if (*key == KEY_ENTER && enter_has_default) {
            return static_cast<unsigned char>(keys.front());
        }
        if (keys.find(static_cast<char>(*key)) != std::string_view::npos) {
            return key;
        }
    }
}

Waited<bool> confirm_default_yes(Terminal& t) {
    return confirm(t, true);
}

Waited<bool> confirm_default_no(Terminal& t) {
    return confirm(t, false);
}

Waited<> press_any_key(Terminal& t) {
    show_message(t, PRESS_ANY_KEY, colour::CYAN, "Press any key to continue");
    const Waited<> key = wait_key(t);
    if (key) {
        blank_message(t, PRESS_ANY_KEY);
    }
    return key;
}

Waited<std::string> read_line(Terminal& t, int max_length) {
    std::string line;
    for (;;) {
        const Waited<int> key = read_typed_key(t);
        if (!key) {
            return key.stop();
        }
        if (*key >= 32) {
            if (static_cast<int>(line.size()) < max_length) {
                line += static_cast<char>(*key);
                send(t, line.substr(line.size() - 1));
            }
        } else if (*key == KEY_BACKSPACE) {
            if (!line.empty()) {
                line.pop_back();
                erase_left(t);
            }
        } else if (*key == KEY_CTRL_X) {
            while (!line.empty()) {
                line.pop_back();
                erase_left(t);
            }
        } else if (*key == KEY_ENTER || *key == KEY_CTRL_N) {
            return line;
        }
    }
}

Waited<> wait_for_waiting_key(Terminal& t) {
    flush(t);
    if (!watch_carrier(t)) {
        return Stop::line_gone;
    }
    for (;;) {
        if (news_for_waiter(t)) {
            return Done{};
        }
        const std::int64_t now = limits_now(t);
        if (const std::optional<Stop> stop = before_waiting(t, now)) {
            return *stop;
        }
        const int waiting = t.console.poll_byte(wait_timeout(t, now));
        if (const std::optional<Stop> stop = signal_stop(t)) {
            return *stop;
        }
        if (waiting == platform::ELSEWHERE) {
            if (const std::optional<Stop> stop = take_news(t)) {
                return *stop;
            }
            continue;
        }
        if (waiting == 1) {
            note_key(t, limits_now(t));
            return Done{};
        }
        if (waiting == platform::LINE_GONE || !watch_carrier(t)) {
            return Stop::line_gone;
        }
    }
}

bool key_waiting(Terminal& t) {
    return t.console.poll_byte(0) == 1;
}

}  // namespace terminal

#include "terminal/keys.h"

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdint>

#include "terminal/limits.h"
#include "terminal/message_rows.h"
#include "terminal/news_source.h"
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

bool is_yes(Key key) {
    return key.is('Y') || key.is('y');
}
bool is_no(Key key) {
    return key.is('N') || key.is('n');
}

bool news_for_waiter(const Terminal& t) {
    return t.news != nullptr && t.news->news_for_waiter();
}

// News woke the wait: what it brings to the screen goes out at once.
std::optional<Stop> take_news(Terminal& t) {
    if (t.news == nullptr) {
        return std::nullopt;
    }
    const std::optional<Stop> stop = t.news->take_news(t);
    flush(t);
    return stop;
}

// The milliseconds until the news source's own deadline, 0 once it has come; nothing when it
// has none, or no clock is kept.
std::optional<std::int64_t> news_due_in(const Terminal& t) {
    if (t.news == nullptr || t.limits.clock == nullptr) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> due = t.news->due_ms();
    if (!due) {
        return std::nullopt;
    }
    return std::max<std::int64_t>(*due - steady_ms(*t.limits.clock), 0);
}

// One key read without handing the output to the device first: carrier watch, one key, carrier
// watch. With `news_ends_wait` the read ends with News when news stands for its waiter.
Waited<KeyOrNews> take_key(Terminal& t, bool news_ends_wait) {
    if (!watch_carrier(t)) {
        return Stop::line_gone;
    }
    for (;;) {
        if (news_ends_wait && news_for_waiter(t)) {
            return KeyOrNews{News{}};
        }
        const std::int64_t now = limits_now(t);
        if (const std::optional<Stop> stop = before_waiting(t, now)) {
            return *stop;
        }
        int timeout = wait_timeout(t, now);
        if (const std::optional<std::int64_t> due_in = news_due_in(t)) {
            if (*due_in == 0) {
                if (const std::optional<Stop> stop = take_news(t)) {
                    return *stop;
                }
                continue;
            }
            const auto until = static_cast<int>(std::min<std::int64_t>(*due_in, INT_MAX));
            timeout = timeout < 0 ? until : std::min(timeout, until);
        }
        const platform::KeyRead read = t.console.read(timeout);
        if (read.wake() == platform::Wake::signal) {
            return signal_stop(t).value_or(Stop::signalled);
        }
        if (read.wake() == platform::Wake::news) {
            if (const std::optional<Stop> stop = take_news(t)) {
                return *stop;
            }
            continue;
        }
        if (read.wake() == platform::Wake::line_gone || !watch_carrier(t)) {
            return Stop::line_gone;
        }
        if (read.wake() == platform::Wake::key) {
            note_key(t, limits_now(t));
            return KeyOrNews{read.key()};
        }
    }
}

Waited<Key> take_only_key(Terminal& t) {
    const Waited<KeyOrNews> key = take_key(t, false);
    if (!key) {
        return key.stop();
    }
    return std::get<Key>(*key);
}

// A read of the line editor: a key that is already waiting is taken without handing the output
// to the device first, so that the response to keys that came together (a paste) goes out in
// one write. Where the carrier is watched, a look at it may find the caller gone, and everything
// written goes out before every look, as before every wait.
Waited<Key> read_typed_key(Terminal& t) {
    if (!carrier_watched(t) && key_waiting(t)) {
        return take_only_key(t);
    }
    return read_key(t);
}

// The answer to a Yes/No question, printed after it; Enter gives enter_answer.
Waited<bool> confirm(Terminal& t, bool enter_answer) {
    for (;;) {
        const Waited<Key> key = read_key(t);
        if (!key) {
            return key.stop();
        }
        const bool enter = *key == platform::KEY_ENTER;
        const bool yes = is_yes(*key) || (enter && enter_answer);
        const bool no = is_no(*key) || (enter && !enter_answer);
        if (yes || no) {
            put_text(t, colour::LIGHT_CYAN, yes ? "Yes" : "No");
            return yes;
        }
    }
}

}  // namespace

std::optional<char> keypad_digit(Key key) {
    if (key.kind != platform::KeyKind::cursor) {
        return std::nullopt;
    }
    using platform::CursorKey;
    switch (static_cast<CursorKey>(key.code)) {
        case CursorKey::home:
            return '7';
        case CursorKey::up:
            return '8';
        case CursorKey::page_up:
            return '9';
        case CursorKey::left:
            return '4';
        case CursorKey::right:
            return '6';
        case CursorKey::end:
            return '1';
        case CursorKey::down:
            return '2';
        case CursorKey::page_down:
            return '3';
        case CursorKey::centre:
            break;
    }
    return std::nullopt;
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

Waited<Key> read_key(Terminal& t) {
    flush(t);
    return take_only_key(t);
}

Waited<KeyOrNews> read_key_or_news(Terminal& t) {
    flush(t);
    return take_key(t, true);
}

Waited<> wait_key(Terminal& t) {
    const Waited<Key> key = read_key(t);
    if (!key) {
        return key.stop();
    }
    return Done{};
}

namespace {

// The character of the list `keys` that the key chooses, as choose_key takes it.
std::optional<char> chosen(const Key& key, std::string_view keys) {
    if (key == platform::KEY_ENTER && !keys.empty() && keys.front() != '/') {
        return keys.front();
    }
    std::optional<char> typed = keypad_digit(key);
    if (key.kind == platform::KeyKind::character && key.code != 0) {
        typed = static_cast<char>(key.code);
    }
    if (typed && keys.find(*typed) != std::string_view::npos) {
        return typed;
    }
    return std::nullopt;
}

}  // namespace

Waited<char> choose_key(Terminal& t, std::string_view keys) {
    set_color(t, colour::BLACK, colour::BLACK);
    for (;;) {
        const Waited<Key> key = read_key(t);
        if (!key) {
            return key.stop();
        }
        if (const std::optional<char> choice = chosen(*key, keys)) {
            return *choice;
        }
    }
}

Waited<std::optional<char>> choose_key_or_news(Terminal& t, std::string_view keys) {
    set_color(t, colour::BLACK, colour::BLACK);
    for (;;) {
        const Waited<KeyOrNews> got = read_key_or_news(t);
        if (!got) {
            return got.stop();
        }
        if (std::holds_alternative<News>(*got)) {
            return std::optional<char>();
        }
        if (const std::optional<char> choice = chosen(std::get<Key>(*got), keys)) {
            return choice;
        }
    }
}

Waited<bool> confirm_default_yes(Terminal& t) {
    return confirm(t, true);
}

Waited<bool> confirm_default_no(Terminal& t) {
    return confirm(t, false);
}

constexpr std::string_view PRESS_ANY_KEY_TEXT = "Press any key to continue";

Waited<> press_any_key(Terminal& t) {
    show_message(t, PRESS_ANY_KEY, colour::CYAN, PRESS_ANY_KEY_TEXT);
    const Waited<> key = wait_key(t);
    if (key) {
        blank_message(t, PRESS_ANY_KEY);
    }
    return key;
}

Waited<> press_any_key_after(Terminal& t, RowPlace place, int colour, std::string_view line) {
    constexpr std::string_view PROMPT = PRESS_ANY_KEY_TEXT;
    constexpr std::string_view GAP = "  ";
    const std::size_t room = static_cast<std::size_t>(place.width) - GAP.size() - PROMPT.size();
    const std::string_view text = line.substr(0, room);
    const int width = static_cast<int>(text.size() + GAP.size() + PROMPT.size());
    const int column = place.column + (place.width - width) / 2;
    blank_message(t, place);
    put_text_at(t, column, place.row, colour, text);
    put_text_at(t, column + static_cast<int>(text.size() + GAP.size()), place.row, colour::CYAN,
                PROMPT);
    const Waited<> key = wait_key(t);
    if (key) {
        blank_message(t, place);
    }
    return key;
}

Waited<std::string> read_line(Terminal& t, int max_length, LineTyping* typing) {
    std::string line;
    for (;;) {
        const Waited<Key> key = read_typed_key(t);
        if (!key) {
            return key.stop();
        }
        if (key->is_text()) {
            if (static_cast<int>(line.size()) < max_length) {
                if (typing != nullptr) {
                    typing->before_typing(t);
                }
                line += static_cast<char>(key->code);
                send(t, line.substr(line.size() - 1));
            }
        } else if (*key == platform::KEY_BACKSPACE) {
            if (!line.empty()) {
                line.pop_back();
                erase_left(t);
            }
        } else if (*key == KEY_CTRL_X) {
            while (!line.empty()) {
                line.pop_back();
                erase_left(t);
            }
        } else if (*key == platform::KEY_ENTER || *key == KEY_CTRL_N) {
            if (typing != nullptr) {
                typing->before_typing(t);
            }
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
        const platform::Wake waiting = t.console.poll(wait_timeout(t, now));
        if (waiting == platform::Wake::signal) {
            return signal_stop(t).value_or(Stop::signalled);
        }
        if (waiting == platform::Wake::news) {
            if (const std::optional<Stop> stop = take_news(t)) {
                return *stop;
            }
            continue;
        }
        if (waiting == platform::Wake::key) {
            note_key(t, limits_now(t));
            return Done{};
        }
        if (waiting == platform::Wake::line_gone || !watch_carrier(t)) {
            return Stop::line_gone;
        }
    }
}

bool key_waiting(Terminal& t) {
    return t.console.poll(0) == platform::Wake::key;
}

bool key_waiting(Terminal& t, bool due) {
    return t.console.glance(due);
}

}  // namespace terminal

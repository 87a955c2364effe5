#include "terminal/keys.h"

#include <cstdlib>

#include "terminal/screen.h"

namespace terminal {
namespace {

// A caller whose line is gone, or a local input that has ended, can bring no further key.
[[noreturn]] void line_gone(Terminal& t) {
    t.process.exit(1);
    std::abort();
}

// True when the run has a modem status to look at: remote mode on a line that has one.
bool carrier_watched(const Terminal& t) {
    return !t.local_mode && t.carrier.watched();
}

// A wait for a key wakes up to look at the carrier only where there is one to look at; a line
// without modem status reports its hang-up to the wait by itself.
int wait_timeout(const Terminal& t) {
    return carrier_watched(t) ? CARRIER_POLL_MS : -1;
}

bool is_yes(int key) {
    return key == 'Y' || key == 'y';
}
bool is_no(int key) {
    return key == 'N' || key == 'n';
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

int carrier_present(Terminal& t) {
    return t.carrier.read_dcd() ? 1 : 0;
}

void watch_carrier(Terminal& t) {
    if (!carrier_watched(t)) {
        return;
    }
    for (int read = 0; read < CARRIER_READS; ++read) {
        if (carrier_present(t)) {
            return;
        }
    }
    line_gone(t);
}

int read_key(Terminal& t) {
    flush(t);
    watch_carrier(t);
    int byte = t.console.read_byte(wait_timeout(t));
    while (byte < 0) {
        if (byte == platform::LINE_GONE) {
            line_gone(t);
        }
        watch_carrier(t);
        byte = t.console.read_byte(wait_timeout(t));
    }
    watch_carrier(t);
    return byte;
}

void wait_key(Terminal& t) {
    read_key(t);
}

int choose_key(Terminal& t, std::string_view keys) {
    set_color(t, 0, 0);
    const bool enter_has_default = !keys.empty() && keys.front() != '/';
    for (;;) {
        int key = read_key(t);
        if (key == 0) {
            key = static_cast<unsigned char>(keypad_digit(read_key(t)));
            if (key == 0) {
                continue;
            }
        }
        if (key == KEY_ENTER && enter_has_default) {
            return static_cast<unsigned char>(keys.front());
        }
        if (keys.find(static_cast<char>(key)) != std::string_view::npos) {
            return key;
        }
    }
}

int confirm_default_yes(Terminal& t) {
    for (;;) {
        const int key = read_key(t);
        if (key == KEY_ENTER || is_yes(key)) {
            put_text(t, 11, "Yes");
            return 1;
        }
        if (is_no(key)) {
            put_text(t, 11, "No");
            return 0;
        }
    }
}

int confirm_default_no(Terminal& t) {
    for (;;) {
        const int key = read_key(t);
        if (is_yes(key)) {
            put_text(t, 11, "Yes");
            return 1;
        }
        if (key == KEY_ENTER || is_no(key)) {
            put_text(t, 11, "No");
            return 0;
        }
    }
}

void press_any_key(Terminal& t) {
    put_text_at(t, 28, 24, 3, "Press any key to continue");
    wait_key(t);
    put_text_at(t, 28, 24, 0, blanks(25));
}

void read_line(Terminal& t, char* buffer, int max_length) {
    int length = 0;
    for (;;) {
        const int key = read_key(t);
        if (key >= 32) {
            if (length < max_length) {
                buffer[length++] = static_cast<char>(key);
                send(t, std::string_view(&buffer[length - 1], 1));
            }
        } else if (key == KEY_BACKSPACE) {
            if (length > 0) {
                --length;
                erase_left(t);
            }
        } else if (key == KEY_CTRL_X) {
            while (length > 0) {
                --length;
                erase_left(t);
            }
        } else if (key == KEY_ENTER || key == KEY_CTRL_N) {
            buffer[length] = '\0';
            return;
        }
    }
}

void wait_for_waiting_key(Terminal& t) {
    flush(t);
    watch_carrier(t);
    for (;;) {
        const int waiting = t.console.poll_byte(wait_timeout(t));
        if (waiting == 1) {
            return;
        }
        if (waiting == platform::LINE_GONE) {
            line_gone(t);
        }
        watch_carrier(t);
    }
}

bool key_waiting(Terminal& t) {
    return t.console.poll_byte(0) == 1;
}

}  // namespace terminal

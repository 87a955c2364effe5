#include "terminal/screen.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/charset.h"

namespace terminal {
namespace {

// ANSI colour codes of the PC colours 0-7, whose red and blue bits lie the other way round.
constexpr const char* ANSI_FOREGROUND[8] = {"30;", "34;", "32;", "36;", "31;", "35;", "33;", "37;"};
constexpr const char* ANSI_BACKGROUND[8] = {"40", "44", "42", "46", "41", "45", "43", "47"};

std::string vformat(const char* format, va_list arguments) {
    va_list copy;
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0) {
        return {};
    }
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, arguments);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

}  // namespace

void clear_screen(Terminal& t) {
    send(t, "\x1b[2J");
}

void set_color(Terminal& t, int foreground, int background) {
    if (foreground < 0 || foreground > 31 || background < 0 || background > 7) {
        return;
    }
    std::string sequence = "\x1b[";
    if (foreground < 16) {
        sequence += "0;";
    } else {
        sequence += "5;";
        foreground -= 16;
    }
    if (foreground > 7) {
        sequence += "1;";
        foreground -= 8;
    }
    sequence += ANSI_FOREGROUND[foreground];
    sequence += ANSI_BACKGROUND[background];
    sequence += 'm';
    send(t, sequence);
}

void goto_xy(Terminal& t, int x, int y) {
    send(t, "\x1b[" + std::to_string(y) + ";" + std::to_string(x) + "H");
}

void new_line(Terminal& t) {
    send(t, "\n");
}

void new_lines(Terminal& t, int n) {
    for (int i = 0; i < n; ++i) {
        new_line(t);
    }
}

void put_text(Terminal& t, int colour, std::string_view text) {
    set_color(t, colour, 0);
    send(t, text);
}

void put_text_at(Terminal& t, int x, int y, int colour, std::string_view text) {
    goto_xy(t, x, y);
    put_text(t, colour, text);
}

void put_int(Terminal& t, int colour, int n) {
    set_color(t, colour, 0);
    send(t, std::to_string(n));
}

void erase_left(Terminal& t) {
    send(t, "\b \b");
}

void print(Terminal& t, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const std::string text = vformat(format, arguments);
    va_end(arguments);
    send(t, text);
}

std::string format(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string text = vformat(format, arguments);
    va_end(arguments);
    return text;
}

std::string cp437(std::string_view utf8) {
    return platform::utf8_to_cp437(utf8);
}

std::string blanks(int n) {
    return std::string(n > 0 ? static_cast<std::size_t>(n) : 0u, ' ');
}

}  // namespace terminal

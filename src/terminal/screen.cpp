/*
 * Turns drawing requests into ANSI bytes and hands them to send, which each drawing function here
 * reaches directly or through another. A colour stays set after the text drawn in it, so text sent
 * later without a colour of its own takes it over. The functions that return a text send nothing.
 */
#include "terminal/screen.h"

#include <array>
#include <charconv>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>

#include "platform/ansi.h"
#include "platform/charset.h"
#include "terminal/palette.h"

namespace terminal {
namespace {

// Measures with a first pass and writes with a second, so the text has no length limit. A format
// that fails or gives nothing yields an empty text.
std::string vformat(const char* format, va_list arguments) {
    va_list copy;
    // The measuring pass uses up the list it is given, so it gets a copy.
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0) {
        return {};
    }
    // One byte more for the NUL that vsnprintf writes, cut off again below.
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
    const std::string sequence = platform::colour_sequence(foreground, background);
    // An empty sequence means a colour out of range: the recorded colours then stay as they are.
    if (!sequence.empty()) {
        t.foreground = foreground;
        t.background = background;
        send(t, sequence);
    }
}

// The row goes first in the sequence: x 5, y 24 gives ESC[24;5H.
void goto_xy(Terminal& t, int x, int y) {
    // Made in place: the cursor moves before nearly every piece of text that is drawn.
    constexpr std::ptrdiff_t MOST_DIGITS = 11;  // "-2147483648"
    std::array<char, 4 + 2 * MOST_DIGITS> bytes{'\x1b', '['};
    char* end = std::to_chars(bytes.data() + 2, bytes.data() + 2 + MOST_DIGITS, y).ptr;
    *end++ = ';';
    end = std::to_chars(end, end + MOST_DIGITS, x).ptr;
    *end++ = 'H';
    send(t, std::string_view(bytes.data(), static_cast<std::size_t>(end - bytes.data())));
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
    set_color(t, colour, colour::BLACK);
    send(t, text);
}

void put_text_at(Terminal& t, int x, int y, int colour, std::string_view text) {
    goto_xy(t, x, y);
    put_text(t, colour, text);
}

void put_int(Terminal& t, int colour, int n) {
    set_color(t, colour, colour::BLACK);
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
    // A negative n would turn into a huge size, so it counts as 0.
    return std::string(n > 0 ? static_cast<std::size_t>(n) : 0u, ' ');
}

}  // namespace terminal

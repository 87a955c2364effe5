// ANSI screen output: erase, colours, cursor placement and plain text, as exact byte sequences.
#pragma once

#include <string_view>

#include "terminal/terminal.h"

namespace terminal {

void clear_screen(Terminal& t);
// Sends nothing when foreground is outside 0-31 or background outside 0-7.
void set_color(Terminal& t, int foreground, int background);
void goto_xy(Terminal& t, int x, int y);
void new_line(Terminal& t);
void new_lines(Terminal& t, int n);
void put_text(Terminal& t, int colour, std::string_view text);
void put_text_at(Terminal& t, int x, int y, int colour, std::string_view text);
void put_int(Terminal& t, int colour, int n);
void erase_left(Terminal& t);

// Formats like printf and sends the result (code page 437 text).
[[gnu::format(printf, 2, 3)]] void print(Terminal& t, const char* format, ...);
// Formats like snprintf into a text.
[[gnu::format(printf, 1, 2)]] std::string format(const char* format, ...);

// The source spells code page 437 glyphs as their Unicode characters; this gives the bytes.
std::string cp437(std::string_view utf8);

// A text of n blanks.
std::string blanks(int n);

}  // namespace terminal

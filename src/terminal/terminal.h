// The caller's terminal: the platform pieces that screen output and key input share, the
// output not yet handed to the device, and where the screen's cursor stands.
#pragma once

#include <string>

#include "platform/platform.h"

namespace terminal {

inline constexpr int SCREEN_COLUMNS = 80;
inline constexpr int SCREEN_ROWS = 25;

// Output is collected here and handed to the device as one write before every wait for a key,
// every pause and every end of the run, and whenever this much has been collected.
inline constexpr std::size_t OUTPUT_BUFFER_SIZE = 8192;

// The screen's cursor, followed from every byte the program writes as a DOS ANSI screen moves
// it: printable bytes advance it and wrap after column 80, CR, LF and BS move it, and the
// erase and cursor-position sequences place it.
struct CursorTracker {
    int column = 1;
    int row = 1;
    enum class Escape { none, escape, bracket } escape = Escape::none;
    std::string parameters;
};

void track_cursor(CursorTracker& cursor, unsigned char byte);

struct Terminal {
    Terminal(platform::Console& console_, platform::Output& output_, platform::Carrier& carrier_)
        : console(console_), output(output_), carrier(carrier_) {}

    platform::Console& console;
    platform::Output& output;
    platform::Carrier& carrier;
    // A remote caller's line, whose carrier is watched where the line has a modem status.
    bool remote = false;
    std::string pending;
    CursorTracker cursor;
};

// Appends program output: every line feed becomes CR LF, nothing else changes.
void send(Terminal& t, std::string_view bytes);
// Appends bytes that bypass the cursor and line-end handling (the local status line).
void send_raw(Terminal& t, std::string_view bytes);
// Hands everything collected so far to the device in one write.
void flush(Terminal& t);

int cursor_row(const Terminal& t);

}  // namespace terminal

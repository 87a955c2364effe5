// The caller's terminal: the platform pieces that screen output and key input share, the
// output not yet handed to the device, where the screen's cursor stands, the colour last set and
// what stands on the message rows.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "terminal/caller.h"

namespace terminal {

class NewsSource;

inline constexpr int SCREEN_COLUMNS = 80;
inline constexpr int SCREEN_ROWS = 25;

// The rows at the foot of the screen that carry messages (terminal/message_rows.h): notices on
// row 23, prompts and messages on row 24.
inline constexpr int NOTICE_ROW = 23;
inline constexpr int MESSAGE_ROW = 24;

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
    // What the cursor sequences use of their parameter bytes, read as the bytes arrive so that
    // a sequence of any length holds no more than this: the first two numbers (each stopped at
    // a bound larger than the screen), and whether the parameters are exactly "2".
    struct Parameters {
        std::array<int, 2> numbers{};
        int field = 0;          // the number being read; 2 once past the second
        bool in_digits = true;  // the field read so far holds only digits
        int length = 0;         // parameter bytes so far, counted up to 2
        bool starts_with_2 = false;
    } parameters;
};

void track_cursor(CursorTracker& cursor, unsigned char byte);

// Where the caller sits, as the command line says: at the local terminal, or on a serial port
// (1-4) as a remote caller, whose carrier is watched where the line has a modem status.
struct Mode {
    std::int16_t com_port = 0;  // 0 in local mode

    bool remote() const { return com_port != 0; }
};

// A character of the message rows as it was last written, in its colours.
struct RowCell {
    unsigned char glyph = ' ';
    int foreground = 7;
    int background = 0;

    friend bool operator==(const RowCell&, const RowCell&) = default;
};

// Where a notice stands over row 23, and the cursor and colour it found there.
struct Notice {
    int column = 1;
    int width = 0;
    int cursor_column = 1;
    int cursor_row = 1;
    int foreground = -1;
    int background = -1;
};

// What stands on the message rows: every character the program has written there since the
// screen was last cleared, with its colours, so that a notice can be drawn over a row and taken
// away again, leaving what stood there before.
struct MessageRows {
    std::array<std::array<RowCell, SCREEN_COLUMNS>, 2> cells{};
    // The notice now shown, which the rows do not take as standing there.
    std::optional<Notice> notice;
    bool drawing_notice = false;
};

// Chat mode as the caller's screen shows it, so that lines from elsewhere can be put beside the
// line being typed: whether it is on, and the row of the band the caller types on.
struct ChatState {
    bool on = false;
    int typing_row = MESSAGE_ROW;
};

struct Terminal {
    Terminal(platform::Console& console_, platform::Output& output_, platform::Carrier& carrier_,
             Mode mode_ = {})
        : console(console_), output(output_), carrier(carrier_), mode(mode_) {}

    platform::Console& console;
    platform::Output& output;
    platform::Carrier& carrier;
    // The run's mode: the one place it is kept.
    Mode mode;
    // Who is calling and the limits of the caller's time: the one place they are kept.
    Caller caller;
    LimitWatch limits;
    std::string pending;
    CursorTracker cursor;
    // The colours of the last set_color, -1 before the first.
    int foreground = -1;
    int background = -1;
    MessageRows message_rows;
    ChatState chat;
    // What else the run's waits listen to; nothing when the run listens only to its caller.
    NewsSource* news = nullptr;
};

// Appends program output: every line feed becomes CR LF, nothing else changes.
void send(Terminal& t, std::string_view bytes);
// Appends bytes that bypass the cursor and line-end handling (the local status line).
void send_raw(Terminal& t, std::string_view bytes);
// Hands everything collected so far to the device in one write.
void flush(Terminal& t);

int cursor_row(const Terminal& t);

}  // namespace terminal

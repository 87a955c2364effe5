#include "terminal/terminal.h"

#include <algorithm>

namespace terminal {
namespace {

constexpr unsigned char ESC = 27;

// Larger than any row or column: a number beyond it moves or places the cursor no further.
constexpr int PARAMETER_LIMIT = 999;

// Takes one parameter byte (a digit, ';' or '?') into what the sequence keeps of them. A
// number stops at PARAMETER_LIMIT however many digits it has, and at the first byte in its
// field that is not a digit.
void take_parameter(CursorTracker::Parameters& p, unsigned char byte) {
    if (p.length == 0) {
        p.starts_with_2 = byte == '2';
    }
    p.length = std::min(p.length + 1, 2);
    if (byte == ';') {
        p.field = std::min(p.field + 1, 2);
        p.in_digits = true;
        return;
    }
    if (p.field >= 2 || !p.in_digits) {
        return;
    }
    if (byte >= '0' && byte <= '9') {
        int& number = p.numbers[static_cast<std::size_t>(p.field)];
        number = std::min(number * 10 + (byte - '0'), PARAMETER_LIMIT);
    } else {
        p.in_digits = false;
    }
}

// The n-th number (0 or 1) of a sequence's parameters, or fallback when it is missing or 0.
int parameter(const CursorTracker::Parameters& p, std::size_t n, int fallback) {
    const int value = p.numbers[n];
    return value > 0 ? value : fallback;
}

void line_down(CursorTracker& cursor) {
    cursor.row = std::min(cursor.row + 1, SCREEN_ROWS);
}

void finish_sequence(CursorTracker& cursor, unsigned char final_byte) {
    const CursorTracker::Parameters& p = cursor.parameters;
    switch (final_byte) {
        case 'H':
        case 'f':
            cursor.row = std::clamp(parameter(p, 0, 1), 1, SCREEN_ROWS);
            cursor.column = std::clamp(parameter(p, 1, 1), 1, SCREEN_COLUMNS);
            break;
        case 'J':
            if (p.length == 1 && p.starts_with_2) {
                cursor.row = 1;
                cursor.column = 1;
            }
            break;
        case 'A':
            cursor.row = std::max(1, cursor.row - parameter(p, 0, 1));
            break;
        case 'B':
            cursor.row = std::min(SCREEN_ROWS, cursor.row + parameter(p, 0, 1));
            break;
        case 'C':
            cursor.column = std::min(SCREEN_COLUMNS, cursor.column + parameter(p, 0, 1));
            break;
        case 'D':
            cursor.column = std::max(1, cursor.column - parameter(p, 0, 1));
            break;
        default:
            break;
    }
}

// A byte that a DOS ANSI screen shows as a character, where the cursor stands.
bool shows_as_character(const CursorTracker& cursor, unsigned char byte) {
    return cursor.escape == CursorTracker::Escape::none && byte >= 32 && byte != 127;
}

// Keeps what the program writes on the message rows, except a notice drawn over them.
void note_message_row(Terminal& t, unsigned char byte) {
    const int row = t.cursor.row;
    if ((row != NOTICE_ROW && row != MESSAGE_ROW) || t.message_rows.drawing_notice ||
        !shows_as_character(t.cursor, byte)) {
        return;
    }
    RowCell& cell = t.message_rows.cells[static_cast<std::size_t>(row - NOTICE_ROW)]
                                        [static_cast<std::size_t>(t.cursor.column - 1)];
    cell.glyph = byte;
    cell.foreground = t.foreground < 0 ? 7 : t.foreground;
    cell.background = t.background < 0 ? 0 : t.background;
}

}  // namespace

void track_cursor(CursorTracker& cursor, unsigned char byte) {
    using Escape = CursorTracker::Escape;
    switch (cursor.escape) {
        case Escape::escape:
            cursor.escape = byte == '[' ? Escape::bracket : Escape::none;
            cursor.parameters = {};
            return;
        case Escape::bracket:
            if ((byte >= '0' && byte <= '9') || byte == ';' || byte == '?') {
                take_parameter(cursor.parameters, byte);
            } else {
                cursor.escape = Escape::none;
                finish_sequence(cursor, byte);
            }
            return;
        case Escape::none:
            break;
    }
    switch (byte) {
        case ESC:
            cursor.escape = Escape::escape;
            break;
        case '\r':
            cursor.column = 1;
            break;
        case '\n':
            line_down(cursor);
            break;
        case '\b':
            cursor.column = std::max(1, cursor.column - 1);
            break;
        case '\t':
            cursor.column = std::min(SCREEN_COLUMNS, (cursor.column - 1) / 8 * 8 + 9);
            break;
        default:
            if (byte < 32 || byte == 127) {
                break;
            }
            if (++cursor.column > SCREEN_COLUMNS) {
                cursor.column = 1;
                line_down(cursor);
            }
            break;
    }
}

void send(Terminal& t, std::string_view bytes) {
    for (const char c : bytes) {
        if (c == '\n') {
            t.pending += '\r';
            track_cursor(t.cursor, '\r');
        }
        t.pending += c;
        note_message_row(t, static_cast<unsigned char>(c));
        track_cursor(t.cursor, static_cast<unsigned char>(c));
    }
    if (t.pending.size() >= OUTPUT_BUFFER_SIZE) {
        flush(t);
    }
}

void send_raw(Terminal& t, std::string_view bytes) {
    t.pending += bytes;
    if (t.pending.size() >= OUTPUT_BUFFER_SIZE) {
        flush(t);
    }
}

void flush(Terminal& t) {
    if (t.pending.empty()) {
        return;
    }
    t.output.write(t.pending);
    t.pending.clear();
}

int cursor_row(const Terminal& t) {
    return t.cursor.row;
}

}  // namespace terminal

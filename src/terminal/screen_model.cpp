/*
 * Follows the bytes of an ANSI stream and keeps the screen they leave: cells, cursor, attributes
 * and the saved cursor. Bytes enter through feed, which keeps its place in a sequence between
 * calls, so a sequence may be cut anywhere. Plain characters go into cells, while controls and
 * finished sequences move the cursor, erase or set attributes. What alters cells also marks them
 * in changes_, by row and by cell. The functions at the end go the other way and build bytes from
 * a model that draw its whole screen or a part of it.
 */
#include "terminal/screen_model.h"

#include <algorithm>

namespace terminal {
namespace {

constexpr unsigned char ESC = 27;
constexpr unsigned char BEL = 7;
constexpr unsigned char CAN = 24;
constexpr unsigned char SUB = 26;
constexpr unsigned char DEL = 127;
// What a redraw begins with: CAN ends any sequence or control string a terminal is in, and the
// two carriage returns before it end one on a DOS screen, which shows CAN as a character where
// nothing scrolls; the redraw erases it.
constexpr std::string_view OUT_OF_ANY_SEQUENCE = "\r\r\x18";

// PC colour of ANSI colour codes 0-7, and the other way round: the red and blue bits swap.
constexpr int PC_OF_ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::size_t COLUMNS = SCREEN_COLUMNS;
// Bit 0 stands for row 1. The shift needs SCREEN_ROWS below 32.
constexpr std::uint32_t EVERY_ROW = (std::uint32_t{1} << SCREEN_ROWS) - 1;
constexpr int TAB_WIDTH = 8;

// Columns and rows count from 1, indexes from 0: column 1 of row 2 gives COLUMNS. Both must be on
// the screen, as nothing is checked here.
std::size_t index_of(int column, int row) {
    return static_cast<std::size_t>(row - 1) * COLUMNS + static_cast<std::size_t>(column - 1);
}

// A cursor parameter left out or sent as 0 counts as 1, so ESC[A and ESC[0A both move up one row.
int at_least_one(int value) {
    return value > 0 ? value : 1;
}

std::string goto_bytes(int column, int row) {
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// Begins with a reset, so the result doesn't depend on what stood before. Colour 4 with bold on
// background 0 gives ESC[0;1;31;40m. Colour and background index a table of eight and must be 0 to
// 7.
std::string attribute_bytes(const ScreenModel::Attributes& a) {
    std::string bytes = "\x1b[0;";
    if (a.blink) {
        bytes += "5;";
    }
    if (a.bold) {
        bytes += "1;";
    }
    constexpr char ANSI_DIGIT[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};
    bytes += '3';
    bytes += ANSI_DIGIT[a.colour];
    bytes += ";4";
    bytes += ANSI_DIGIT[a.background];
    bytes += 'm';
    return bytes;
}

// Splits a PC foreground into its parts: 30 gives colour 6, bold for the 8 and blink for the 16.
ScreenModel::Attributes attributes_of(const ScreenModel::Cell& cell) {
    ScreenModel::Attributes a;
    a.colour = cell.foreground % 8;
    a.bold = (cell.foreground & 8) != 0;
    a.blink = cell.foreground >= 16;
    a.background = cell.background;
    return a;
}

bool is_control(unsigned char byte) {
    return byte < 32;
}

// The second byte of ESC ], ESC P, ESC X, ESC ^ and ESC _, which begin control strings.
bool begins_string(unsigned char byte) {
    return byte == ']' || byte == 'P' || byte == 'X' || byte == '^' || byte == '_';
}

}  // namespace

bool ScreenModel::Changes::changed(int column, int row) const {
    // Without this check column 0 of row 2 would pass for the last cell of row 1.
    if (column < 1 || column > SCREEN_COLUMNS || row < 1 || row > SCREEN_ROWS) {
        return false;
    }
    return cells.test(index_of(column, row));
}

// A place off the screen gives the nearest cell at the edge.
const ScreenModel::Cell& ScreenModel::cell(int column, int row) const {
    return cells_[index_of(std::clamp(column, 1, SCREEN_COLUMNS), std::clamp(row, 1, SCREEN_ROWS))];
}

// Gives bytes that bring another terminal to the same point inside a sequence, not the bytes that
// came: one intermediate or one string opener stands for them all, since the parser treats them
// alike.
std::string ScreenModel::unfinished_sequence() const {
    switch (escape_) {
        case Escape::none:
            break;
        case Escape::escape:
            return "\x1b";
        case Escape::escape_intermediate:
            return "\x1b ";
        case Escape::string:
            return "\x1b]";
        case Escape::bracket: {
            // What an ignored sequence held no longer matters. The private marker makes the
            // receiver ignore the rest of it too.
            if (sequence_.ignored) {
                return "\x1b[?";
            }
            std::string bytes = "\x1b[";
            for (std::size_t n = 0; n < sequence_.count; ++n) {
                if (n > 0) {
                    bytes += ';';
                }
                // A field left empty is written as 0, which reads the same: digits that follow
                // still build on 0.
                bytes += std::to_string(sequence_.numbers[n]);
            }
            return bytes;
        }
    }
    return {};
}

// Moves down and leaves the column alone. On the last row the screen scrolls instead and the
// cursor stays.
void ScreenModel::line_feed() {
    if (now_.row < SCREEN_ROWS) {
        ++now_.row;
        return;
    }
    // The top row is turned round to the bottom and then blanked there. The blank is a default
    // cell, not one in the background now set, unlike erase.
    std::rotate(cells_.begin(), cells_.begin() + COLUMNS, cells_.end());
    std::fill(cells_.end() - COLUMNS, cells_.end(), Cell{});
    changes_.rows = EVERY_ROW;
    changes_.scrolled = true;
    // Each cell may now hold what stood a row below, so all count as changed.
    changes_.cells.set();
}

// Writes at the cursor and steps on. The wrap comes at once after the last column, not with the
// next glyph, so a glyph in the last cell of the screen scrolls it.
void ScreenModel::put(unsigned char glyph) {
    const std::size_t at = index_of(now_.column, now_.row);
    Cell& c = cells_[at];
    c.glyph = glyph;
    c.foreground = static_cast<std::uint8_t>(now_.attributes.foreground());
    c.background = static_cast<std::uint8_t>(now_.attributes.background);
    changes_.rows |= std::uint32_t{1} << (now_.row - 1);
    changes_.cells.set(at);
    if (++now_.column > SCREEN_COLUMNS) {
        now_.column = 1;
        line_feed();
    }
}

// Takes indexes from 0, both ends included. The cells get the background now set but the default
// glyph and foreground.
void ScreenModel::erase(int first, int last) {
    Cell blank;
    blank.background = static_cast<std::uint8_t>(now_.attributes.background);
    for (int at = first; at <= last; ++at) {
        cells_[static_cast<std::size_t>(at)] = blank;
        changes_.cells.set(static_cast<std::size_t>(at));
    }
    // An index divided by the columns gives the row counted from 0, which is its bit.
    for (int row = first / SCREEN_COLUMNS; row <= last / SCREEN_COLUMNS; ++row) {
        changes_.rows |= std::uint32_t{1} << row;
    }
}

// A parameter that was not sent reads as 0, so ESC[J erases as ESC[0J does.
int ScreenModel::number(std::size_t n) const {
    return n < sequence_.count ? sequence_.numbers[n] : 0;
}

// Only these four controls act, and others are dropped. The moves write no cell, so they mark no
// change, except where a line feed scrolls.
void ScreenModel::control(unsigned char byte) {
    switch (byte) {
        case '\r':
            now_.column = 1;
            break;
        case '\n':
            line_feed();
            break;
        case '\b':
            now_.column = std::max(1, now_.column - 1);
            break;
        case '\t':
            // Goes to the next stop without writing: column 1 to 9, column 9 to 17, and no further
            // than the last column.
            now_.column =
                std::min(SCREEN_COLUMNS, (now_.column - 1) / TAB_WIDTH * TAB_WIDTH + TAB_WIDTH + 1);
            break;
        default:
            break;
    }
}

// Builds the numbers digit by digit: "1;31" ends with count 2 and the numbers 1 and 31. Once a
// sequence is ignored, its further parameters are skipped.
void ScreenModel::parameter_byte(unsigned char byte) {
    Sequence& s = sequence_;
    if (s.ignored) {
        return;
    }
    if (byte >= '0' && byte <= '9') {
        if (s.count == 0) {
            s.count = 1;
        }
        int& n = s.numbers[s.count - 1];
        // Held to the limit after each digit, so a long run of digits can't overflow.
        n = std::min(n * 10 + (byte - '0'), NUMBER_LIMIT);
    } else if (byte == ';') {
        // A semicolon closes one field and opens the next, even when the first is empty: ";5"
        // gives count 2 and the numbers 0 and 5.
        const std::size_t fields = std::max<std::size_t>(s.count, 1) + 1;
        if (fields > MAX_PARAMETERS) {
            s.ignored = true;
        } else {
            s.count = fields;
        }
    } else {
        // A colon, or a private marker (? < = >) first or anywhere else.
        s.ignored = true;
    }
}

// Carries out a sequence at its final byte. The parser leaves the sequence before anything else,
// so an ignored or unknown one ends here too, without effect.
void ScreenModel::finish_sequence(unsigned char final_byte) {
    escape_ = Escape::none;
    if (sequence_.ignored) {
        return;
    }
    Attributes& a = now_.attributes;
    const int here = static_cast<int>(index_of(now_.column, now_.row));
    const int row_start = (now_.row - 1) * SCREEN_COLUMNS;
    switch (final_byte) {
        case 'H':
        case 'f':
            // The row comes first, and either may be left out: ESC[;5H goes to row 1, column 5.
            now_.row = std::min(at_least_one(number(0)), SCREEN_ROWS);
            now_.column = std::min(at_least_one(number(1)), SCREEN_COLUMNS);
            break;
        case 'A':
            now_.row = std::max(1, now_.row - at_least_one(number(0)));
            break;
        case 'B':
            now_.row = std::min(SCREEN_ROWS, now_.row + at_least_one(number(0)));
            break;
        case 'C':
            now_.column = std::min(SCREEN_COLUMNS, now_.column + at_least_one(number(0)));
            break;
        case 'D':
            now_.column = std::max(1, now_.column - at_least_one(number(0)));
            break;
        case 'J':
            if (number(0) == 0) {
                erase(here, static_cast<int>(CELLS) - 1);
            } else if (number(0) == 1) {
                erase(0, here);
            } else if (number(0) == 2) {
                // Clearing the whole screen also sends the cursor home, which the two partial
                // erases don't do.
                erase(0, static_cast<int>(CELLS) - 1);
                now_.row = 1;
                now_.column = 1;
            }
            break;
        case 'K':
            if (number(0) == 0) {
                erase(here, row_start + SCREEN_COLUMNS - 1);
            } else if (number(0) == 1) {
                erase(row_start, here);
            } else if (number(0) == 2) {
                erase(row_start, row_start + SCREEN_COLUMNS - 1);
            }
            break;
        case 'm':
            // Codes apply from left to right, so in "0;1;31" the reset can't undo what follows it.
            // With no parameters the loop still runs once and reads 0, a reset.
            for (std::size_t n = 0; n < std::max<std::size_t>(sequence_.count, 1); ++n) {
                const int code = number(n);
                if (code == 0) {
                    a = Attributes{};
                } else if (code == 1) {
                    a.bold = true;
                } else if (code == 5) {
                    a.blink = true;
                } else if (code == 22) {
                    a.bold = false;
                } else if (code == 25) {
                    a.blink = false;
                } else if (code >= 30 && code <= 37) {
                    a.colour = PC_OF_ANSI[code - 30];
                } else if (code == 39) {
                    // Only the colour goes back to its default; bold and blink stay.
                    a.colour = Attributes{}.colour;
                } else if (code >= 40 && code <= 47) {
                    a.background = PC_OF_ANSI[code - 40];
                } else if (code == 49) {
                    a.background = Attributes{}.background;
                }
            }
            break;
        case 's':
            saved_ = now_;
            break;
        // Brings back the position only, although the save took the attributes as well. ESC 8
        // restores both.
        case 'u':
            now_.column = saved_.column;
            now_.row = saved_.row;
            break;
        default:
            break;
    }
}

// Takes two short ways through common input and leaves the rest to the feed of one byte. The short
// ways must have the same effect as feeding each byte singly. In ESC[5;10HX the sequence goes
// through the lower loop and the X through the run at the top of the next round.
void ScreenModel::feed(std::string_view bytes) {
    std::size_t next = 0;
    while (next < bytes.size()) {
        // Most bytes are characters outside any sequence: a run of them up to the end of the
        // row goes straight onto the screen, in the attributes of the moment.
        if (escape_ == Escape::none) {
            // No attribute can change within a run, so one cell serves for all of it.
            const Cell written{' ', static_cast<std::uint8_t>(now_.attributes.foreground()),
                               static_cast<std::uint8_t>(now_.attributes.background)};
            const std::size_t row_start = index_of(1, now_.row);
            // Stops short of the last column, where a glyph wraps and may scroll: put does that.
            // The row therefore stays the same throughout the run.
            while (next < bytes.size() && now_.column < SCREEN_COLUMNS) {
                const auto byte = static_cast<unsigned char>(bytes[next]);
                if (is_control(byte) || byte == DEL) {
                    break;
                }
                const std::size_t at = row_start + static_cast<std::size_t>(now_.column - 1);
                cells_[at] = written;
                cells_[at].glyph = byte;
                changes_.cells.set(at);
                changes_.rows |= std::uint32_t{1} << (now_.row - 1);
                ++now_.column;
                ++next;
            }
            if (next == bytes.size()) {
                break;
            }
        }
        feed(static_cast<unsigned char>(bytes[next]));
        ++next;
        // Most sequences are a cursor move or colours, their parameters and final byte sent in
        // one piece: those bytes go straight to the sequence. Any other byte takes the way above.
        if (escape_ == Escape::escape && next < bytes.size() && bytes[next] == '[') {
            feed(static_cast<unsigned char>('['));
            ++next;
        }
        // Ends when a final byte has closed the sequence. A control, DEL or intermediate byte
        // breaks out and goes through the feed of one byte, and the sequence goes on after it if
        // still open.
        while (escape_ == Escape::bracket && next < bytes.size()) {
            const auto byte = static_cast<unsigned char>(bytes[next]);
            if (byte >= 0x30 && byte < 0x40) {
                parameter_byte(byte);
            } else if (byte >= 0x40 && byte < DEL) {
                finish_sequence(byte);
            } else {
                break;
            }
            ++next;
        }
    }
}

// Inside a sequence the order of the tests matters: ESC and the cancelling bytes count even in a
// control string, while other controls are swallowed there and so must be tested after it.
void ScreenModel::feed(unsigned char byte) {
    if (escape_ != Escape::none) {
        // What every sequence and string takes alike.
        if (byte == ESC) {
            // A new ESC drops what was begun. A string closed with ESC and a backslash ends this
            // way: the backslash then finishes the escape without effect.
            escape_ = Escape::escape;
            return;
        }
        // The byte that breaks off a sequence is used up by doing so and is not drawn.
        if (byte == CAN || byte == SUB || byte >= 128) {
            escape_ = Escape::none;
            return;
        }
        if (byte == DEL) {
            return;
        }
        if (escape_ == Escape::string) {
            if (byte == BEL) {
                escape_ = Escape::none;
            }
            return;
        }
        // A control in the middle of a sequence acts at once and leaves it open, so its parameters
        // go on afterwards.
        if (is_control(byte)) {
            control(byte);
            return;
        }
    }
    switch (escape_) {
        case Escape::none:
            if (byte == ESC) {
                escape_ = Escape::escape;
            } else if (is_control(byte)) {
                control(byte);
            } else if (byte != DEL) {
                put(byte);
            }
            return;
        case Escape::escape:
            if (byte == '[') {
                escape_ = Escape::bracket;
                // Clears the numbers and the ignored mark of the sequence before, which would
                // otherwise leak into this one.
                sequence_ = {};
            } else if (begins_string(byte)) {
                escape_ = Escape::string;
            } else if (byte < 0x30) {
                // More bytes belong to this escape: in ESC ( B the B must be taken as its end, not
                // drawn as a letter.
                escape_ = Escape::escape_intermediate;
            } else {
                escape_ = Escape::none;
                if (byte == '7') {
                    saved_ = now_;
                } else if (byte == '8') {
                    now_ = saved_;
                }
            }
            return;
        case Escape::escape_intermediate:
            if (byte >= 0x30) {
                escape_ = Escape::none;
            }
            return;
        case Escape::bracket:
            if (byte >= 0x40) {
                finish_sequence(byte);
            } else if (byte >= 0x30) {
                parameter_byte(byte);
            } else {
                // The sequence is still read up to its final byte, so that its remainder isn't
                // drawn as text.
                sequence_.ignored = true;  // an intermediate byte
            }
            return;
        case Escape::string:
            return;
    }
}

// Sets attributes and position in full, whatever stood before.
std::string state_bytes(const ScreenModel::State& state) {
    return attribute_bytes(state.attributes) + goto_bytes(state.column, state.row);
}

// Builds what brings a terminal in any state to the model's: first the saved cursor, then the
// cells, then the present cursor and last the sequence still open.
std::string redraw_bytes(const ScreenModel& model) {
    std::string bytes(OUT_OF_ANY_SEQUENCE);
    // A terminal can only save the state it is in, so the saved state is set up first and ESC 7
    // stores it, before drawing moves the cursor.
    bytes += state_bytes(model.saved());
    // Written as two literals because a hex escape takes in all hex digits after it: "\x1b7" would
    // be read as one number.
    bytes +=
        "\x1b"
        "7";
    // The erase fills every cell as the last one stands, which is never written: on a DOS
    // screen writing it would scroll.
    ScreenModel::Cell erased;
    erased.background = model.cell(SCREEN_COLUMNS, SCREEN_ROWS).background;
    ScreenModel::Attributes now = attributes_of(erased);
    bytes += attribute_bytes(now);
    bytes += "\x1b[2J";
    // Where the next glyph lands without a cursor sequence; none after the last column, where
    // terminals differ.
    int next_column = 0;
    int next_row = 0;
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
        for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
            const ScreenModel::Cell& c = model.cell(column, row);
            // Cells equal to the erased one already stand as they should, and leaving them out
            // keeps the redraw short.
            if (c == erased || (column == SCREEN_COLUMNS && row == SCREEN_ROWS)) {
                continue;
            }
            if (column != next_column || row != next_row) {
                bytes += goto_bytes(column, row);
            }
            // Attributes are sent only where they differ from those the terminal holds by now,
            // which `now` tracks.
            if (const ScreenModel::Attributes wanted = attributes_of(c); wanted != now) {
                bytes += attribute_bytes(wanted);
                now = wanted;
            }
            bytes += static_cast<char>(c.glyph);
            next_column = column < SCREEN_COLUMNS ? column + 1 : 0;
            next_row = row;
        }
    }
    bytes += state_bytes(model.now());
    // Must come last: any byte after it would be taken as part of the open sequence.
    bytes += model.unfinished_sequence();
    return bytes;
}

namespace {

// Draws the cells of rows 1 to `rows` that `wanted` picks, in order, starting in `now`.
template <typename Wanted>
void append_cells(std::string& bytes, const ScreenModel& model, int rows,
                  ScreenModel::Attributes now, Wanted wanted_cell) {
    int next_column = 0;
    int next_row = 0;
    for (int row = 1; row <= std::min(rows, SCREEN_ROWS); ++row) {
        for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
            // The last cell of the screen is left out even when picked, since a glyph there can
            // scroll.
            if ((column == SCREEN_COLUMNS && row == SCREEN_ROWS) || !wanted_cell(column, row)) {
                continue;
            }
            const ScreenModel::Cell& c = model.cell(column, row);
            if (column != next_column || row != next_row) {
                bytes += goto_bytes(column, row);
            }
            if (const ScreenModel::Attributes a = attributes_of(c); a != now) {
                bytes += attribute_bytes(a);
                now = a;
            }
            bytes += static_cast<char>(c.glyph);
            next_column = column < SCREEN_COLUMNS ? column + 1 : 0;
            next_row = row;
        }
    }
}

}  // namespace

// Erases to default cells and draws those that differ in the rows asked for. The cursor and
// attributes are left where drawing ends, so a caller that needs them adds state_bytes.
std::string cells_bytes(const ScreenModel& model, int rows) {
    const ScreenModel::Cell erased;
    const ScreenModel::Attributes plain = attributes_of(erased);
    std::string bytes = attribute_bytes(plain);
    bytes += "\x1b[2J";
    append_cells(bytes, model, rows, plain,
                 [&](int column, int row) { return model.cell(column, row) != erased; });
    return bytes;
}

// Draws over what the terminal shows, without an erase, so a cell changed to a blank is sent as
// well. After a scroll each cell is marked and all the rows asked for are drawn. With no change in
// those rows the result is empty.
std::string changed_cells_bytes(const ScreenModel& model, const ScreenModel::Changes& changes,
                                int rows) {
    std::string bytes;
    // No attributes are known to stand: the first cell sets its own.
    ScreenModel::Attributes unknown;
    // No cell has colour -1, so the first comparison always differs, and the value is replaced
    // before it could index the digits of attribute_bytes.
    unknown.colour = -1;
    append_cells(bytes, model, rows, unknown,
                 [&](int column, int row) { return changes.changed(column, row); });
    return bytes;
}

}  // namespace terminal

/*
 * Turns the program's output bytes into a grid of cells that tests can read back. feed() runs a
 * small state machine over the bytes: printable ones go to put(), control bytes to control(), and
 * what follows ESC [ gathers in parameters_ until a final byte calls apply_sequence(). These share
 * one cursor, one set of attributes and the row-by-row vector cells_, and keep the cursor within
 * the screen, which put() relies on when it indexes. The state lasts between calls, so a sequence
 * may be split over two calls of feed(). The reading methods change nothing.
 */
#include "virtual_screen.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "platform/charset.h"

namespace testing_support {
namespace {

// PC colour of ANSI colour codes 0-7.
constexpr int PC_OF_ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The numbers of a sequence's parameters, split at ';', each as far as it goes up to a bound
// beyond any screen place or code; none when there are no parameters.
std::vector<long> numbers_of(const std::string& parameters) {
    // The caller must have ruled out everything but digits and ';', as c - '0' is taken unchecked.
    // An empty place counts as 0: "1;36" gives 1 and 36, ";5" gives 0 and 5.
    std::vector<long> numbers;
    if (parameters.empty()) {
        return numbers;
    }
    numbers.push_back(0);
    for (const char c : parameters) {
        if (c == ';') {
            numbers.push_back(0);
        } else {
            // Bounding at every digit, not at the end, keeps the product at 1000009 or less, so no
            // run of digits can overflow.
            numbers.back() = std::min(numbers.back() * 10 + (c - '0'), 100000L);
        }
    }
    return numbers;
}

}  // namespace

VirtualScreen::VirtualScreen() : cells_(std::size_t{COLUMNS} * ROWS) {}

// Places off the screen are clamped to its edge, so a read never leaves the vector: cell(81, 3) is
// cell(80, 3). Column 28 of row 24 is index 23 * 80 + 27 = 1867.
const VirtualScreen::Cell& VirtualScreen::cell(int column, int row) const {
    column = std::clamp(column, 1, COLUMNS);
    row = std::clamp(row, 1, ROWS);
    return cells_[static_cast<std::size_t>(row - 1) * COLUMNS +
                  static_cast<std::size_t>(column - 1)];
}

int VirtualScreen::colour(int column, int row) const {
    const Cell& c = cell(column, row);
    return c.foreground + (c.blink ? 16 : 0);
}

int VirtualScreen::background(int column, int row) const {
    return cell(column, row).background;
}

// Stops at column 80, so the result may hold fewer glyphs than asked for: text(78, 1, 10) gives
// three. A glyph may take several bytes in UTF-8, so the string's size is not a count of columns.
std::string VirtualScreen::text(int column, int row, int length) const {
    std::string result;
    for (int k = 0; k < length && column + k <= COLUMNS; ++k) {
        result += platform::cp437_glyph_utf8(cell(column + k, row).glyph);
    }
    return result;
}

// Only the glyph decides what is trimmed, so blanks on a coloured background go too. An empty row
// brings `last` down to 0, and text() then returns "".
std::string VirtualScreen::row_text(int row) const {
    int last = COLUMNS;
    while (last >= 1 && cell(last, row).glyph == ' ') {
        --last;
    }
    return text(1, row, last);
}

// Unlike text(), this doesn't stop at column 80: beyond it cell() clamps, and the last cell is
// looked at again. A length of 0 counts as blank.
bool VirtualScreen::blank(int column, int row, int length) const {
    for (int k = 0; k < length; ++k) {
        if (cell(column + k, row).glyph != ' ') {
            return false;
        }
    }
    return true;
}

// Finds writes by the place they had when written; scrolling and erasing leave the log as it is,
// so a match may no longer be on the screen.
std::vector<VirtualScreen::Write> VirtualScreen::writes_at(int column, int row) const {
    std::vector<Write> found;
    for (const Write& w : log) {
        if (w.column == column && w.row == row) {
            found.push_back(w);
        }
    }
    return found;
}

std::string VirtualScreen::dump() const {
    std::string result;
    for (int row = 1; row <= ROWS; ++row) {
        result += std::to_string(row) + (row < 10 ? " |" : "|") + row_text(row) + "\n";
    }
    return result;
}

// Keeps the column; only '\r' or a wrap returns to column 1. On the last row the top row is
// rotated to the bottom and then cleared, so the vector keeps its size. The new row is black
// whatever the current background, unlike the cells erase() leaves.
void VirtualScreen::line_feed() {
    if (row_ < ROWS) {
        ++row_;
        return;
    }
    std::rotate(cells_.begin(), cells_.begin() + COLUMNS, cells_.end());
    std::fill(cells_.end() - COLUMNS, cells_.end(), Cell{});
}

// Bold is folded into the stored foreground here: colour 3 in bold becomes 11. Blink stays apart
// in the cell but adds 16 in the log, so a blinking 11 is logged as 27, the number colour() gives.
void VirtualScreen::put(unsigned char glyph) {
    Cell& c = cells_[static_cast<std::size_t>(row_ - 1) * COLUMNS +
                     static_cast<std::size_t>(column_ - 1)];
    c.glyph = glyph;
    c.foreground = foreground_ + (bold_ ? 8 : 0);
    c.background = background_;
    c.blink = blink_;
    // Logged before the cursor moves, so the entry holds the place written to even when the glyph
    // wraps or scrolls the screen.
    log.push_back({column_, row_, glyph, c.foreground + (blink_ ? 16 : 0), background_});
    if (++column_ > COLUMNS) {
        column_ = 1;
        line_feed();
    }
}

void VirtualScreen::control(unsigned char byte) {
    if (byte == '\r') {
        column_ = 1;
    } else if (byte == '\n') {
        line_feed();
    } else if (byte == '\b') {
        column_ = std::max(1, column_ - 1);
    } else if (byte == '\t') {
        // Starts one past the cursor, so that a TAB on a stop goes on to the next: column 1 goes
        // to 9 and 9 to 17. From 73 on there is no further stop and the cursor goes to column 80,
        // where it stays.
        int stop = column_ + 1;
        while (stop < COLUMNS && (stop - 1) % 8 != 0) {
            ++stop;
        }
        column_ = std::min(stop, COLUMNS);
    }
}

// Both ends are included. Erased cells take the current background but the default foreground and
// no blink.
void VirtualScreen::erase(std::size_t first, std::size_t last) {
    Cell empty;
    empty.background = background_;
    for (std::size_t at = first; at <= last; ++at) {
        cells_[at] = empty;
    }
}

void VirtualScreen::apply_sequence(char final_byte) {
    if (parameters_.find_first_not_of("0123456789;") != std::string::npos) {
        return;  // a private marker, a colon or an intermediate byte
    }
    const std::vector<long> n = numbers_of(parameters_);
    // Too many parameters drop the whole sequence; none of the first 16 is acted on.
    if (n.size() > 16) {
        return;
    }
    // A missing parameter reads as 0, the same as one left empty.
    const auto number = [&n](std::size_t k) { return k < n.size() ? n[k] : 0L; };
    // For places and distances 0 or nothing means 1, so ESC [ H goes to the top left corner. The
    // cap of 1000 fits an int and keeps the sums with the cursor far from overflow.
    const auto count = [&number](std::size_t k) {
        return static_cast<int>(std::max(1L, std::min(number(k), 1000L)));
    };
    // Indexes into cells_ for erase(). With the cursor at column 5 of row 2, `here` is 84, `line`
    // is 80 and `end` is 1999.
    const std::size_t here =
        static_cast<std::size_t>(row_ - 1) * COLUMNS + static_cast<std::size_t>(column_ - 1);
    const std::size_t line = static_cast<std::size_t>(row_ - 1) * COLUMNS;
    const std::size_t end = cells_.size() - 1;
    switch (final_byte) {
        case 'H':
        case 'f':
            // The row comes first: "24;28" is row 24, column 28.
            row_ = std::min(count(0), ROWS);
            column_ = std::min(count(1), COLUMNS);
            break;
        case 'A':
            row_ = std::max(1, row_ - count(0));
            break;
        case 'B':
            row_ = std::min(ROWS, row_ + count(0));
            break;
        case 'C':
            column_ = std::min(COLUMNS, column_ + count(0));
            break;
        case 'D':
            column_ = std::max(1, column_ - count(0));
            break;
        case 'J':
            if (number(0) == 0) {
                erase(here, end);
            } else if (number(0) == 1) {
                erase(0, here);
            } else if (number(0) == 2) {
                // Only this form moves the cursor and counts as a clear; the partial erasures
                // leave both as they were.
                erase(0, end);
                row_ = 1;
                column_ = 1;
                ++clears;
            }
            break;
        case 'K':
            if (number(0) == 0) {
                erase(here, line + COLUMNS - 1);
            } else if (number(0) == 1) {
                erase(line, here);
            } else if (number(0) == 2) {
                erase(line, line + COLUMNS - 1);
            }
            break;
        case 'm':
            // Runs at least once, so that ESC [ m without parameters acts as code 0. Codes apply
            // from left to right: "0;1;36;40" resets, sets bold, then foreground 3 and background
            // 0, and put() stores colour 11.
            for (std::size_t k = 0; k < std::max<std::size_t>(n.size(), 1); ++k) {
                const long code = number(k);
                if (code == 0) {
                    foreground_ = 7;
                    background_ = 0;
                    bold_ = false;
                    blink_ = false;
                } else if (code == 1) {
                    bold_ = true;
                } else if (code == 5) {
                    blink_ = true;
                } else if (code == 22) {
                    bold_ = false;
                } else if (code == 25) {
                    blink_ = false;
                } else if (code >= 30 && code <= 37) {
                    foreground_ = PC_OF_ANSI[code - 30];
                } else if (code == 39) {
                    foreground_ = 7;
                } else if (code >= 40 && code <= 47) {
                    background_ = PC_OF_ANSI[code - 40];
                } else if (code == 49) {
                    background_ = 0;
                }
            }
            break;
        case 's':
            saved_ = {column_, row_, foreground_, background_, bold_, blink_};
            break;
        case 'u':
            // Brings back the place only, although 's' saved the attributes as well; ESC 8
            // restores them all from the same saved_.
            column_ = saved_.column;
            row_ = saved_.row;
            break;
        default:
            break;
    }
}

void VirtualScreen::feed(std::string_view bytes) {
    for (const char ch : bytes) {
        const auto byte = static_cast<unsigned char>(ch);
        // Bytes that mean the same at any point of a sequence are dealt with before the switch. An
        // ESC drops the unfinished sequence and starts a new one.
        if (escape_ != Escape::none) {
            if (byte == 27) {
                escape_ = Escape::escape;
                continue;
            }
            // These break off the sequence and are swallowed with it, so a high byte here is not
            // shown as a glyph.
            if (byte == 0x18 || byte == 0x1A || byte >= 0x80) {
                escape_ = Escape::none;
                continue;
            }
            if (byte == 0x7F) {
                continue;
            }
            // Must come before the control bytes below, so that a line feed inside a control
            // string is swallowed. A string also ends with ESC \: the ESC leaves this state, and
            // the backslash is then an escape that does nothing.
            if (escape_ == Escape::string) {
                if (byte == 7) {
                    escape_ = Escape::none;
                }
                continue;
            }
            // A control byte inside a sequence acts at once and the sequence goes on after it.
            if (byte < 0x20) {
                control(byte);
                continue;
            }
        }
        switch (escape_) {
            case Escape::escape:
                if (byte == '[') {
                    escape_ = Escape::bracket;
                    parameters_.clear();
                } else if (std::string_view("]PX^_").find(static_cast<char>(byte)) !=
                           std::string_view::npos) {
                    escape_ = Escape::string;
                } else if (byte < 0x30) {
                    // Waits for one more final byte: in ESC ( B the B would otherwise be shown as
                    // text.
                    escape_ = Escape::escape_intermediate;
                } else {
                    escape_ = Escape::none;
                    if (byte == '7') {
                        saved_ = {column_, row_, foreground_, background_, bold_, blink_};
                    } else if (byte == '8') {
                        column_ = saved_.column;
                        row_ = saved_.row;
                        foreground_ = saved_.foreground;
                        background_ = saved_.background;
                        bold_ = saved_.bold;
                        blink_ = saved_.blink;
                    }
                }
                break;
            case Escape::escape_intermediate:
                if (byte >= 0x30) {
                    escape_ = Escape::none;
                }
                break;
            case Escape::bracket:
                if (byte >= 0x40) {
                    escape_ = Escape::none;
                    apply_sequence(static_cast<char>(byte));
                } else {
                    // Keeps markers and intermediate bytes too, so that apply_sequence() sees them
                    // and drops the sequence as a whole.
                    parameters_ += static_cast<char>(byte);
                }
                break;
            case Escape::string:
                break;
            case Escape::none:
                if (byte == 27) {
                    escape_ = Escape::escape;
                } else if (byte < 0x20) {
                    control(byte);
                } else if (byte != 0x7F) {
                    put(byte);
                }
                break;
        }
    }
}

// Compares row by row from the top and stops at the first difference; blink counts through
// colour(). Cursor, log and clears are not compared.
std::string cell_difference(const VirtualScreen& a, const VirtualScreen& b, int last_row) {
    for (int row = 1; row <= last_row; ++row) {
        for (int column = 1; column <= VirtualScreen::COLUMNS; ++column) {
            if (a.glyph(column, row) != b.glyph(column, row) ||
                a.colour(column, row) != b.colour(column, row) ||
                a.background(column, row) != b.background(column, row)) {
                return "cell " + std::to_string(column) + "," + std::to_string(row) + "\nfirst:\n" +
                       a.dump() + "second:\n" + b.dump();
            }
        }
    }
    return "";
}

}  // namespace testing_support

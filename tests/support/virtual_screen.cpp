/*
 * Turns a stream of bytes into the cells of an 80x25 screen and answers questions about what
 * stands there. feed walks the bytes through a small escape state kept in the object, so a
 * sequence may be split between two calls; ordinary bytes go to put, finished sequences to
 * apply_sequence, and both work on the same cursor and attributes. put fills a cell, logs the
 * write and moves the cursor, with line_feed scrolling at the bottom. Cells are read back through
 * cell, which clamps positions to the screen.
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

// An empty item counts as 0 and an empty string gives one 0, so the caller may read the first
// number unchecked: "1;36" gives 1 and 36, ";5" gives 0 and 5.
std::vector<int> numbers_of(const std::string& parameters) {
    std::vector<int> numbers;
    std::stringstream stream(parameters);
    std::string item;
    while (std::getline(stream, item, ';')) {
        numbers.push_back(item.empty() ? 0 : std::atoi(item.c_str()));
    }
    if (numbers.empty()) {
        numbers.push_back(0);
    }
    return numbers;
}

}  // namespace

VirtualScreen::VirtualScreen() : cells_(std::size_t{COLUMNS} * ROWS) {}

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

std::string VirtualScreen::text(int column, int row, int length) const {
    std::string result;
    for (int k = 0; k < length && column + k <= COLUMNS; ++k) {
        result += platform::cp437_glyph_utf8(cell(column + k, row).glyph);
    }
    return result;
}

std::string VirtualScreen::row_text(int row) const {
    int last = COLUMNS;
    // The bound is tested first: cell clamps column 0 to 1, so without it a blank row would loop
    // on. Such a row ends with last at 0 and gives an empty string.
    while (last >= 1 && cell(last, row).glyph == ' ') {
        --last;
    }
    return text(1, row, last);
}

bool VirtualScreen::blank(int column, int row, int length) const {
    for (int k = 0; k < length; ++k) {
        if (cell(column + k, row).glyph != ' ') {
            return false;
        }
    }
    return true;
}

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

void VirtualScreen::line_feed() {
    if (row_ < ROWS) {
        ++row_;
        return;
    }
    // The top row moves to the end and is then blanked in default colours, so the other rows move
    // up by one while the cursor stays on row 25.
    std::rotate(cells_.begin(), cells_.begin() + COLUMNS, cells_.end());
    std::fill(cells_.end() - COLUMNS, cells_.end(), Cell{});
}

void VirtualScreen::put(unsigned char glyph) {
    Cell& c = cells_[static_cast<std::size_t>(row_ - 1) * COLUMNS +
                     static_cast<std::size_t>(column_ - 1)];
    c.glyph = glyph;
    c.foreground = foreground_ + (bold_ ? 8 : 0);
    c.background = background_;
    c.blink = blink_;
    log.push_back({column_, row_, glyph, c.foreground + (blink_ ? 16 : 0), background_});
    // The wrap happens at once, not at the next character: a glyph put at column 80 of row 25
    // scrolls the screen and ends up on row 24. Its log entry still says row 25.
    if (++column_ > COLUMNS) {
        column_ = 1;
        line_feed();
    }
}

void VirtualScreen::apply_sequence(char final_byte) {
    const std::vector<int> n = numbers_of(parameters_);
    auto at_least_one = [](int value) { return value > 0 ? value : 1; };
    switch (final_byte) {
        case 'H':
        case 'f':
            // The row comes first; missing and zero values mean 1, and large ones stop at the
            // edge: "24;28H" goes to column 28 of row 24.
            row_ = std::clamp(at_least_one(n[0]), 1, ROWS);
            column_ = std::clamp(n.size() > 1 ? at_least_one(n[1]) : 1, 1, COLUMNS);
            break;
        case 'J':
            if (n[0] == 2) {
                Cell empty;
                empty.background = background_;
                std::fill(cells_.begin(), cells_.end(), empty);
                row_ = 1;
                column_ = 1;
                ++clears;
            }
            break;
        case 'm':
            // Codes apply from left to right, so a 0 drops only what came before it. "0;1;36;40"
            // resets, sets bold, then foreground 3 and background 0, and put stores 3 + 8 = 11.
            for (const int code : n) {
                if (code == 0) {
                    foreground_ = 7;
                    background_ = 0;
                    bold_ = false;
                    blink_ = false;
                } else if (code == 1) {
                    bold_ = true;
                } else if (code == 5) {
                    blink_ = true;
                } else if (code >= 30 && code <= 37) {
                    foreground_ = PC_OF_ANSI[code - 30];
                } else if (code >= 40 && code <= 47) {
                    background_ = PC_OF_ANSI[code - 40];
                }
            }
            break;
        default:
            break;
    }
}

void VirtualScreen::feed(std::string_view bytes) {
    for (const char ch : bytes) {
        const auto byte = static_cast<unsigned char>(ch);
        if (escape_ == Escape::escape) {
            escape_ = byte == '[' ? Escape::bracket : Escape::none;
            parameters_.clear();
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
            continue;
        }
        if (escape_ == Escape::bracket) {
            if ((byte >= '0' && byte <= '9') || byte == ';' || byte == '?') {
                parameters_ += static_cast<char>(byte);
            } else {
                escape_ = Escape::none;
                apply_sequence(static_cast<char>(byte));
            }
            continue;
        }
        switch (byte) {
            case 27:
                escape_ = Escape::escape;
                break;
            case '\r':
                column_ = 1;
                break;
            case '\n':
                line_feed();
                break;
            case '\b':
                // Moves without erasing, so taking a character off the screen needs a backspace, a
                // space and another backspace.
                column_ = std::max(1, column_ - 1);
                break;
            case 7:
                break;
            default:
                put(byte);
                break;
        }
    }
}

// The colours are compared with blink included. Rows past last_row don't count, though the dumps
// show them as well.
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

// An 80x25 screen that interprets the program's output as an ANSI terminal of the PC kind does,
// so that tests can read characters, colours, blink and the cursor at any place. It is the
// tests' own terminal, written apart from the program's model of the caller's screen: it keeps
// a sequence's bytes whole and reads them at its end. It wraps at once after column 80 and
// scrolls there on row 25; moves TAB to stops every 8 columns; acts on CUP, HVP, CUU, CUD, CUF,
// CUB, ED, EL, SGR, ESC 7 and 8 and ESC [ s and u; and consumes, changing nothing, every other
// control byte, sequence and control string, and sequences with a private marker, a colon,
// intermediate bytes or more than 16 parameters.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

class VirtualScreen {
  public:
    static constexpr int COLUMNS = 80;
    static constexpr int ROWS = 25;

    struct Cell {
        unsigned char glyph = ' ';
        int foreground = 7;  // 0-15, bold as the bright half
        int background = 0;  // 0-7
        bool blink = false;
    };
    // One character written, in the order of writing.
    struct Write {
        int column, row;
        unsigned char glyph;
        int colour;  // foreground + 16 when blinking
        int background;
    };

    VirtualScreen();
    void feed(std::string_view bytes);

    // Rows and columns are 1-based. Text comes back as UTF-8.
    std::string text(int column, int row, int length) const;
    std::string row_text(int row) const;  // the whole row, trailing blanks removed
    const Cell& cell(int column, int row) const;
    // The colour number of a cell: foreground, plus 16 when blinking.
    int colour(int column, int row) const;
    int background(int column, int row) const;
    unsigned char glyph(int column, int row) const { return cell(column, row).glyph; }
    // True when every cell of the span holds a blank (of any colour).
    bool blank(int column, int row, int length) const;

    int cursor_column() const { return column_; }
    int cursor_row() const { return row_; }

    // Every character written since the screen was made or the log was cleared.
    std::vector<Write> log;
    // Writes that touched a given cell.
    std::vector<Write> writes_at(int column, int row) const;
    int clears = 0;

    // The whole screen as UTF-8 lines, for failure messages.
    std::string dump() const;

  private:
    void put(unsigned char glyph);
    void line_feed();
    void control(unsigned char byte);
    void apply_sequence(char final_byte);
    void erase(std::size_t first, std::size_t last);

    std::vector<Cell> cells_;
    int column_ = 1;
    int row_ = 1;
    int foreground_ = 7;
    int background_ = 0;
    bool bold_ = false;
    bool blink_ = false;
    enum class Escape { none, escape, escape_intermediate, bracket, string } escape_ = Escape::none;
    std::string parameters_;  // the bytes after ESC [, whole
    // What ESC 7 saved and ESC 8 brings back: the cursor and the attributes.
    struct Saved {
        int column = 1, row = 1, foreground = 7, background = 0;
        bool bold = false, blink = false;
    } saved_;
};

// The first cell of rows 1 to `last_row` where two screens differ in glyph or colours, with both
// screens for a failure message; "" when they agree.
std::string cell_difference(const VirtualScreen& a, const VirtualScreen& b,
                            int last_row = VirtualScreen::ROWS);

}  // namespace testing_support

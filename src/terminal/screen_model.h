// The caller's 80x25 screen as the bytes sent leave it on an ANSI terminal of the PC kind (cells,
// colours, cursor), in fixed memory, and the bytes that draw it anew on another terminal.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace terminal {

inline constexpr int SCREEN_COLUMNS = 80;
inline constexpr int SCREEN_ROWS = 25;

// How the model takes bytes, the one set of rules everything that follows the caller's screen
// goes by (the pager's pages, the notices, the watchers):
// - A byte 32-126 or 128-255 is a character: it is written where the cursor stands, in the
//   attributes of the moment, and the cursor moves on. Writing column 80 moves the cursor to
//   column 1 of the next row at once, as the PC's ANSI does, and on row 25 scrolls the screen
//   up a row. So the last cell, (80, 25), only ever holds a blank in light grey.
// - CR goes to column 1, LF a row down (scrolling on row 25, the column kept), BS a column left
//   (not past column 1), TAB to the next tab stop of every 8 columns (9, 17, ..., 73), and from
//   column 73 on to column 80, where it stays; TAB writes nothing. Every other control byte
//   (0-31) and DEL (127) changes nothing.
// - ESC [ begins a control sequence: parameter bytes 0x30-0x3F, intermediate bytes 0x20-0x2F,
//   and a final byte 0x40-0x7E that ends it. The model acts on CUP and HVP (H, f), CUU, CUD,
//   CUF, CUB (A, B, C, D; counts stop at the screen's edge and never scroll), ED (J) and EL (K)
//   with 0 (cursor to end), 1 (start to cursor) and 2 (all; ED 2 also homes the cursor, as the
//   PC's ANSI does), SGR (m: 0 reset, 1 bold, 5 blink, 22 not bold, 25 not blinking, 30-37 and
//   40-47 colours, 39 and 49 the default colours), and SCOSC and SCORC (s, u: the cursor's place
//   saved and brought back). ESC 7 saves the cursor's place and the attributes, ESC 8 brings
//   both back; ESC [ s shares their one store. Erased cells are blanks in light grey on the
//   background of the moment; a scrolled-in row is blanks in light grey on black.
// - What the model does not know it consumes, and it changes nothing: any other final byte, a
//   sequence with a private marker (? < = >, first), a colon, intermediate bytes or more than
//   MAX_PARAMETERS parameters, any other ESC sequence, and the control strings ESC ], ESC P,
//   ESC X, ESC ^ and ESC _, each ended by BEL or ESC \.
// - Inside a sequence or string, ESC begins a new one, CAN and SUB abandon it, a byte 128-255
//   abandons it and is consumed, DEL is ignored, and the other control bytes act as outside one
//   (inside a string they are consumed).
// - Numbers stop growing at NUMBER_LIMIT; 0 or none counts as 1 for moves and places.
class ScreenModel {
  public:
    // Three bytes: every run keeps 2000 of them from its start, watched or not.
    struct Cell {
        unsigned char glyph = ' ';
        std::uint8_t foreground = 7;  // a PC colour 0-15, plus 16 while blinking
        std::uint8_t background = 0;  // 0-7

        friend bool operator==(const Cell&, const Cell&) = default;
    };
    // What the next character is written in. The bright half of the palette is bold, which "1;"
    // turns on apart from the colour, so the two are kept apart.
    struct Attributes {
        int colour = 7;  // 0-7
        int background = 0;
        bool bold = false;
        bool blink = false;

        int foreground() const { return colour + (bold ? 8 : 0) + (blink ? 16 : 0); }
        friend bool operator==(const Attributes&, const Attributes&) = default;
    };
    // The cursor and the attributes, as they stand and as ESC 7 saved them for ESC 8.
    struct State {
        int column = 1;
        int row = 1;
        Attributes attributes;

        friend bool operator==(const State&, const State&) = default;
    };
    static constexpr std::size_t CELLS = std::size_t{SCREEN_COLUMNS} * SCREEN_ROWS;
    // What changed since forget_changes(): each cell that a character was written on or that was
    // erased, bit r-1 of `rows` for each row r that holds one, and everything when the screen
    // scrolled.
    struct Changes {
        std::uint32_t rows = 0;
        bool scrolled = false;
        std::bitset<CELLS> cells;

        bool changed(int column, int row) const;
    };

    // The most parameters a sequence may have; one with more is consumed and changes nothing.
    static constexpr std::size_t MAX_PARAMETERS = 16;
    static constexpr int NUMBER_LIMIT = 9999;

    void feed(std::string_view bytes);
    void feed(unsigned char byte);

    // Column 1-80, row 1-25; a place off the screen reads as the nearest cell on it.
    const Cell& cell(int column, int row) const;
    const State& now() const { return now_; }
    const State& saved() const { return saved_; }
    // True while an escape sequence or control string has begun and not ended.
    bool in_sequence() const { return escape_ != Escape::none; }
    // Bytes that bring a fresh model into the middle of the sequence or string this one is in,
    // so that what follows is taken as this model takes it; "" out of any.
    std::string unfinished_sequence() const;

    const Changes& changes() const { return changes_; }
    void forget_changes() { changes_ = {}; }

  private:
    enum class Escape { none, escape, escape_intermediate, bracket, string };
    // What a control sequence keeps of its parameter bytes, however many come.
    struct Sequence {
        std::array<int, MAX_PARAMETERS> numbers{};
        std::size_t count = 0;  // parameters begun, up to MAX_PARAMETERS
        bool ignored = false;   // a sequence the model does not act on, whatever ends it
    };

    void control(unsigned char byte);
    void put(unsigned char glyph);
    void line_feed();
    void parameter_byte(unsigned char byte);
    void finish_sequence(unsigned char final_byte);
    void erase(int first, int last);  // cells by their index, both included
    int number(std::size_t n) const;

    std::array<Cell, CELLS> cells_{};
    State now_;
    State saved_;
    Escape escape_ = Escape::none;
    Sequence sequence_;
    Changes changes_;
};

// Bytes that, sent to an ANSI terminal in any state, draw the model's whole screen, cell for cell
// in its colours, and leave the cursor and the attributes, and those ESC 7 saved, as the model has
// them; an escape sequence left unfinished follows, so that the bytes the model gets next go on
// from there.
std::string redraw_bytes(const ScreenModel& model);
// The bytes that put the cursor where the model has it and set the attributes it has.
std::string state_bytes(const ScreenModel::State& state);
// Bytes made from the model's cells alone, for a terminal that must get nothing else of what
// the model was sent (no control string, no mode, no saved cursor, no sequence left open): rows 1
// to `rows` drawn whole over an erased screen, or only the cells of those rows that changed. The
// cursor and the attributes are left where the last cell put them.
std::string cells_bytes(const ScreenModel& model, int rows);
std::string changed_cells_bytes(const ScreenModel& model, const ScreenModel::Changes& changes,
                                int rows);

}  // namespace terminal

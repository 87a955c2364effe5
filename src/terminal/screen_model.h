// The caller's 80x25 screen as the program's bytes leave it on a DOS ANSI screen, kept for the
// operators who watch the node, and the bytes that draw it anew on another terminal.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "terminal/terminal.h"

namespace terminal {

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
    // What changed since forget_changes(): bit r-1 of `rows` for each row r that a character was
    // written on or that was erased, every row when the screen scrolled.
    struct Changes {
        std::uint32_t rows = 0;
        bool scrolled = false;
    };

    // The most parameter bytes a sequence may have; a longer one is dropped at its final byte.
    static constexpr std::size_t MAX_PARAMETER_BYTES = 32;

    void feed(std::string_view bytes);

    // Column 1-80, row 1-25; a place off the screen reads as the nearest cell on it. The last
    // cell, writing which scrolls the screen, only ever holds a blank in light grey that the
    // screen was erased or scrolled with.
    const Cell& cell(int column, int row) const;
    const State& now() const { return now_; }
    const State& saved() const { return saved_; }
    // True while an escape sequence has begun and not ended.
    bool in_sequence() const { return escape_ != Escape::none; }
    // The bytes of an escape sequence begun and not yet ended (an over-long one is not kept).
    std::string unfinished_sequence() const;

    const Changes& changes() const { return changes_; }
    void forget_changes() { changes_ = {}; }

  private:
    void put(unsigned char glyph);
    void line_feed();
    void finish_sequence(unsigned char final_byte);
    void touch(int row) { changes_.rows |= std::uint32_t{1} << (row - 1); }

    std::array<Cell, std::size_t{SCREEN_COLUMNS} * SCREEN_ROWS> cells_{};
    State now_;
    State saved_;
    enum class Escape { none, escape, bracket } escape_ = Escape::none;
    std::array<char, MAX_PARAMETER_BYTES> parameters_{};
    std::size_t parameter_bytes_ = 0;
    bool overlong_ = false;
    Changes changes_;
};

// Bytes that, sent to an ANSI terminal in any state, draw the model's whole screen, cell for cell
// in its colours, and leave the cursor and the attributes, and those ESC 7 saved, as the model has
// them; an escape sequence left unfinished follows, so that the bytes the model gets next go on
// from there.
std::string redraw_bytes(const ScreenModel& model);
// The bytes that put the cursor where the model has it and set the attributes it has.
std::string state_bytes(const ScreenModel::State& state);

}  // namespace terminal

/*
 * Builds rows of letter boxes as text, put together in UTF-8 and turned into code page 437 at the
 * end, where each character takes one byte and one column. Only draw_boxed_letters writes to the
 * terminal, changing colour between sides and letters.
 */
#include "terminal/boxes.h"

#include <algorithm>

#include "terminal/screen.h"

namespace terminal {

std::string box_edges(int count, BoxEdge edge, std::initializer_list<int> joints) {
    const bool top = edge == BoxEdge::top;
    std::string line;
    for (int box = 1; box <= count; ++box) {
        // Two top edges with joints {2} give "┌───┐ ┌─┴─┐".
        const bool joint = std::find(joints.begin(), joints.end(), box) != joints.end();
        if (box > 1) {
            line += ' ';
        }
        line += top ? "┌─" : "└─";
        line += joint ? (top ? "┴" : "┬") : "─";
        line += top ? "─┐" : "─┘";
    }
    return cp437(line);
}

std::string empty_boxes(int count) {
    std::string line;
    for (int box = 1; box <= count; ++box) {
        line += box > 1 ? " │   │" : "│   │";
    }
    return cp437(line);
}

std::string frame_line(std::string_view left, std::string_view fill, int inside,
                       std::string_view right) {
    std::string line(left);
    for (int k = 0; k < inside; ++k) {
        line += fill;
    }
    line += right;
    return cp437(line);
}

void draw_boxed_letters(Terminal& t, int x, int y, int frame_colour, int letter_colour,
                        std::string_view letters, int empty_before, int empty_after) {
    const std::string lead =
        empty_before > 0 ? empty_boxes(empty_before) + cp437(" │ ") : cp437("│ ");
    put_text_at(t, x, y, frame_colour, lead);
    // Each letter closes its own box and, unless it ends the row, opens the next, so letter k
    // (from 0) stands at column x + 2 + 6 * (empty_before + k). Letters are taken byte by byte and
    // must already be in code page 437.
    for (std::size_t k = 0; k < letters.size(); ++k) {
        const bool closes_row = k + 1 == letters.size() && empty_after == 0;
        put_text(t, letter_colour, letters.substr(k, 1));
        put_text(t, frame_colour, cp437(closes_row ? " │" : " │ │ "));
    }
    if (empty_after > 0) {
        // The first empty box was opened after the last letter.
        std::string rest = cp437("  │");
        if (empty_after > 1) {
            rest += ' ' + empty_boxes(empty_after - 1);
        }
        // For empty_after 2 the rest is "  │ │   │".
        put_text(t, frame_colour, rest);
    }
}

}  // namespace terminal

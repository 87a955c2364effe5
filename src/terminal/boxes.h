// Rows of letter boxes, each 5 columns wide and 3 rows high and one blank column from the next:
// the title of the version screen, the cells of the board and the heading of the Hall of Fame.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "terminal/terminal.h"

namespace terminal {

enum class BoxEdge { top, bottom };

// The top or bottom edges of `count` boxes, "┌───┐ ┌───┐ …" or "└───┘ └───┘ …"; the boxes
// numbered (from 1) in `joints` carry a joint in the middle of the edge, ┴ on top and ┬ below,
// where a line meets them from outside the row.
std::string box_edges(int count, BoxEdge edge, std::initializer_list<int> joints = {});
// The middle row of `count` empty boxes, "│   │ │   │ …".
std::string empty_boxes(int count);
// One line of a frame around boxes: `left`, `inside` times `fill`, `right`, as "┌───┐" or
// "│   │" is built, in code page 437.
std::string frame_line(std::string_view left, std::string_view fill, int inside,
                       std::string_view right);

// The middle row of a row of boxes at (x, y): `empty_before` empty boxes, one box for each of
// the letters (a blank counts as a letter), then `empty_after` empty boxes. The boxes' sides are
// in frame_colour, the letters in letter_colour.
void draw_boxed_letters(Terminal& t, int x, int y, int frame_colour, int letter_colour,
                        std::string_view letters, int empty_before = 0, int empty_after = 0);

}  // namespace terminal

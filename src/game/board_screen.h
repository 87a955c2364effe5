// The board screen: its frame, the contents of one cell, the side panels and the local status line.
#pragma once

#include <string_view>

#include "game/game.h"

namespace game {

inline constexpr int cell_x(int col) {
    return 19 + 6 * col;
}
inline constexpr int cell_y(int row) {
    return 4 + 3 * row;
}

void erase_cell(Game& g, int col, int row);
void draw_blue_piece(Game& g, int col, int row);
void draw_red_piece(Game& g, int col, int row);
void draw_cell_frame(Game& g, int col, int row, int colour);
void show_score_panel(Game& g);
void clear_side_panels(Game& g);
void draw_board_screen(Game& g);
void redraw_board_screen(Game& g);
void show_status_line(Game& g);

}  // namespace game

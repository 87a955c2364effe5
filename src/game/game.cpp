/*
 * Clamps scores instead of letting them wrap, and tests a column and row against the board.
 */
#include "game/game.h"

#include <algorithm>

namespace game {

std::int16_t add_points(std::int16_t score, int points) {
    return static_cast<std::int16_t>(std::clamp(score + points, -32768, int{SCORE_MAX}));
}

bool on_board(int col, int row) {
    return col >= 0 && col < BOARD_COLS && row >= 0 && row < BOARD_ROWS;
}

}  // namespace game

// The rules of one game: the deal, which pieces may jump, the end of a game, the effect of a
// jump with its animation, the turn loop and the final count.
#pragma once

#include <vector>

#include "game/game.h"

namespace game {

struct Cell {
    int col;
    int row;
    bool operator==(const Cell&) const = default;
};

// The cells of a block in block order: rows row-1 to row+1, columns col-1 to col+1, clipped.
std::vector<Cell> block_of(int col, int row);

// The opposing pieces of `player` that a jump onto (to_col, to_row) converts, in block order.
// Pure: reads only the board.
std::vector<Cell> cells_converted(const Game& g, int player, int to_col, int to_row);

void setup_board(Game& g);
int has_adjacent_opponent(const Game& g, int col, int row, int player);
int game_is_over(const Game& g);
void apply_jump(Game& g, int player);
int play_game(Game& g);
void final_tally(Game& g);

}  // namespace game

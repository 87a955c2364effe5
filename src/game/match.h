// The standing of one game: the board, the scores, the winner and the selection cursor.
#pragma once

#include <cstdint>

#include "game/board.h"

namespace game {

struct Match {
    Board board;
    std::int16_t score[2] = {0, 0};
    std::int16_t winner = NO_WINNER;
    // Shared by both players and kept between turns.
    Cell cursor;
};

}  // namespace game

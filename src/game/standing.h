// The standing of one game: the board, the scores, the winner and the selection cursor.
#pragma once

#include <cstdint>
#include <optional>

#include "game/board.h"
#include "game/side.h"

namespace game {

struct Standing {
    Board board;
    PerSide<std::int16_t> score;
    // Nothing for a tie, or while the game is played.
    std::optional<Side> winner;
    // Shared by both players and kept between turns.
    Cell cursor;
};

}  // namespace game

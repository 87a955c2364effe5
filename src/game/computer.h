// The computer's choice of a jump for Red: a one-jump greedy search blurred by chance at low
// levels.
#pragma once

#include "game/board.h"
#include "platform/platform.h"

namespace game {

// Values every jump open to Red by the Blue pieces it would convert, each after the first
// counted only when a draw modulo 11 does not exceed the level, and returns the first of the
// best. Red must have a jump: the game is not over.
Move computer_move(const Board& board, int level, platform::Random& random);

}  // namespace game

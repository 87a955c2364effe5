// A human player's turn: the Move phase that chooses a piece and the Jump phase that chooses its
// target, with the commands both phases take.
#pragma once

#include <optional>
#include <variant>

#include "game/board.h"
#include "game/game.h"

namespace game {

// The move a turn made, or why the game stops before it: a confirmed quit, or the Stop of a wait
// for a key.
using TurnResult = std::variant<Move, GameEnd, terminal::Stop>;
// The piece a Move phase chose, or why the game stops before it.
using MoveResult = std::variant<Cell, GameEnd, terminal::Stop>;

// Both phases, over again until a target is confirmed; the cursor then stands on it.
TurnResult human_turn(Game& g, Side side);

// Moves the cursor until the piece under it is chosen.
MoveResult move_phase(Game& g, Side side);
// Points from the chosen piece, `from`, under the cursor, at a neighbouring opposing piece until
// one is confirmed, and moves the cursor onto it; nothing when the player goes back to the Move
// phase, the cursor still on `from`.
std::optional<TurnResult> jump_phase(Game& g, Side side, Cell from);

}  // namespace game

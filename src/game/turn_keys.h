// What one key does in a turn, worked out from the turn's state and the board alone: the Move
// phase's cursor and choice, the Jump phase's target and confirmation, and the commands of both.
#pragma once

#include <optional>

#include "game/board.h"
#include "game/side.h"

namespace game {

enum class Phase { move, jump };

// Where a turn stands between two keys.
struct TurnState {
    Side side = Side::blue;
    Phase phase = Phase::move;
    // The Move phase's cursor; in the Jump phase, the chosen piece, which the cursor stays on.
    Cell cursor;
    // The Jump phase points at the chosen piece itself when it begins. A key that points at an
    // opposing neighbour makes that the target; any other key leaves it pointing at the target,
    // or at nothing when there is none.
    std::optional<Cell> pointed;
    bool operator==(const TurnState&) const = default;
};

// The Jump phase's target, when an opposing neighbour has been pointed at.
std::optional<Cell> target_of(const TurnState& state);

enum class Act {
    move_cursor,   // the Move phase's cursor to `cell`
    choose,        // the piece under the cursor
    point_at,      // the Jump phase's target becomes `cell`
    confirm,       // the jump onto the target, `cell`
    back_to_move,  // the Jump phase gives up the chosen piece
    help,
    chat,
    quit,  // asks whether to quit the game
    redraw,
    speed,
    nothing,
};

struct TurnAction {
    Act act = Act::nothing;
    Cell cell;
    bool operator==(const TurnAction&) const = default;
};

// The keypad's digits step the Move phase's cursor, wrapping round the board's edges, or point
// from the chosen piece at a neighbour; "5" chooses a piece that can jump, or confirms a target.
// A key that is neither a direction nor a command of the turn does nothing.
TurnAction interpret_key(const TurnState& state, const Board& board, int key);

}  // namespace game

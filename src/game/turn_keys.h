// What one key does in a turn, worked out from the turn's state and the board alone: the table
// of the turn's keys, the Move phase's cursor and choice, the Jump phase's target and
// confirmation, and the commands of both.
#pragma once

#include <optional>
#include <string_view>

#include "game/board.h"
#include "game/side.h"
#include "platform/key.h"

namespace game {

enum class Phase { move, jump };

// The keys both phases wait for, as a key list of the terminal's choose_key: the keypad's
// directions and the commands. Enter stands for the first, "5", which chooses.
inline constexpr std::string_view TURN_KEYS = "512346789QqCcSsRr?";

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
    // The turn is played at the other run of a match, whose move ends it: this run's caller may
    // give only the commands that the table of keys allows meanwhile.
    bool played_by_other_run = false;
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

// True when the turn as it stands takes the key at all: any key of TURN_KEYS at this run's own
// turn; while the other run of a match plays it, only help, chat, quit, redraw and speed mode.
// A key it does not take is dropped before the turn sees it, and draws nothing.
bool takes_key(const TurnState& state, platform::Key key);

// The keypad's digits step the Move phase's cursor, wrapping round the board's edges, or point
// from the chosen piece at a neighbour; "5" chooses a piece that can jump, or confirms a target.
// A key the turn does not take, or that does nothing as the turn stands, gives Act::nothing.
TurnAction interpret_key(const TurnState& state, const Board& board, platform::Key key);

}  // namespace game

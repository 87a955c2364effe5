// A turn at this run: one loop that waits for a key of the side to move, or for a move made
// elsewhere, and carries out what each key does in the Move phase that chooses a piece and the
// Jump phase that chooses its target.
#pragma once

#include <variant>

#include "game/board.h"
#include "game/game.h"
#include "game/turn_inputs.h"
#include "game/turn_keys.h"
#include "terminal/keys.h"
#include "terminal/terminal.h"

namespace game {

// The move a turn made, or why the game stops before it: a confirmed quit, or the Stop of a wait.
using TurnResult = std::variant<Move, GameEnd, terminal::Stop>;

// The keys of the turn typed at this run's terminal.
class Keyboard final : public TurnInputs {
  public:
    explicit Keyboard(terminal::Terminal& t) : t_(t) {}
    terminal::Waited<TurnInput> next(const TurnState& state) override;

  private:
    terminal::Terminal& t_;
};

// Plays the turn on from `state` until a jump is confirmed, the cursor then on its target. A move
// from elsewhere ends the turn too when it is a legal jump for the side to move, drawn as a
// confirmed one is; any other is not taken, and the wait goes on. `state` is left as the turn
// stood when it stopped.
TurnResult play_turn(Game& g, TurnState& state, TurnInputs& inputs);

// A turn on the keyboard from the cursor where it stands.
TurnResult human_turn(Game& g, Side side);
// A turn of the side played at the other run of a match, from the cursor where it stands: this
// run's caller may give the commands meanwhile, and the other run's move ends it.
TurnResult other_runs_turn(Game& g, Side side);

}  // namespace game

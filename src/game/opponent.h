// The other side of a game played between two runs: where its turns come from, and what this
// run tells it of its own.
#pragma once

#include "game/board.h"
#include "game/side.h"
#include "game/turn_inputs.h"

namespace game {

class Opponent {
  public:
    virtual ~Opponent() = default;
    // The side the other run plays.
    virtual Side side() const = 0;
    // The turns of the other side: the keys this run's caller may give meanwhile, and the move
    // that the other run made.
    virtual TurnInputs& inputs() = 0;
    // This run's own move, as soon as it is confirmed, and its player's confirmed quit.
    virtual void tell_move(Move move) = 0;
    virtual void tell_quit() = 0;
};

}  // namespace game

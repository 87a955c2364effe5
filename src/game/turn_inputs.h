// Where the keys and moves of a turn come from: the keyboard here, or the other run of a match.
#pragma once

#include <variant>

#include "game/board.h"
#include "game/turn_keys.h"
#include "platform/key.h"
#include "terminal/waited.h"

namespace game {

// What a turn waits for: a key typed here, or a whole move made at the other run of a match.
using TurnInput = std::variant<platform::Key, Move>;

// Where a turn's keys and moves come from.
class TurnInputs {
  public:
    virtual ~TurnInputs() = default;

    // The next key that the turn takes (takes_key) or move, or why the wait for it stopped.
    virtual terminal::Waited<TurnInput> next(const TurnState& state) = 0;
};

}  // namespace game

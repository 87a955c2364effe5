// A human player's turn: the Move phase that chooses a piece and the Jump phase that chooses
// its target, with redraw and speed mode.
#pragma once

#include "game/game.h"

namespace game {

// The keys both phases accept; Enter stands for the first.
inline constexpr std::string_view TURN_KEYS = "512346789QqCcSsRr?";

void move_phase(Game& g, int player);
void jump_phase(Game& g, int player);

}  // namespace game

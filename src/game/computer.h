// The computer's turn as Red: a one-jump greedy search blurred by chance at low levels.
#pragma once

#include "game/game.h"

namespace game {

// How long one step of the computer's pauses lasts.
inline constexpr int PAUSE_STEP_MS = 10;

void computer_move(Game& g);
void pause_unless_speed(Game& g, int steps);
// Flushes the output, then sleeps steps x 10 ms.
void busy_delay(Game& g, int steps);

}  // namespace game

// What a game is played with: the run's settings, the board screen and the random source, and
// the standing of the game in progress; and how a game stops.
#pragma once

#include "game/board_screen.h"
#include "game/match.h"
#include "game/settings.h"
#include "platform/platform.h"

namespace game {

struct Game {
    RunSettings& settings;
    BoardScreen& screen;
    platform::Random& random;
    Match match;
};

// Played to its end, quit by a player, or stopped because the line is gone.
enum class GameEnd { over, quit, line_gone };

bool is_computer(const Game& g, int player);

}  // namespace game

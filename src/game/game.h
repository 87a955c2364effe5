// What a game is played with: the run's settings, the board screen and the random source, the
// standing of the game in progress and the chat beside it; and how a game stops.
#pragma once

#include <vector>

#include "game/board_screen.h"
#include "game/chat.h"
#include "game/settings.h"
#include "game/standing.h"
#include "platform/platform.h"
#include "terminal/keys.h"

namespace game {

class Opponent;

struct Game {
    RunSettings& settings;
    BoardScreen& screen;
    platform::Random& random;
    Standing standing;
    // The other run, when the other side is played there; nothing otherwise.
    Opponent* opponent = nullptr;
    ChatState chat{};
    // Where Blue's confirmed jumps of a one-player game go, in order, when the run keeps its
    // player's answers; nothing otherwise.
    std::vector<Move>* blue_jumps = nullptr;
};

// Played to its end, or quit by a player. A game that stopped in a wait for a key reports the
// wait's terminal::Stop instead.
enum class GameEnd { over, quit };

bool is_computer(const Game& g, Side side);
// True when the side's turns are played at the other run of a match.
bool played_at_other_run(const Game& g, Side side);

}  // namespace game

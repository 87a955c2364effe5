// One game from the deal to the final count: the deal, the turns of Blue and Red until no two
// opposing pieces touch, and the count that names the winner.
#pragma once

#include "game/game.h"

namespace game {

// A fresh standing (no points, the cursor top left) and a new deal, drawn as it is placed.
void setup_board(Game& g);
// The turns, Blue first, each jump carried out and drawn, until the game is over or stops.
terminal::Waited<GameEnd> play_game(Game& g);
// Counts the pieces left into the scores, shows it and names the winner.
void final_tally(Game& g);

}  // namespace game

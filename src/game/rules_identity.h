// The rules' identity: a text that names this version of the rules and of the computer player.
// Boards of a league play by one identity, so any change to what board.cpp or computer.cpp
// computes (the deal, the jumps, the scores, the computer's choices and its draws) must come
// with a new text here.
#pragma once

#include <string_view>

namespace game {

inline constexpr std::string_view RULES_IDENTITY =
    "Tangoryl rules 1: 8x6 board dealt with 24 Blue and 24 Red by the C library's LCG; a jump "
    "converts the piece landed on and the opposing pieces around it at 2 x level each; every "
    "piece left counts level; the computer player of version 1.02.\n";

}  // namespace game

// A one-player run played again from its seed and its player's answers, with the rules and the
// computer player alone: the total and level the run entered, or that the answers cannot be.
#pragma once

#include <cstdint>
#include <span>

#include "league/answers.h"

namespace league {

struct Replayed {
    bool valid =
        false;  // false for an illegal jump, an answer where none is asked, or trailing ones
    std::int16_t total = 0;
    int level = 0;
};

// Deals and plays as a one-player run does from `seed`: level 1 first, Blue's jumps and the
// "Continue?" answers from `answers`, Red's from the computer player, the same random source
// drawn in the same order. Answers that end inside a game are a run cut short by the caller's
// time or idle limit, which lowers the level as a quit does; answers that end at "Continue?"
// leave it as a No would. A run that ended by a hang-up or a signal entered nothing: its record
// carries no answers and a total of 0 (see accounts_for).
Replayed replay(std::uint32_t seed, std::span<const Answer> answers);

// Whether a record's total and level are what its seed and answers give: the replay's, or,
// for a run that entered nothing, a total of 0 without answers, whatever its level.
bool accounts_for(std::uint32_t seed, std::int16_t total, int level,
                  std::span<const Answer> answers);

}  // namespace league

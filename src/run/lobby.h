// The lobby, where two callers on two nodes meet before a match: the screen of the callers
// waiting to be joined (nodes/posts.h), waiting to be joined, and joining one who waits.
#pragma once

#include "terminal/keys.h"

namespace run {

struct Program;

// The second player, when matches are on: true when a match with a caller on another node was
// made (p.pairing holds it, both names are set and the deal's seed is agreed); false when both
// players sit at this keyboard.
terminal::Waited<bool> choose_opponent(Program& p);

}  // namespace run

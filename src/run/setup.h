// The screens before the first game: the start prompt, the version screen with the question for
// instructions, the number of players and the names.
#pragma once

#include "terminal/keys.h"
#include "terminal/terminal.h"

namespace run {

struct Program;

terminal::Waited<> start_prompt(terminal::Terminal& t);
// Sets the number of players and both names.
terminal::Waited<> intro_and_setup(Program& p);

}  // namespace run

// The screens before the first game: the start prompt, the version screen with its boxed title,
// the question for instructions, the number of players and the names.
#pragma once

#include "terminal/keys.h"

namespace program {

struct Program;

terminal::Waited<> start_prompt(Program& p);
void draw_title_boxes(Program& p);
// Draws on the current screen without clearing it.
void show_version_screen(Program& p);
// Sets the number of players and both names.
terminal::Waited<> intro_and_setup(Program& p);

}  // namespace program

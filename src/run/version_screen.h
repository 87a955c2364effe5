// The version screen: the boxed title, the version and the maker's notice, which the set-up, the
// lobby and the exit screen stand on.
#pragma once

#include "terminal/terminal.h"

namespace run {

void draw_title_boxes(terminal::Terminal& t);
// Draws on the current screen without clearing it.
void show_version_screen(terminal::Terminal& t);

}  // namespace run

// The instructions menu and the pager that shows its four documents a screenful at a time.
#pragma once

#include "platform/platform.h"
#include "terminal/keys.h"
#include "terminal/terminal.h"

namespace run {

// Returns when Q or q is chosen, the screen then clear.
terminal::Waited<> instructions_menu(terminal::Terminal& t, platform::Files& files);
// Shows a document page by page; a key pressed while it prints stops it and stays waiting.
terminal::Waited<> page_document(terminal::Terminal& t, platform::Files& files, const char* name);

}  // namespace run

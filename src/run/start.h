// The start of a run after the door: what it opens on the machine before the terminal is touched.
#pragma once

#include "run/program_state.h"

namespace program {

// Lets operators watch the run, when it knows its node and has a meeting place where the node's
// name can be had; otherwise nothing changes.
void start_watching(Program& p);

}  // namespace program

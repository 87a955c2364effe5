// The start of a run after the door: what it opens on the machine before the terminal is touched.
#pragma once

#include <functional>
#include <memory>

#include "platform/platform.h"
#include "run/program_state.h"

namespace run {

// Opens the machine's meeting place, where runs find each other.
using OpenMeetingPlace = std::function<platform::MeetingPlaceOpened()>;

// Opens the meeting place when the run needs one: for matches, when the door allows them, and for
// the operators who watch the node, when the run knows its node. A run that cannot open it goes
// on without them, and the caller is told nothing; when matches were allowed, the log says why.
// Returns the place, which must stand for as long as the run.
std::unique_ptr<platform::MeetingPlace> meet_other_runs(Program& p, bool matches,
                                                        const OpenMeetingPlace& open);

// Lets operators watch the run, when it knows its node and has a meeting place where the node's
// name can be had; otherwise nothing changes.
void start_watching(Program& p);

}  // namespace run

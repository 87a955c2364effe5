// The spine of a run: command line, start and set-up screens, the main loop over games and
// levels, and the exit screen.
#pragma once

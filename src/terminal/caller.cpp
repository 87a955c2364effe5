/*
 * Treats an empty alias as none and keeps the time left as a deadline in milliseconds on the
 * steady clock.
 */
#include "terminal/caller.h"

namespace terminal {

bool knows_name(const Caller& caller) {
    return caller.alias.has_value() && !caller.alias->empty();
}

std::int64_t steady_ms(platform::Clock& clock) {
    return clock.steady_ns() / 1000000;
}

void give_time_left(Caller& caller, platform::Clock& clock, std::int64_t seconds) {
    caller.time_deadline_ms = steady_ms(clock) + seconds * 1000;
}

}  // namespace terminal

// Who is calling, as the door knows it: the caller's alias and node when the BBS has told them,
// and the limits of the caller's time, which the waits for a key keep.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace terminal {

// Idle callers are warned this long before the idle limit lets them go.
inline constexpr int IDLE_WARNING_SECONDS = 30;

struct Caller {
    // The name the caller is known by, in code page 437; nothing when the run does not know it,
    // and the player is asked for a name as usual.
    std::optional<std::string> alias;
    std::optional<int> node;
    // When the caller's time runs out, in milliseconds of the Clock's steady reading; nothing
    // without a time limit.
    std::optional<std::int64_t> time_deadline_ms;
    // Seconds without a key before an idle caller is let go; nothing when there is no limit.
    std::optional<int> idle_limit_seconds;
};

// Whether the run knows the caller's name: an alias that is not empty.
bool knows_name(const Caller& caller);

// What the waits for a key keep of the caller's limits while the run goes on: the clock they are
// kept on (none: no limits are kept), when the last key came, and the warnings given.
struct LimitWatch {
    platform::Clock* clock = nullptr;
    std::int64_t last_key_ms = 0;
    // When the limits began to be kept: a caller who comes with less than five minutes is told
    // the time left from then.
    std::int64_t started_ms = 0;
    // The minutes the last time warning told; 0 before the first. Every warning for as many
    // minutes or more is behind.
    int time_warned = 0;
    // The idle warning has been given since the last key.
    bool idle_warned = false;
    // The caller waits for someone else (the other side of a match to move): no idle time runs.
    bool waiting_on_another = false;
    // The last key came while a notice was shown, and took it away.
    bool notice_answered = false;
};

// The Clock's steady reading in milliseconds.
std::int64_t steady_ms(platform::Clock& clock);
// Gives the caller `seconds` of time from now.
void give_time_left(Caller& caller, platform::Clock& clock, std::int64_t seconds);

}  // namespace terminal

// The caller's limits in the waits for a key: the time warnings (the first tells the time left in
// whole minutes, those at 5, 3, 2 and 1 minutes left that are still ahead follow) and the idle
// warning, shown as notices on row 23; when the next of them, or a limit, is due; and
// the Stop once a limit has passed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/palette.h"
#include "terminal/terminal.h"
#include "terminal/waited.h"

namespace terminal {

inline constexpr int TIME_WARNING_MINUTES[] = {5, 3, 2, 1};
inline constexpr std::string_view IDLE_WARNING =
    "Are you still there? Press a key within 30 seconds.";
inline constexpr std::string_view TIME_UP_LINE = "Your time is up.";
inline constexpr std::string_view IDLE_LINE = "You have been idle too long.";
inline constexpr int NOTICE_COLOUR = colour::YELLOW;
// How late after its moment a time warning may be shown and still tell the time as it stood at
// that moment.
inline constexpr std::int64_t WARNING_LATENESS_MS = 2000;

// The time warning for some minutes left: "You have 5 minutes left.", "You have 1 minute left."
std::string time_warning(int minutes);
// The whole minutes a warning tells for the time left: rounded down, and 1 under two minutes.
int minutes_to_tell(std::int64_t time_left_ms);

// Starts keeping the caller's limits on a clock, the caller's idle time counted from now.
void start_limits(Terminal& t, platform::Clock& clock);
// Whether the terminal keeps any limit at all.
bool keeps_limits(const Terminal& t);
// The Clock's steady milliseconds; 0, without a look at the clock, when no limits are kept.
std::int64_t limits_now(const Terminal& t);

// The limit that has passed at `now`, if one has: the time left first.
std::optional<Stop> limit_passed(const Terminal& t, std::int64_t now);
// Shows the warning that is due at `now`, if one is, as a notice; true when it did.
bool give_due_warning(Terminal& t, std::int64_t now);
// The moment of the next warning or limit after the warnings due at `now` have been given;
// nothing when there is none.
std::optional<std::int64_t> next_alarm(const Terminal& t, std::int64_t now);
// A key came at `now`: the idle time starts again, and a notice shown is taken away.
void note_key(Terminal& t, std::int64_t now);
// While the caller waits on another (the other side of a match), no idle time runs; when the
// wait ends, it starts again from then.
void wait_on_another(Terminal& t, bool waiting);

}  // namespace terminal

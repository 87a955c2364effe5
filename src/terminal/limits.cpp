#include "terminal/limits.h"

#include <algorithm>
#include <string>

#include "terminal/message_rows.h"

namespace terminal {
namespace {

constexpr std::int64_t MS_PER_MINUTE = 60000;

// Nothing while the caller waits on another, which holds back the idle limit, its warning and its
// alarm together.
std::optional<std::int64_t> idle_end(const Terminal& t) {
    if (!t.caller.idle_limit_seconds || t.limits.waiting_on_another) {
        return std::nullopt;
    }
    return t.limits.last_key_ms + std::int64_t{*t.caller.idle_limit_seconds} * 1000;
}

// The idle warning comes IDLE_WARNING_SECONDS before the idle limit, or at once after a key
// when the limit is shorter than that.
std::int64_t idle_warning_moment(const Terminal& t, std::int64_t end) {
    // With a 20 second limit and the last key at 50000, end is 70000 and 30 seconds earlier is
    // 40000, so the warning moment is 50000.
    return std::max(t.limits.last_key_ms, end - std::int64_t{IDLE_WARNING_SECONDS} * 1000);
}

// Warnings run down from 5, so once the one for 3 is given the 5 counts as given too, and 2 and 1
// remain.
bool time_warning_given(const Terminal& t, int minutes) {
    return t.limits.time_warned != 0 && minutes >= t.limits.time_warned;
}

// The moment the time warning due at `now` fell due: the latest of the warnings' moments that
// has come and is not behind, or the start of the limits when that came later (a caller who
// came with less time than that warning's); nothing when none is due.
std::optional<std::int64_t> time_warning_due_since(const Terminal& t, std::int64_t now) {
    if (!t.caller.time_deadline_ms) {
        return std::nullopt;
    }
    std::optional<std::int64_t> since;
    for (const int minutes : TIME_WARNING_MINUTES) {
        const std::int64_t moment = *t.caller.time_deadline_ms - minutes * MS_PER_MINUTE;
        if (!time_warning_given(t, minutes) && now >= moment) {
            since = since ? std::max(*since, moment) : moment;
        }
    }
    if (since) {
        since = std::max(*since, t.limits.started_ms);
    }
    return since;
}

}  // namespace

int minutes_to_tell(std::int64_t time_left_ms) {
    return static_cast<int>(std::max<std::int64_t>(1, time_left_ms / MS_PER_MINUTE));
}

std::string time_warning(int minutes) {
    return "You have " + std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes") +
           " left.";
}

void start_limits(Terminal& t, platform::Clock& clock) {
    t.limits.clock = &clock;
    t.limits.last_key_ms = steady_ms(clock);
    t.limits.started_ms = t.limits.last_key_ms;
    t.limits.time_warned = 0;
    t.limits.idle_warned = false;
}

bool keeps_limits(const Terminal& t) {
    return t.limits.clock != nullptr &&
           (t.caller.time_deadline_ms.has_value() || t.caller.idle_limit_seconds.has_value());
}

std::int64_t limits_now(const Terminal& t) {
    return keeps_limits(t) ? steady_ms(*t.limits.clock) : 0;
}

std::optional<Stop> limit_passed(const Terminal& t, std::int64_t now) {
    if (!keeps_limits(t)) {
        return std::nullopt;
    }
    if (t.caller.time_deadline_ms && now >= *t.caller.time_deadline_ms) {
        return Stop::time_up;
    }
    if (const auto end = idle_end(t); end && now >= *end) {
        return Stop::idle;
    }
    return std::nullopt;
}

bool give_due_warning(Terminal& t, std::int64_t now) {
    if (!keeps_limits(t)) {
        return false;
    }
    bool given = false;
    if (const std::optional<std::int64_t> since = time_warning_due_since(t, now)) {
        // A wait wakes a moment after the warning's moment: the time is told as it stood then,
        // unless the run was busy elsewhere for longer, when it is told as it stands now.
        const std::int64_t told_at = now - *since <= WARNING_LATENESS_MS ? *since : now;
        const int minutes = minutes_to_tell(*t.caller.time_deadline_ms - told_at);
        // Every warning for as many minutes or more is behind; the next one ahead comes at
        // least a minute after the moment told.
        t.limits.time_warned = minutes;
        show_notice(t, NOTICE_COLOUR, time_warning(minutes));
        given = true;
    }
    if (const auto end = idle_end(t);
        end && !t.limits.idle_warned && now >= idle_warning_moment(t, *end)) {
        t.limits.idle_warned = true;
        show_notice(t, NOTICE_COLOUR, IDLE_WARNING);
        given = true;
    }
    return given;
}

std::optional<std::int64_t> next_alarm(const Terminal& t, std::int64_t now) {
    if (!keeps_limits(t)) {
        return std::nullopt;
    }
    std::optional<std::int64_t> next;
    const auto consider = [&](std::int64_t moment) {
        // A moment equal to now is left out, as limit_passed and give_due_warning already count it
        // as come.
        if (moment > now && (!next || moment < *next)) {
            next = moment;
        }
    };
    if (const auto deadline = t.caller.time_deadline_ms) {
        consider(*deadline);
        for (const int minutes : TIME_WARNING_MINUTES) {
            if (!time_warning_given(t, minutes)) {
                consider(*deadline - minutes * MS_PER_MINUTE);
            }
        }
    }
    if (const auto end = idle_end(t)) {
        consider(*end);
        if (!t.limits.idle_warned) {
            consider(idle_warning_moment(t, *end));
        }
    }
    return next;
}

void note_key(Terminal& t, std::int64_t now) {
    t.limits.notice_answered = t.notice.has_value();
    take_notice_away(t);
    if (keeps_limits(t)) {
        t.limits.last_key_ms = now;
        t.limits.idle_warned = false;
    }
}

void wait_on_another(Terminal& t, bool waiting) {
    // Only the change from waiting to not waiting restarts the idle time; otherwise the whole wait
    // would count as idle.
    if (t.limits.waiting_on_another && !waiting) {
        t.limits.last_key_ms = limits_now(t);
        t.limits.idle_warned = false;
    }
    t.limits.waiting_on_another = waiting;
}

}  // namespace terminal

// The operator's log, in UTF-8: a line when a call starts, one per problem and one when the run
// ends, in the form
//   2026-12-20T15:30:01+0000 node=3 caller="Sam Spade" mode=remote start=call
//   2026-12-20T15:30:01+0000 node=3 caller="Sam Spade" mode=remote end=quit total=120 level=2
//   place=4
// (end=SIGTERM and the like for a run that a signal other than a hang-up ended).
// Nothing of it ever goes to the caller's line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace door {

// Where the lines go, and whether one of them did not get there whole.
struct RunLog {
    std::optional<std::string> path;  // nothing when the operator keeps no log
    bool failed = false;
    std::string problem;  // why the first line that failed did, when the machine said
};

// Appends one line, in one write, when there is a log; false when it did not get there whole,
// which marks the log failed.
bool write_log_line(RunLog& log, platform::Files& files, std::string_view line);

// What standard error is told once when lines did not reach the log (with its line end), with
// why the first of them did not; empty while every line got there.
std::string log_failure_notice(const RunLog& log);

// Who a line is about: the node and the caller's name when the run knows them, and the mode
// ("local" or "remote").
struct LogSubject {
    std::optional<int> node;
    std::optional<std::string> caller;
    std::string mode;
};

// How a run ended; `signalled` is a signal other than a hang-up, which the line names.
enum class LogEnd { normal, quit, hang_up, time, idle, refused, signalled };

// A signal's name as the log gives it: SIGTERM, SIGINT, SIGRTMIN+2...
std::string signal_name(int signal_number);
// The word of the line's end= field for an end that is no signal.
std::string_view end_name(LogEnd end);

// The calendar time in the log's form: local time with its offset from UTC.
std::string log_time(std::int64_t seconds);

// A code page 437 text in double quotes, as UTF-8: `"` and `\` escaped, bytes below 0x20 and
// 0x7F as \xHH, the letters and signs of bytes 0x80 to 0xFF as their UTF-8 characters, so that
// nothing of a name can act on the terminal that shows the log.
std::string log_quoted(std::string_view text);

// The match a run played against a caller on another node: their name and node, how it ended
// (a word: "finished", "quit", "hang-up", "time", "idle", "gone", "broken", "unanswered" or a
// signal's name) and who ended it: "opponent", "caller", or "-" for a game played out.
struct LogMatch {
    std::string opponent;
    int node = 0;
    std::string how;
    std::string ended_by;
};

// `signal_number` is the signal of a signalled end; a run that played a match against another
// node adds its fields: opponent="Bob" opponent_node=2 match_end=quit match_ended_by=opponent.
std::string run_end_line(std::string_view time, const LogSubject& subject, LogEnd end, int total,
                         int level, std::optional<int> place, int signal_number = 0,
                         const std::optional<LogMatch>& match = std::nullopt);
// The line of a call that starts.
std::string start_line(std::string_view time, const LogSubject& subject);
std::string problem_line(std::string_view time, const LogSubject& subject,
                         std::string_view problem);

}  // namespace door

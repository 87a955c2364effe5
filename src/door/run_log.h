// The operator's log: one line per run end and per problem with a file, in the form
//   2026-12-20T15:30:01+0000 node=3 caller="Sam Spade" mode=P1 end=quit total=120 level=2 place=4
// (end=SIGTERM and the like for a run that a signal other than a hang-up ended).
// Nothing of it ever goes to the caller's line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace program {

// Who a line is about: the node and the caller's name when the run knows them, and the mode
// ("local", or "P1" to "P4").
struct LogSubject {
    std::optional<int> node;
    std::optional<std::string> caller;
    std::string mode;
};

// How a run ended; `signalled` is a signal other than a hang-up, which the line names.
enum class LogEnd { normal, quit, hang_up, time, idle, refused, signalled };

// A signal's name as the log gives it: SIGTERM, SIGINT, SIGRTMIN+2...
std::string signal_name(int signal_number);

// The calendar time in the log's form: local time with its offset from UTC.
std::string log_time(std::int64_t seconds);

// A text in double quotes: `"` and `\` escaped, bytes below 0x20 and 0x7F as \xHH, code page
// 437 letters kept as they are.
std::string log_quoted(std::string_view text);

// `signal_number` is the signal of a signalled end.
std::string run_end_line(std::string_view time, const LogSubject& subject, LogEnd end, int total,
                         int level, std::optional<int> place, int signal_number = 0);
std::string problem_line(std::string_view time, const LogSubject& subject,
                         std::string_view problem);

}  // namespace program

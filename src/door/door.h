// The door's start: the operator's settings and the caller's drop file turned into the caller
// the run knows, or the refusal that ends the run before the terminal is touched.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "door/door_settings.h"
#include "door/run_log.h"
#include "platform/platform.h"
#include "terminal/caller.h"
#include "terminal/terminal.h"

namespace door {

// What the door command hands the program when it refuses a start itself: its one-line message,
// which the program then refuses the run with as it does its own refusals.
inline constexpr const char* DOOR_COMMAND_REFUSAL_VARIABLE = "TANGORYL_DOOR_REFUSAL";

struct Door {
    // The command line's mode; in remote mode its port names the caller's node when it is known.
    terminal::Mode mode;
    terminal::Caller caller;
    RunLog log;
    bool matches = false;
};

// A run refused before it starts: the one-line message for the operator (no line end), and
// whether the log got it.
struct DoorRefusal {
    std::string message;
    RunLog log;
    bool logged = false;
};

// Reads the door command's refusal, if it handed one on, else the settings and the drop file
// they name. The caller's time left is counted from now
// on `clock`. A refusal has been written to the log already when the log could be named: a bad
// setting other than the log's own leaves the log named.
std::variant<Door, DoorRefusal> open_door(const SettingLookup& lookup, terminal::Mode mode,
                                          platform::Files& files, platform::Clock& clock);

// Logs a run refused before it starts: its problem, then its end. True when both lines got there.
bool log_refusal(RunLog& log, platform::Files& files, platform::Clock& clock,
                 const LogSubject& subject, std::string_view message);

// The line that standard error gets for a refusal (with its line end): the message itself, or,
// where standard error is the caller's line, a plain line that tells the caller nothing of the
// machine and points to the log when the log has the message.
std::string refusal_for_error(std::string_view message, bool logged, bool error_is_callers_line);

// What standard error gets for a refusal, as refusal_for_error gives it; where standard error
// is the caller's line and the message did not reach the run's log, the machine's log gets the
// message, so that the operator still learns why.
std::string tell_refusal(std::string_view message, bool logged, bool error_is_callers_line,
                         platform::SystemLog& system_log);

// What standard error is told once after a run whose lines did not all reach the log
// (log_failure_notice); where standard error is the caller's line, the machine's log gets it
// and standard error nothing.
std::string tell_log_failure(const RunLog& log, bool error_is_callers_line,
                             platform::SystemLog& system_log);

// The port that names a node on the operator's status line: P1 to P4 for nodes 1 to 4, P4 for
// every other node.
std::int16_t port_of_node(int node);

inline constexpr const char* REFUSED_LOGGED_LINE =
    "This door is not set up right; the sysop's log says why.";
inline constexpr const char* REFUSED_LINE = "This door is not set up right.";

// The mode as the log names it: "local", or "remote" (the node tells which line).
std::string mode_name(terminal::Mode mode);

}  // namespace door

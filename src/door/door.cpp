/*
 * Turns the operator's settings and, when one is named, a drop file into a Door, or into a
 * DoorRefusal at the first step that fails. open_door runs the steps in order: a refusal handed on
 * by the door command, the settings, the drop file, then the merged caller. Each failing step
 * leaves through refused, which tries to log the message before handing it back together with the
 * log. The tell_ functions then choose between standard error and the machine's log, depending on
 * whether standard error is the caller's own line.
 */
#include "door/door.h"

#include "door/drop_file.h"
#include "door/run_log.h"
#include "platform/printable.h"

namespace door {
namespace {

// Longer paths are cut in messages; the log keeps them whole.
constexpr std::size_t SHOWN_PATH = 200;
// The door command's messages name a path or two of its own.
constexpr std::size_t SHOWN_COMMAND_REFUSAL = 600;
// The machine's log takes lines of about a kilobyte.
constexpr std::size_t SHOWN_IN_SYSTEM_LOG = 900;

// Gives only the reason; read_caller puts the path in front and the full stop behind. It is asked
// only about a status other than ok, so ok shares the general answer after the switch.
std::string_view path_problem(platform::PathStatus status) {
    switch (status) {
        case platform::PathStatus::ok:
            break;
        case platform::PathStatus::missing:
            return "there is no such file";
        case platform::PathStatus::unreadable:
            return "it cannot be read";
        case platform::PathStatus::not_regular:
            return "it is not a regular file";
        case platform::PathStatus::too_large:
            return "it is larger than any drop file";
    }
    return "it cannot be read";
}

// The drop file's caller, or why it cannot be used.
std::variant<DropCaller, std::string> read_caller(const DropFileSetting& setting,
                                                  platform::Files& files) {
    // Only the messages use this cut, printable form; the file is opened by the path as it was
    // set.
    const std::string shown = platform::printable(setting.path, SHOWN_PATH);
    std::string bytes;
    const platform::PathStatus status = files.read_path(setting.path, bytes, DROP_FILE_LIMIT);
    if (status != platform::PathStatus::ok) {
        return "drop file " + shown + ": " + std::string(path_problem(status)) + ".";
    }
    DropReading reading = read_drop_file(setting.format, bytes);
    if (const auto* refusal = std::get_if<DropRefusal>(&reading)) {
        return "drop file " + refusal_message(*refusal, shown) + ".";
    }
    return std::get<DropCaller>(std::move(reading));
}

// Takes the log by value because log_refusal needs one it can change; the same log then travels in
// the refusal, so its state after the writes is what the receiver sees. The message is logged
// first and moved afterwards.
DoorRefusal refused(std::string message, RunLog log, const LogSubject& subject,
                    platform::Files& files, platform::Clock& clock) {
    const bool logged = log_refusal(log, files, clock, subject, message);
    return DoorRefusal{std::move(message), std::move(log), logged};
}

}  // namespace

std::string mode_name(terminal::Mode mode) {
    return mode.remote() ? "remote" : "local";
}

bool log_refusal(RunLog& log, platform::Files& files, platform::Clock& clock,
                 const LogSubject& subject, std::string_view message) {
    if (!log.path) {
        return false;
    }
    // One reading of the clock serves both lines, so the problem and the run's end carry the same
    // time.
    const std::string time = log_time(clock.now_seconds());
    const bool problem = write_log_line(log, files, problem_line(time, subject, message));
    // Written even when the problem line failed: both results are taken before they are combined,
    // so && cannot skip this write.
    const bool end = write_log_line(
        log, files, run_end_line(time, subject, LogEnd::refused, 0, 1, std::nullopt));
    return problem && end;
}

std::string refusal_for_error(std::string_view message, bool logged, bool error_is_callers_line) {
    std::string line(error_is_callers_line ? (logged ? REFUSED_LOGGED_LINE : REFUSED_LINE)
                                           : message);
    line += '\n';
    return line;
}

std::string tell_refusal(std::string_view message, bool logged, bool error_is_callers_line,
                         platform::SystemLog& system_log) {
    if (error_is_callers_line && !logged) {
        system_log.note(platform::printable(message, SHOWN_IN_SYSTEM_LOG));
    }
    return refusal_for_error(message, logged, error_is_callers_line);
}

std::string tell_log_failure(const RunLog& log, bool error_is_callers_line,
                             platform::SystemLog& system_log) {
    std::string notice = log_failure_notice(log);
    if (!error_is_callers_line || notice.empty()) {
        return notice;
    }
    // The early return has ruled out an empty notice, which pop_back must not be given.
    notice.pop_back();
    system_log.note(notice);
    return {};
}

std::int16_t port_of_node(int node) {
    // The range is tested before the cast, so no node number is ever narrowed: 3 gives 3, while 0,
    // 5 and 70000 give 4.
    return static_cast<std::int16_t>(node >= 1 && node <= 4 ? node : 4);
}

std::variant<Door, DoorRefusal> open_door(const SettingLookup& lookup, terminal::Mode mode,
                                          platform::Files& files, platform::Clock& clock) {
    // Checked before the settings are parsed, so this refusal wins even when a setting is bad too.
    // The log's path and the node are therefore looked up one by one here.
    if (const std::optional<std::string> refusal =
            given_setting(lookup, DOOR_COMMAND_REFUSAL_VARIABLE)) {
        return refused(platform::printable(*refusal, SHOWN_COMMAND_REFUSAL),
                       RunLog{given_setting(lookup, LOG_VARIABLE), false, {}},
                       LogSubject{node_setting(lookup), std::nullopt, mode_name(mode)}, files,
                       clock);
    }
    std::variant<DoorSettings, std::string> parsed = parse_door_settings(lookup, mode.remote());
    if (auto* message = std::get_if<std::string>(&parsed)) {
        // The log takes any path, so it is known whichever other setting is bad; so is the
        // node unless it is the bad one.
        RunLog log{given_setting(lookup, LOG_VARIABLE), false, {}};
        return refused(std::move(*message), std::move(log),
                       LogSubject{node_setting(lookup), std::nullopt, mode_name(mode)}, files,
                       clock);
    }
    const DoorSettings& settings = std::get<DoorSettings>(parsed);
    // Stays empty when no drop file is set, and door_caller then works from the settings alone.
    std::optional<DropCaller> drop;
    if (settings.drop_file) {
        std::variant<DropCaller, std::string> read = read_caller(*settings.drop_file, files);
        if (auto* message = std::get_if<std::string>(&read)) {
            return refused(std::move(*message), RunLog{settings.log_path, false, {}},
                           LogSubject{settings.node, std::nullopt, mode_name(mode)}, files, clock);
        }
        drop = std::get<DropCaller>(std::move(read));
    }
    const DoorCaller known = door_caller(settings, drop);
    Door door;
    door.mode = mode;
    // For node 7 the port becomes 4 while caller.node keeps 7. In local mode, or with no known
    // node, the port stays as the command line gave it.
    if (mode.remote() && known.node) {
        door.mode.com_port = port_of_node(*known.node);
    }
    door.caller.alias = known.name;
    door.caller.node = known.node;
    // Tests whether a time is known, not its size: 0 seconds left is still passed on as a limit.
    if (known.seconds_left) {
        terminal::give_time_left(door.caller, clock, *known.seconds_left);
    }
    // Zero or less leaves the idle limit that a new Caller starts with.
    if (settings.idle_limit_seconds > 0) {
        door.caller.idle_limit_seconds = settings.idle_limit_seconds;
    }
    door.log.path = settings.log_path;
    door.matches = settings.matches;
    return door;
}

}  // namespace door

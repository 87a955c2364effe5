#include "door/door.h"

#include "door/drop_file.h"
#include "door/run_log.h"
#include "platform/printable.h"

namespace program {
namespace {

// Longer paths are cut in messages; the log keeps them whole.
constexpr std::size_t SHOWN_PATH = 200;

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

void log_refusal(const DoorSettings& settings, terminal::Mode mode, platform::Files& files,
                 platform::Clock& clock, const std::string& message) {
    if (!settings.log_path) {
        return;
    }
    const std::string time = log_time(clock.now_seconds());
    const LogSubject subject{settings.node, std::nullopt, mode_name(mode)};
    files.append_line(*settings.log_path, problem_line(time, subject, message));
    files.append_line(*settings.log_path,
                      run_end_line(time, subject, LogEnd::refused, 0, 1, std::nullopt));
}

}  // namespace

std::string mode_name(terminal::Mode mode) {
    if (!mode.remote()) {
        return "local";
    }
    std::string name = "P";
    name += std::to_string(mode.com_port);
    return name;
}

std::variant<Door, DoorRefusal> open_door(const SettingLookup& lookup, terminal::Mode mode,
                                          platform::Files& files, platform::Clock& clock) {
    std::variant<DoorSettings, std::string> parsed = parse_door_settings(lookup, mode.remote());
    if (const auto* message = std::get_if<std::string>(&parsed)) {
        return DoorRefusal{*message};
    }
    const DoorSettings& settings = std::get<DoorSettings>(parsed);
    std::optional<DropCaller> drop;
    if (settings.drop_file) {
        std::variant<DropCaller, std::string> read = read_caller(*settings.drop_file, files);
        if (const auto* message = std::get_if<std::string>(&read)) {
            log_refusal(settings, mode, files, clock, *message);
            return DoorRefusal{*message};
        }
        drop = std::get<DropCaller>(std::move(read));
    }
    const DoorCaller known = door_caller(settings, drop);
    Door door;
    door.caller.alias = known.name;
    door.caller.node = known.node;
    if (known.seconds_left) {
        terminal::give_time_left(door.caller, clock, *known.seconds_left);
    }
    if (settings.idle_limit_seconds > 0) {
        door.caller.idle_limit_seconds = settings.idle_limit_seconds;
    }
    door.log_path = settings.log_path;
    door.matches = settings.matches;
    return door;
}

}  // namespace program

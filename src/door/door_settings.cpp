/*
 * Turns settings given as text into a DoorSettings value, or into a message for the first bad one,
 * and then merges those settings with what a drop file told of the caller. Each value passes
 * through given_setting, so that empty text counts as absent; numbers then go through
 * setting_number and in_range. A value that fails ends the parsing at once and is quoted back by
 * problem. door_caller works on the finished settings and needs no lookup.
 */
#include "door/door_settings.h"

#include <algorithm>
#include <cstdint>

#include "platform/printable.h"

namespace door {
namespace {

// A number of a setting: decimal digits only. Huge ones stop growing past every limit.
std::optional<int> setting_number(std::string_view value) {
    constexpr std::int64_t BEYOND_EVERY_LIMIT = std::int64_t{1} << 31;
    // all_of holds for an empty range, so without the first test empty text would read as 0. Signs
    // and blanks fail too: "+5" is no number.
    if (value.empty() ||
        !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::int64_t number = 0;
    for (const char c : value) {
        // Capping at each digit keeps the sum within 64 bits however long the text is: at most
        // 2^31 * 10 + 9 before the cut.
        number = std::min(number * 10 + (c - '0'), BEYOND_EVERY_LIMIT);
    }
    return number < BEYOND_EVERY_LIMIT ? std::optional<int>(static_cast<int>(number))
                                       : std::nullopt;
}

// "NAME must be ... (it is "value")." The value is shown as printable ASCII, so that a stray
// control byte cannot upset the operator's terminal, and cut short.
std::string problem(const char* variable, std::string_view must_be, std::string_view value) {
    std::string message(variable);
    message += " must be ";
    message += must_be;
    message += " (it is \"" + platform::printable(value, 60) + "\").";
    return message;
}

// A missing number is outside every range, so a true result also means that the number may be
// dereferenced.
bool in_range(std::optional<int> number, int low, int high) {
    return number && *number >= low && *number <= high;
}

}  // namespace

std::optional<std::string> given_setting(const SettingLookup& lookup, const char* variable) {
    std::optional<std::string> value = lookup(variable);
    if (value && value->empty()) {
        return std::nullopt;
    }
    return value;
}

// A bad value such as "70000" gives nothing here, where parse_door_settings gives a message.
std::optional<int> node_setting(const SettingLookup& lookup) {
    const auto value = given_setting(lookup, NODE_VARIABLE);
    const std::optional<int> node = value ? setting_number(*value) : std::nullopt;
    return in_range(node, 0, MOST_NODE) ? node : std::nullopt;
}

std::variant<DoorSettings, std::string> parse_door_settings(const SettingLookup& lookup,
                                                            bool remote_mode) {
    DoorSettings settings;
    if (const auto path = given_setting(lookup, DROP_FILE_VARIABLE)) {
        const std::optional<DropFormat> format = drop_format_of(*path);
        if (!format) {
            return problem(DROP_FILE_VARIABLE,
                           "the path of a DOOR32.SYS, DOOR.SYS, DORINFOx.DEF or CHAIN.TXT file",
                           *path);
        }
        settings.drop_file = DropFileSetting{*path, *format};
    }
    if (const auto value = given_setting(lookup, NODE_VARIABLE)) {
        const std::optional<int> node = setting_number(*value);
        if (!in_range(node, 0, MOST_NODE)) {
            return problem(NODE_VARIABLE, "a node number from 0 to 65535", *value);
        }
        settings.node = node;
    }
    if (const auto value = given_setting(lookup, TIME_LIMIT_VARIABLE)) {
        const std::optional<int> minutes = setting_number(*value);
        if (!in_range(minutes, 1, MOST_TIME_LIMIT_MINUTES)) {
            return problem(TIME_LIMIT_VARIABLE, "a number of minutes from 1 to 1440", *value);
        }
        settings.time_limit_minutes = minutes;
    }
    // The default goes in first, so that a given 0 can still switch the limit off in remote mode.
    settings.idle_limit_seconds = remote_mode ? REMOTE_IDLE_LIMIT_SECONDS : 0;
    if (const auto value = given_setting(lookup, IDLE_LIMIT_VARIABLE)) {
        const std::optional<int> seconds = setting_number(*value);
        // An empty optional differs from 0, so text that is no number goes on to in_range and is
        // refused. Only a real 0 skips the range; 30 is refused.
        if (seconds != 0 && !in_range(seconds, LEAST_IDLE_LIMIT_SECONDS, MOST_IDLE_LIMIT_SECONDS)) {
            return problem(IDLE_LIMIT_VARIABLE, "0 (off) or a number of seconds from 60 to 86400",
                           *value);
        }
        settings.idle_limit_seconds = *seconds;
    }
    settings.log_path = given_setting(lookup, LOG_VARIABLE);
    if (const auto value = given_setting(lookup, MATCHES_VARIABLE)) {
        if (*value != "on" && *value != "off") {
            return problem(MATCHES_VARIABLE, "on or off", *value);
        }
        settings.matches = *value == "on";
    }
    return settings;
}

DoorCaller door_caller(const DoorSettings& settings, const std::optional<DropCaller>& drop) {
    DoorCaller caller;
    if (drop) {
        caller.name = drop->name;
        caller.node = drop->node;
        caller.seconds_left = drop->seconds_left;
    }
    if (settings.node) {
        caller.node = settings.node;
    }
    // The limit can only shorten the time: with 30 minutes (1800 seconds), a drop file's 5400
    // becomes 1800, its 600 stays, and no figure at all gives 1800.
    if (settings.time_limit_minutes) {
        const int limit = *settings.time_limit_minutes * 60;
        caller.seconds_left = std::min(caller.seconds_left.value_or(limit), limit);
    }
    if (caller.seconds_left) {
        caller.seconds_left = std::clamp(*caller.seconds_left, 0, MOST_SECONDS_LEFT);
    }
    return caller;
}

game::PlayerName caller_player_name(std::string_view name) {
    std::string_view cut = name.substr(0, game::PlayerName::MAX_LENGTH);
    // The cut may fall just after a first name: "Christophe Lee" leaves "Christophe " and so
    // "Christophe". A name of blanks alone ends up empty.
    while (!cut.empty() && (cut.back() == ' ' || cut.back() == '\xFF')) {
        cut.remove_suffix(1);
    }
    return game::PlayerName(cut);
}

}  // namespace door

// The door settings an operator gives in the environment, checked as values, and what a run
// knows of its caller once its drop file has been read.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "door/drop_file.h"
#include "game/settings.h"

namespace door {

inline constexpr const char* DROP_FILE_VARIABLE = "TANGORYL_DROP_FILE";
inline constexpr const char* NODE_VARIABLE = "TANGORYL_NODE";
inline constexpr const char* TIME_LIMIT_VARIABLE = "TANGORYL_TIME_LIMIT";
inline constexpr const char* IDLE_LIMIT_VARIABLE = "TANGORYL_IDLE_LIMIT";
inline constexpr const char* LOG_VARIABLE = "TANGORYL_LOG";
inline constexpr const char* MATCHES_VARIABLE = "TANGORYL_MATCHES";

inline constexpr int MOST_NODE = 65535;
inline constexpr int MOST_TIME_LIMIT_MINUTES = 24 * 60;
inline constexpr int LEAST_IDLE_LIMIT_SECONDS = 60;
inline constexpr int MOST_IDLE_LIMIT_SECONDS = 24 * 60 * 60;
// The idle limit of remote mode when the operator sets none; local mode has none.
inline constexpr int REMOTE_IDLE_LIMIT_SECONDS = 300;

struct DropFileSetting {
    std::string path;
    DropFormat format;  // as the file's name tells it

    friend bool operator==(const DropFileSetting&, const DropFileSetting&) = default;
};

struct DoorSettings {
    std::optional<DropFileSetting> drop_file;
    std::optional<int> node;                // 0 to MOST_NODE
    std::optional<int> time_limit_minutes;  // 1 to MOST_TIME_LIMIT_MINUTES
    int idle_limit_seconds = 0;             // 0 (off), or 60 to MOST_IDLE_LIMIT_SECONDS
    std::optional<std::string> log_path;
    // Whether callers on two nodes of the machine may play each other.
    bool matches = false;

    friend bool operator==(const DoorSettings&, const DoorSettings&) = default;
};

// An environment variable's value by its name; nothing when it is unset.
using SettingLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The value of a variable that is set and not empty.
std::optional<std::string> given_setting(const SettingLookup& lookup, const char* variable);
// The node setting when it is given and good.
std::optional<int> node_setting(const SettingLookup& lookup);

// The door settings from their variables, where unset and empty are alike not given; or the
// one-line message (without its line end) for the first bad value, in the order of the
// variables above.
std::variant<DoorSettings, std::string> parse_door_settings(const SettingLookup& lookup,
                                                            bool remote_mode);

// What a run knows of its caller.
struct DoorCaller {
    std::optional<std::string> name;  // from the drop file, at full length
    std::optional<int> node;          // the setting's, else the drop file's
    // The smaller of the drop file's figure and the time limit, at most MOST_SECONDS_LEFT;
    // nothing when neither gives one.
    std::optional<int> seconds_left;

    friend bool operator==(const DoorCaller&, const DoorCaller&) = default;
};

DoorCaller door_caller(const DoorSettings& settings, const std::optional<DropCaller>& drop);

// A caller's name as a player's name: its first 11 characters, without the blanks that the cut
// leaves at the end.
game::PlayerName caller_player_name(std::string_view name);

}  // namespace door

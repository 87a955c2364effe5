// The door's start: the operator's settings and the caller's drop file turned into the caller
// the run knows, or the refusal that ends the run before the terminal is touched.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "door/door_settings.h"
#include "platform/platform.h"
#include "terminal/caller.h"
#include "terminal/terminal.h"

namespace program {

struct Door {
    terminal::Caller caller;
    std::optional<std::string> log_path;
    bool matches = false;
};

// A run refused before it starts: the one-line message for standard error (no line end).
struct DoorRefusal {
    std::string message;
};

// Reads the settings and the drop file they name. The caller's time left is counted from now
// on `clock`. A refusal has been written to the log already when the log could be named.
std::variant<Door, DoorRefusal> open_door(const SettingLookup& lookup, terminal::Mode mode,
                                          platform::Files& files, platform::Clock& clock);

// The mode as the log names it: "local", or the port, "P1" to "P4".
std::string mode_name(terminal::Mode mode);

}  // namespace program

// tangoryl-watch, the operator's view of a node: its command line, and the watch that shows the
// node's screen live and sends the lines the operator types to the caller's chat.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/platform.h"

namespace commands {

inline constexpr std::string_view WATCH_USAGE = "Usage: tangoryl-watch [-d FOLDER] NODE";

struct WatchCommand {
    int node = 0;
    // The meeting place's folder (-d); the default folder when none is named.
    std::optional<std::string> folder;
    bool help = false;     // --help: the usage on standard output
    bool version = false;  // --version: the name and version on standard output

    friend bool operator==(const WatchCommand&, const WatchCommand&) = default;
};

// The command, or the one-line message (without its line end) for a bad command line.
std::variant<WatchCommand, std::string> parse_watch_command(int argc, const char* const argv[]);
// What --version prints, with its line end.
std::string watch_version_line();

// The operator's keys on the watcher's row 25.
inline constexpr platform::Key WATCH_KEY_DETACH = platform::character_key(29);  // Ctrl-]
// The line the operator types, from column 3 of row 25, and where its cursor stands after it.
inline constexpr int OPERATOR_TEXT_COLUMN = 3;
inline constexpr std::string_view OPERATOR_HINT =
    "Type a line for the caller's chat; Enter sends it, Ctrl-] detaches.";

enum class WatchEnd {
    detached,     // the operator detached, or the operator's input ended
    run_ended,    // the run closed the link after showing its screen, and listens no more
    dropped,      // the run closed the link after showing its screen, and listens still: the
                  // watch fell behind the game and was let go
    turned_away,  // the run closed the link before showing anything
    signalled,    // a signal asked the watch to end (Console::ending_signal)
};

// Shows the node's screen as its model of what comes over the link leaves it (never a byte of
// the link itself) on the operator's screen, the operator's line on row 25 over
// whatever the run writes there, and sends each line the operator enters; until the operator
// detaches or the link closes. Keys and screen are in code page 437; everything written goes to
// the screen in one write before every wait for a key or the link. The screen is left in light
// grey on black with the cursor at the start of an empty row 25.
// `node_listens` tells, once the link has closed, whether the run still listens for watchers.
WatchEnd watch_node(platform::Link& link, platform::Console& keys, platform::Output& screen,
                    const std::function<bool()>& node_listens);

// The last line of a watch (with its line end) and where it goes: "Detached from node N." or
// that the game has ended, on standard output with status 0; that the node took no watcher, on
// standard error with status 1; that the node let the watch go for falling behind, on standard
// error with status WATCH_DROPPED_STATUS; after a signal no line, and status 1 (main then ends the
// process by a signal other than a hang-up itself).
inline constexpr int WATCH_DROPPED_STATUS = 3;
struct WatchExit {
    std::string line;
    bool on_error_output = false;
    int status = 0;
};
WatchExit exit_of(WatchEnd end, int node);
// The refusal when no run listens for watchers of the node.
std::string no_game_on(int node);

}  // namespace commands

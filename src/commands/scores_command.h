// tangoryl-scores, the Hall of Fame outside the game: its command line, and a score file
// printed as a bulletin or reset to the default table under the game's lock.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "hall_of_fame/bulletin.h"
#include "platform/platform.h"

namespace commands {

inline constexpr std::string_view SCORES_USAGE =
    "Usage: tangoryl-scores [--format plain|ansi|utf-8] [--reset|--remove PLACE] [FILE]";

struct ScoresCommand {
    hall_of_fame::BulletinFormat format = hall_of_fame::BulletinFormat::plain;
    bool reset = false;
    bool help = false;  // --help: the usage on standard output
    std::string file = "SCORES.DAT";
    bool version = false;  // --version: the name and version on standard output
    // --remove PLACE: the place (1 to 10) whose entry is taken out of the table.
    std::optional<int> remove;

    friend bool operator==(const ScoresCommand&, const ScoresCommand&) = default;
};

// The command, or the one-line message (without its line end) for a bad command line: a bad
// format named, else the usage.
std::variant<ScoresCommand, std::string> parse_scores_command(int argc, const char* const argv[]);

// The folder of a path and the file's name in it ("." for a bare name).
std::pair<std::string, std::string> folder_and_name(const std::string& path);

struct CommandResult {
    int status = 0;
    std::string out;  // for standard output
    std::string err;  // for standard error: one line, or nothing
};

// Carries out the command on the file `name` of `files`, which the messages call command.file.
// The file is only read, under the game's lock; a missing one prints the default table and is
// not made. --reset replaces it with the default table under the lock and prints nothing.
// --remove takes one entry out under the lock, the entries below it moving up a place and a
// default entry coming in at place 10, and says on standard output which entry it removed; a
// place that holds no entry (or a missing file) is refused and nothing is written.
CommandResult run_scores_command(const ScoresCommand& command, platform::Files& files,
                                 const std::string& name);

}  // namespace commands

// Wires the real folders into tangoryl-league, a board's league outside the game: keys, the
// roster, packets out and in, the table and the status.
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <exception>
#include <string>
#include <variant>

#include "commands/league_command.h"
#include "league/league_board.h"
#include "league/replay.h"
#include "platform/fd_write.h"
#include "platform/linux_folders.h"

namespace {

// An unset variable and an empty one both come back as an empty string.
std::string setting(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// Falls back to "." when getcwd fails, as it does for a path too long for the buffer.
std::string working_folder() {
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string(".");
}

// Every record is played again with the rules and the computer player of this build.
league::ReplayedTotal replay_record(std::uint32_t seed, std::span<const league::Answer> answers) {
    const league::Replayed replayed = league::replay(seed, answers);
    return {replayed.valid, replayed.total, replayed.level};
}

// Parses, settles the folder, runs the command, then writes what it produced. Refused arguments,
// no folder to use or a failed write to standard output give 1; otherwise the status is the
// command's own.
int run(int argc, const char* const* argv) {
    const auto parsed = commands::parse_league_command(argc, argv);
    if (const auto* problem = std::get_if<std::string>(&parsed)) {
        (void)platform::write_all(STDERR_FILENO, *problem + "\n");
        return 1;
    }
    const commands::LeagueCommand& command = std::get<commands::LeagueCommand>(parsed);
    std::string folder = command.league;
    // A folder named in the command wins; the environment is read only when the command gave none.
    if (folder.empty()) {
        std::string problem;
        const std::string game_folder = setting("TANGORYL_GAME_DIR");
        const auto chosen =
            league::league_folder(setting("TANGORYL_LEAGUE_DIR"), game_folder, problem);
        if (!chosen) {
            (void)platform::write_all(STDERR_FILENO, "tangoryl-league: " + problem + "\n");
            return 1;
        }
        folder = *chosen;
    }
    platform::LinuxFolders folders;
    // The clock is read once here, so the command is handed one fixed moment.
    commands::LeagueMachine machine{folders, static_cast<std::int64_t>(std::time(nullptr)),
                                    working_folder(), replay_record};
    const commands::LeagueResult result = commands::run_league_command(command, folder, machine);
    // A failure here overrides result.status, since a caller whose output was cut short must not
    // see success.
    if (!platform::write_all(STDOUT_FILENO, result.out)) {
        (void)platform::write_all(STDERR_FILENO, "tangoryl-league: cannot write the output\n");
        return 1;
    }
    (void)platform::write_all(STDERR_FILENO, result.err);
    return result.status;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        // An exception that leaves run, such as std::bad_alloc, is reported and falls through to
        // status 1 instead of reaching std::terminate.
        return run(argc, argv);
    } catch (const std::exception& e) {
        (void)platform::write_all(STDERR_FILENO, "tangoryl-league: ");
        (void)platform::write_all(STDERR_FILENO, e.what());
        (void)platform::write_all(STDERR_FILENO, "\n");
    }
    return 1;
}

// Wires the real files into tangoryl-scores, which prints a Hall of Fame, resets it or removes
// one entry.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <string>
#include <variant>

#include "commands/scores_command.h"
#include "platform/fd_write.h"
#include "platform/linux_files.h"

namespace {

// A file that is missing stands for the default table, but a folder that is missing is a
// mistake in the path.
bool folder_missing(const std::string& folder) {
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0) {
        // Only these two errors mean that the path leads nowhere. Another failure, such as a
        // forbidden parent folder, returns false and leaves the command itself to meet it.
        return errno == ENOENT || errno == ENOTDIR;
    }
    // A plain file in the folder's place counts as missing too.
    return !S_ISDIR(st.st_mode);
}

int run(int argc, const char* const* argv) {
    const auto parsed = commands::parse_scores_command(argc, argv);
    if (const auto* problem = std::get_if<std::string>(&parsed)) {
        (void)platform::write_all(STDERR_FILENO, *problem + "\n");
        return 1;
    }
    const commands::ScoresCommand& command = std::get<commands::ScoresCommand>(parsed);
    const auto [folder, name] = commands::folder_and_name(command.file);
    if (!command.help && !command.version && folder_missing(folder)) {
        const std::string verb = command.reset || command.remove ? "write " : "read ";
        (void)platform::write_all(STDERR_FILENO, "tangoryl-scores: cannot " + verb + command.file +
                                                     " (no folder " + folder + ")\n");
        return 1;
    }
    platform::LinuxFiles files(folder);
    const commands::CommandResult result = commands::run_scores_command(command, files, name);
    if (!platform::write_all(STDOUT_FILENO, result.out)) {
        (void)platform::write_all(STDERR_FILENO, "tangoryl-scores: cannot write the output\n");
        return 1;
    }
    (void)platform::write_all(STDERR_FILENO, result.err);
    return result.status;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        (void)platform::write_all(STDERR_FILENO, "tangoryl-scores: ");
        (void)platform::write_all(STDERR_FILENO, e.what());
        (void)platform::write_all(STDERR_FILENO, "\n");
    }
    // Reached only after a caught exception, which thus ends with the same status as a bad command
    // line.
    return 1;
}

// Wires the real machine into tangoryl-watch: the meeting place, the operator's terminal taken
// raw and put back on every way out (a signal's included: it ends the watch, which returns
// here), and the character set that terminal takes.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "commands/watch_command.h"
#include "nodes/watchers.h"
#include "platform/fd_write.h"
#include "platform/linux_console.h"
#include "platform/linux_meeting.h"
#include "platform/linux_output.h"
#include "platform/linux_session.h"

namespace {

constexpr std::string_view PREFIX = "tangoryl-watch: ";

std::optional<std::string> environment(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

int refuse(std::string message) {
    while (!message.empty() && message.back() == '\n') {
        message.pop_back();
    }
    (void)platform::write_all(STDERR_FILENO, std::string(PREFIX) + message + "\n");
    return 1;
}

int run(int argc, const char* const* argv) {
    const auto parsed = commands::parse_watch_command(argc, argv);
    if (const auto* problem = std::get_if<std::string>(&parsed)) {
        (void)platform::write_all(STDERR_FILENO, *problem + "\n");
        return 1;
    }
    const commands::WatchCommand& command = std::get<commands::WatchCommand>(parsed);
    if (command.help) {
        (void)platform::write_all(STDOUT_FILENO, std::string(commands::WATCH_USAGE) + "\n");
        return 0;
    }
    if (command.version) {
        (void)platform::write_all(STDOUT_FILENO, commands::watch_version_line());
        return 0;
    }
    const char* charset_value = std::getenv(platform::CHARSET_VARIABLE);
    const platform::CharsetSetting charset = platform::parse_charset_setting(charset_value);
    if (charset == platform::CharsetSetting::invalid) {
        return refuse(platform::charset_setting_problem(charset_value));
    }
    if (const auto problem = platform::terminal_size_problem(STDOUT_FILENO, true)) {
        return refuse(*problem);
    }
    const std::string folder = command.folder.value_or(
        platform::default_meeting_folder(environment, platform::current_folder()));
    if (struct stat st{};
        folder.starts_with('/') && ::lstat(folder.c_str(), &st) != 0 && errno == ENOENT) {
        // No run has made it: none is running.
        (void)platform::write_all(STDERR_FILENO, commands::no_game_on(command.node));
        return 1;
    }
    // Root stays root: it watches the runs of the folder's owner only when no one else can have
    // made the folder, and takes links only from that user's processes.
    const platform::MeetingPlaceOpened opened = platform::open_meeting_place(
        folder, ::geteuid() == 0 ? platform::MeetingOpener::root_watcher
                                 : platform::MeetingOpener::watcher);
    if (!opened.place) {
        return refuse(opened.problem);
    }
    const std::unique_ptr<platform::Link> link =
        opened.place->connect(nodes::watch_name(command.node));
    if (!link) {
        (void)platform::write_all(STDERR_FILENO, commands::no_game_on(command.node));
        return 1;
    }
    // The operator's terminal, as the game's own in local mode: the locale decides unless the
    // setting does.
    const bool locale_utf8 = platform::locale_is_utf8();
    platform::take_terminal(STDIN_FILENO);
    platform::LinuxOutput screen(STDOUT_FILENO);
    screen.set_utf8(platform::line_is_utf8(charset, true, isatty(STDOUT_FILENO) != 0, locale_utf8));
    platform::LinuxConsole keys(STDIN_FILENO);
    keys.set_utf8(platform::line_is_utf8(charset, true, isatty(STDIN_FILENO) != 0, locale_utf8));
    const std::string name = nodes::watch_name(command.node);
    const commands::WatchEnd end = commands::watch_node(
        *link, keys, screen, [&] { return opened.place->connect(name) != nullptr; });
    platform::restore_terminal();
    const commands::WatchExit ending = commands::exit_of(end, command.node);
    if (!ending.line.empty()) {
        (void)platform::write_all(ending.on_error_output ? STDERR_FILENO : STDOUT_FILENO,
                                  ending.line);
    }
    return ending.status;
}

}  // namespace

int main(int argc, char** argv) {
    int status = 1;
    try {
        status = run(argc, argv);
    } catch (const std::exception& e) {
        platform::restore_terminal();
        status = refuse(e.what());
    }
    // A signal that ended the watch ends the process now, its terminal back and its link closed.
    platform::end_by_recorded_signal();
    return status;
}

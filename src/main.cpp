// Wires the real machine into the program, starts a run and ends the process with its exit
// status, or by the signal that ended the run; the terminal is put back as the machine goes out
// of scope.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <variant>

#include "door/door.h"
#include "platform/fd_write.h"
#include "platform/linux_folders.h"
#include "platform/linux_meeting.h"
#include "platform/linux_output.h"
#include "platform/linux_platform.h"
#include "run/league_run.h"
#include "run/program.h"
#include "run/start.h"
#include "terminal/terminal.h"

namespace {

std::optional<std::string> environment(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

// Tells the operator on standard error why the run is refused, or, when standard error is the
// caller's line, tells the caller only that the door is not set up right.
int refuse(const std::string& message, bool logged, bool error_is_line) {
    platform::LinuxSystemLog system_log;
    (void)platform::write_all(STDERR_FILENO,
                              door::tell_refusal(message, logged, error_is_line, system_log));
    return 1;
}

// What standard error is told once, after the run, when lines did not reach the log.
std::string log_notice(const door::RunLog& log, bool error_is_line) {
    platform::LinuxSystemLog system_log;
    return door::tell_log_failure(log, error_is_line, system_log);
}

// The whole run, every end of it included: what it made (the terminal's hold, the sockets of the
// meeting place, the match) is undone as it returns. `notice` gets what standard error is to be
// told once the terminal is put back.
int serve(int argc, char** argv, std::string& notice) {
    platform::LinuxPlatform machine;
    // The documents of an installed program stand in its data folder; a copy in the current
    // directory comes first. SCORES.DAT is only ever the current directory's.
    machine.files().set_document_folders({".", TANGORYL_DATA_DIR});
    const std::optional<terminal::Mode> mode = run::parse_command_line(argc, argv);
    if (!mode) {
        run::Program run(machine.platform(), terminal::Mode{});
        return run::usage_error(run.term);
    }
    // What a remote run writes on standard error reaches the caller when the BBS gave it the
    // line; at home it is the operator's own terminal.
    const bool error_is_line =
        mode->remote() && platform::is_the_line(STDERR_FILENO, STDIN_FILENO, STDOUT_FILENO);
    // The door's settings and drop file, before the terminal is touched.
    std::variant<door::Door, door::DoorRefusal> door =
        door::open_door(environment, *mode, machine.platform().files, machine.platform().clock);
    if (const auto* refusal = std::get_if<door::DoorRefusal>(&door)) {
        notice = log_notice(refusal->log, error_is_line);
        return refuse(refusal->message, refusal->logged, error_is_line);
    }
    door::Door& known = std::get<door::Door>(door);
    run::Program run(machine.platform(), known.mode, std::move(known.caller));
    run.log = std::move(known.log);
    run::log_run_start(run);
    platform::LinuxFolders folders;
    run::log_if_any(run,
                    run::find_league(run, folders, environment("TANGORYL_LEAGUE_DIR").value_or(""),
                                     environment("TANGORYL_GAME_DIR").value_or("")));
    const std::unique_ptr<platform::MeetingPlace> meeting_place =
        run::meet_other_runs(run, known.matches, [] {
            return platform::open_meeting_place(
                platform::default_meeting_folder(environment, platform::current_folder()));
        });
    if (const std::optional<std::string> problem = machine.start(!mode->remote())) {
        const bool logged = run::log_refused_start(run, *problem);
        notice = log_notice(run.log, error_is_line);
        return refuse(*problem, logged, error_is_line);
    }
    machine.set_local_sink([&run](std::string_view bytes) { terminal::send_raw(run.term, bytes); });
    const int status = run::run(run);
    notice = log_notice(run.log, error_is_line);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    std::string notice;
    int status = 1;
    try {
        status = serve(argc, argv, notice);
    } catch (...) {
        // Out of memory, say: the run has unwound (the terminal put back, its sockets closed),
        // and ends as a failed one.
        status = 1;
    }
    (void)platform::write_all(STDERR_FILENO, notice);
    // A signal that asked the run to end ends the process now, as it would have without the
    // handler; a hang-up ends it with the run's status.
    platform::end_by_recorded_signal();
    return status;
}

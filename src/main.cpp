// Wires the real machine into the program, starts a run and ends the process with its exit
// status, or by the signal that ended the run; the terminal is put back as the machine goes out
// of scope.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <variant>

#include "door/door.h"
#include "platform/linux_meeting.h"
#include "platform/linux_platform.h"
#include "run/program.h"
#include "run/start.h"
#include "terminal/terminal.h"

namespace {

std::optional<std::string> environment(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

// The whole run, every end of it included: what it made (the terminal's hold, the sockets of the
// meeting place, the match) is undone as it returns.
int serve(int argc, char** argv) {
    platform::LinuxPlatform machine;
    // The documents of an installed program stand in its data folder; a copy in the current
    // directory comes first. SCORES.DAT is only ever the current directory's.
    machine.files().set_document_folders({".", TANGORYL_DATA_DIR});
    const std::optional<terminal::Mode> mode = program::parse_command_line(argc, argv);
    if (!mode) {
        program::Program run(machine.platform(), terminal::Mode{});
        return program::usage_error(run.term);
    }
    // The door's settings and drop file, before the terminal is touched.
    std::variant<program::Door, program::DoorRefusal> door =
        program::open_door(environment, *mode, machine.platform().files, machine.platform().clock);
    program::Door* known = std::get_if<program::Door>(&door);
    if (known == nullptr) {
        std::fprintf(stderr, "%s\n", std::get_if<program::DoorRefusal>(&door)->message.c_str());
        return 1;
    }
    program::Program run(machine.platform(), *mode, std::move(known->caller));
    run.log_path = std::move(known->log_path);
    const std::unique_ptr<platform::MeetingPlace> meeting_place =
        program::meet_other_runs(run, known->matches, [] {
            return platform::open_meeting_place(
                platform::default_meeting_folder(environment, ::geteuid()));
        });
    if (const int code = machine.start(!mode->remote())) {
        return code;
    }
    machine.set_local_sink([&run](std::string_view bytes) { terminal::send_raw(run.term, bytes); });
    return program::run(run);
}

}  // namespace

int main(int argc, char** argv) {
    const int status = serve(argc, argv);
    // A signal that asked the run to end ends the process now, as it would have without the
    // handler; a hang-up ends it with the run's status.
    platform::end_by_recorded_signal();
    return status;
}

// Wires the real machine into the program, starts a run and ends the process with its exit
// status; the terminal is put back as the machine goes out of scope.
#include "platform/linux_platform.h"
#include "program/program.h"
#include "terminal/terminal.h"

int main(int argc, char** argv) {
    platform::LinuxPlatform machine;
    // The documents of an installed program stand in its data folder; a copy in the current
    // directory comes first. SCORES.DAT is only ever the current directory's.
    machine.files().set_document_folders({".", TANGORYL_DATA_DIR});
    const std::optional<terminal::Mode> mode = program::parse_command_line(argc, argv);
    program::Program run(machine.platform(), mode.value_or(terminal::Mode{}));
    if (!mode) {
        return program::usage_error(run);
    }
    if (const int code = machine.start(!mode->remote())) {
        return code;
    }
    machine.set_local_sink([&run](std::string_view bytes) { terminal::send_raw(run.term, bytes); });
    return program::run(run);
}

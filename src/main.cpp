// Wires the real machine into the program and starts a run.
#include "platform/linux_platform.h"
#include "program/program.h"
#include "terminal/terminal.h"

int main(int argc, char** argv) {
    platform::LinuxPlatform machine;
    // The documents of an installed program stand in its data folder; a copy in the current
    // directory comes first. SCORES.DAT is only ever the current directory's.
    machine.files().set_document_folders({".", TANGORYL_DATA_DIR});
    const program::CommandLine command_line = program::parse_command_line(argc, argv);
    program::Program run(machine.platform());
    if (!command_line.valid) {
        program::usage_error(run.term);
    }
    if (const int code = machine.start(command_line.local_mode != 0)) {
        return code;
    }
    machine.set_local_sink([&run](std::string_view bytes) { terminal::send_raw(run.term, bytes); });
    program::run(run, command_line);
}

// Wires the real machine into the program and starts a run.
#include "platform/linux_platform.h"
#include "program/program.h"
#include "terminal/terminal.h"

int main(int argc, char** argv) {
    platform::LinuxPlatform machine;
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

// Wires the real machine into the program and starts a run.
#include "platform/linux_platform.h"
#include "program/program.h"
#include "terminal/terminal.h"

int main(int argc, char** argv) {
    platform::LinuxPlatform machine;
    // The documents of an installed program stand in its data folder; a copy in the current
    // directory comes first. SCORES.DAT is only ever the current directory's.
    machine.files().set_document_folders({".", TANGORYL_DATA_DIR});
    const std::optional<game::RunSettings> settings = program::parse_command_line(argc, argv);
    program::Program run(machine.platform(), settings.value_or(game::RunSettings{}));
    if (!settings) {
        program::usage_error(run);
    }
    if (const int code = machine.start(settings->local_mode)) {
        return code;
    }
    machine.set_local_sink([&run](std::string_view bytes) { terminal::send_raw(run.term, bytes); });
    program::run(run);
}

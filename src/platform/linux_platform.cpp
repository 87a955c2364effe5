#include "platform/linux_platform.h"

#include <unistd.h>

namespace platform {

LinuxPlatform::~LinuxPlatform() {
    restore_terminal();
}

int LinuxPlatform::start(bool local_mode) {
    if (local_mode) {
        if (const auto problem = terminal_size_problem(STDOUT_FILENO)) {
            write_all(STDERR_FILENO, *problem);
            return 1;
        }
    }
    const bool utf8 = locale_is_utf8();
    take_terminal(STDIN_FILENO);
    if (local_mode) {
        output_.set_utf8(converts_to_utf8(true, isatty(STDOUT_FILENO) != 0, utf8));
        local_screen_.show_through(output_);
    } else {
        const bool separate = is_separate_terminal(STDERR_FILENO, STDIN_FILENO, STDOUT_FILENO);
        local_screen_.show_on(separate ? STDERR_FILENO : -1, utf8);
        carrier_.open(STDIN_FILENO);
    }
    return 0;
}

void LinuxPlatform::set_local_sink(std::function<void(std::string_view)> sink) {
    local_screen_.set_sink(std::move(sink));
}

}  // namespace platform

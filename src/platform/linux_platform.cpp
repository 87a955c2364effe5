/*
 * Brings the run's terminal, character sets and status line into a working state, and puts the
 * terminal back at the end. start() makes its refusable checks first, then takes the terminal and
 * configures the member objects.
 */
#include "platform/linux_platform.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/fd_write.h"

namespace platform {

unsigned LinuxProcess::id() {
    return static_cast<unsigned>(getpid());
}

LinuxPlatform::~LinuxPlatform() {
    // Does nothing when no terminal is held, as after a start() that returned 1.
    restore_terminal();
}

int LinuxPlatform::start(bool local_mode) {
    const char* charset_value = std::getenv(CHARSET_VARIABLE);
    const CharsetSetting charset = parse_charset_setting(charset_value);
    // Only a non-null value can be invalid, so the message can be built from charset_value.
    if (charset == CharsetSetting::invalid) {
        (void)write_all(STDERR_FILENO, charset_setting_problem(charset_value));
        return 1;
    }
    if (local_mode) {
        if (const auto problem = terminal_size_problem(STDOUT_FILENO)) {
            (void)write_all(STDERR_FILENO, *problem);
            return 1;
        }
    }
    const bool locale_utf8 = locale_is_utf8();
    take_terminal(STDIN_FILENO);
    // Each direction is judged by its own descriptor: with output redirected to a file, input may
    // still be UTF-8.
    output_.set_utf8(line_is_utf8(charset, local_mode, isatty(STDOUT_FILENO) != 0, locale_utf8));
    console_.set_utf8(line_is_utf8(charset, local_mode, isatty(STDIN_FILENO) != 0, locale_utf8));
    if (local_mode) {
        local_screen_.show_through(output_);
    } else {
        // The operator's own terminal follows the operator's locale, whatever the line carries.
        const bool separate = is_separate_terminal(STDERR_FILENO, STDIN_FILENO, STDOUT_FILENO);
        local_screen_.show_on(separate ? STDERR_FILENO : -1, locale_utf8);
        carrier_.open(STDIN_FILENO);
    }
    return 0;
}

void LinuxPlatform::set_local_sink(std::function<void(std::string_view)> sink) {
    local_screen_.set_sink(std::move(sink));
}

}  // namespace platform

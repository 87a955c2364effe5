/*
 * Brings the program's Linux machine up and takes it down again. start() makes the checks that can
 * refuse the run before take_terminal() changes anything, then hands the character set to output
 * and console and connects the operator's screen. The destructor puts the terminal back. The
 * settings it restores live in the session code, outside the object.
 */
#include "platform/linux_platform.h"

#include <syslog.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace platform {

unsigned LinuxProcess::id() {
    return static_cast<unsigned>(getpid());
}

void LinuxSystemLog::note(std::string_view line) {
    const std::string text(line);
    openlog("tangoryl", LOG_PID, LOG_USER);
    // The line goes through "%s" so that a percent sign in it is logged as text and not read as a
    // format.
    syslog(LOG_WARNING, "%s", text.c_str());
    closelog();
}

// Does nothing to a terminal that start() never took, as after a refusal.
LinuxPlatform::~LinuxPlatform() {
    restore_terminal();
}

namespace {

std::string without_line_end(std::string message) {
    if (!message.empty() && message.back() == '\n') {
        message.pop_back();
    }
    return message;
}

}  // namespace

std::optional<std::string> LinuxPlatform::start(bool local_mode) {
    const char* charset_value = std::getenv(CHARSET_VARIABLE);
    const CharsetSetting charset = parse_charset_setting(charset_value);
    if (charset == CharsetSetting::invalid) {
        return without_line_end(charset_setting_problem(charset_value));
    }
    if (local_mode) {
        if (auto problem = terminal_size_problem(STDOUT_FILENO)) {
            return without_line_end(std::move(*problem));
        }
    }
    const bool locale_utf8 = locale_is_utf8();
    take_terminal(STDIN_FILENO);
    // Output and input are judged apart, since either may be redirected while the other is a
    // terminal.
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
    return std::nullopt;
}

void LinuxPlatform::set_local_sink(std::function<void(std::string_view)> sink) {
    local_screen_.set_sink(std::move(sink));
}

}  // namespace platform

// The run's hold on the terminal: raw input while the program runs, the old settings back on
// every way out (normal end, hang-up, every signal that ends it), the size check of local mode, and
// the clock that goes with them.
#pragma once

#include <termios.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace platform {

inline constexpr int NEEDED_COLUMNS = 80;
inline constexpr int NEEDED_ROWS = 25;

// The message for a terminal smaller than the screen the program needs, or nothing when fd is
// no terminal, reports no size, or is large enough.
std::optional<std::string> terminal_size_problem(int fd);

// The settings of raw key input: no echo, no line editing, no signal keys, no flow control, no
// CR/LF translation in either direction; reads wait for one byte.
termios raw_settings(const termios& previous);

// Puts fd (a terminal) into raw mode and remembers its settings, which restore_terminal()
// brings back; SIGHUP then ends the run with exit code 1, and every other signal that ends a
// process (SIGTERM, SIGINT, SIGQUIT, the CPU and file size limits, SIGUSR1, the timers, the
// real-time signals, a crash...) ends it by that signal, as it would have without the handler,
// core dump included; both after the restore. A signal ignored from before stays ignored, except
// SIGHUP, SIGTERM, SIGINT and SIGQUIT. SIGPIPE and SIGTSTP are ignored. Returns false when fd is
// not a terminal; its settings are then left alone, and the handlers are installed all the same.
bool take_terminal(int fd);
// Safe to call more than once and from a signal handler.
void restore_terminal();

// The temporary file of a save in progress, a name in an open directory: a termination signal
// or a hang-up removes it before the run ends. One at a time; the save forgets it once the file
// has been renamed or removed. A name longer than NAME_MAX is not watched.
void watch_temporary_file(int directory_fd, std::string_view name);
void forget_temporary_file();

// The most bytes of a farewell that a hang-up sends.
inline constexpr std::size_t FAREWELL_MOST = 64;
// Bytes that a hang-up sends on a socket, without waiting, before the run ends: the goodbye of
// a link to another run. One at a time; longer than FAREWELL_MOST is not kept.
void send_at_hang_up(int socket_fd, std::string_view bytes);
// Forgets the farewell of a socket, when it is the one kept.
void forget_farewell(int socket_fd);

class LinuxClock : public Clock {
  public:
    std::int64_t now_seconds() override;
    std::int64_t steady_ns() override;
    void sleep_ms(int milliseconds) override;
};

}  // namespace platform

// The run's hold on the terminal and its signals: raw input while the program runs, the old
// settings back on every way out, signals recorded for the run to unwind by, the size check of
// local mode, and the clock that goes with them.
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
// no terminal, is large enough, or reports no size (0 x 0) and `unknown_refused` is false.
std::optional<std::string> terminal_size_problem(int fd, bool unknown_refused = false);

// The settings of raw key input: no echo, no line editing, no signal keys, no flow control, no
// CR/LF translation in either direction; reads wait for one byte.
termios raw_settings(const termios& previous);

// Puts fd (a terminal) into raw mode and remembers its settings, which restore_terminal()
// brings back, and installs the run's signal handlers. A signal that asks the run to end (SIGHUP,
// SIGTERM, SIGINT, SIGQUIT, the CPU and file size limits, SIGUSR1 and SIGUSR2, the timers, the
// real-time signals...) is only recorded: every wait of the console and every sleep of the clock
// ends once one has been, and the run unwinds to main, which ends the process by that signal
// (end_by_recorded_signal) after its cleanup; a hang-up ends it with the run's own status. The
// first signal counts; later ones are recorded no more. A crash (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT, SIGTRAP, SIGSYS) restores the terminal in the handler, on a stack of its own,
// and ends the process by the signal there, core dump included. A signal ignored from before
// stays ignored, except SIGHUP, SIGTERM, SIGINT and SIGQUIT. SIGPIPE and SIGTSTP are ignored.
// A run stopped (SIGSTOP) and continued puts fd back into raw mode, whatever was set meanwhile.
// Returns false when fd is not a terminal; its settings are then left alone, and the handlers
// are installed all the same.
bool take_terminal(int fd);
// Safe to call more than once and from a signal handler.
void restore_terminal();

// The signal that asked the run to end, once one has been recorded; 0 until then.
int recorded_signal();
// A descriptor that poll() finds readable from the moment a signal has been recorded on; -1
// before take_terminal().
int signal_handle();
// Ends the process as the recorded signal would have ended it without the handler: by the
// signal itself, its default action, core dump included. Returns when no signal, or a hang-up
// (which ends the run with its own exit status), has been recorded. The last thing main does.
void end_by_recorded_signal();

// The temporary file of a save in progress, a name in an open directory: a crash removes it
// before the process ends. One at a time; the save forgets it once the file has been renamed or
// removed. A name longer than NAME_MAX is not watched.
void watch_temporary_file(int directory_fd, std::string_view name);
void forget_temporary_file();

// A sleep ends early once a signal has been recorded.
class LinuxClock : public Clock {
  public:
    std::int64_t now_seconds() override;
    std::int64_t steady_ns() override;
    void sleep_ms(int milliseconds) override;
};

}  // namespace platform

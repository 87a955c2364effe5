// Runs the real program on a new 80x25 pseudo-terminal, as a player at a terminal or a caller
// on a line would: types keys, reads the screen, hangs up and collects the way the run ended.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "virtual_screen.h"

namespace e2e {

// The program built by CMake (TANGORYL_BINARY) and its data folder (TANGORYL_DATA).
std::string program_path();
std::string data_directory();

struct RunOptions {
    // The program to run: the game (program_path()) when empty.
    std::string program;
    std::vector<std::string> arguments;  // the command line after the program's name
    std::string directory;               // working directory; empty keeps the test's own
    std::string lang = "C";              // LANG; LC_ALL and LC_CTYPE are removed
    std::string charset;                 // TANGORYL_CHARSET; empty leaves it unset
    // The door's settings (TANGORYL_NODE and the like) and any other variable, set as given;
    // the door's settings not named here are unset.
    std::vector<std::pair<std::string, std::string>> environment;
    unsigned short columns = 80;
    unsigned short rows = 25;
    // Standard input from a pipe instead of the terminal, so that a test can end the input.
    bool input_from_pipe = false;
    // A file that gets standard error instead of the terminal, as the log of a BBS that keeps its
    // doors' standard error apart from the caller's line; empty: the terminal gets it.
    std::string error_file;
    // The terminal becomes the program's controlling terminal, so a hang-up sends SIGHUP.
    bool controlling_terminal = true;
    // The user the program runs as, with the group of the same number and the groups below;
    // 0 leaves the test's own. Another than the test's own needs root.
    uid_t user = 0;
    std::vector<gid_t> groups;  // the user's other groups
};

// How the run ended.
struct Ending {
    bool finished = false;  // false: still running when the wait timed out
    int exit_code = -1;     // when it exited
    int signal = 0;         // when a signal ended it
};

class PtyRun {
  public:
    explicit PtyRun(const RunOptions& options);
    // Kills a run that is still going and closes everything.
    ~PtyRun();
    PtyRun(const PtyRun&) = delete;
    PtyRun& operator=(const PtyRun&) = delete;

    pid_t pid() const { return pid_; }

    // Types bytes at the terminal (or into the input pipe).
    void type(std::string_view bytes);
    // Collects the output that comes within timeout_ms.
    void read_output(int timeout_ms);
    // Waits until `text` (UTF-8, as the screen shows it) stands on some row of the screen.
    bool wait_for_text(std::string_view text, int timeout_ms);

    // Everything the program wrote, exactly as it came.
    const std::string& output() const { return output_; }
    // The screen as the output leaves it. Where the program writes UTF-8 (TANGORYL_CHARSET
    // utf-8, or local mode under a UTF-8 LANG without it) that is read back into code page 437
    // first.
    testing_support::VirtualScreen& screen() { return screen_; }

    // The terminal's settings as the program has left them, and as they were before it ran.
    termios settings() const;
    const termios& settings_before() const { return before_; }
    // Puts settings on the terminal from outside the program, as a shell with job control does
    // while the program is stopped.
    void put_settings(const termios& t);

    // The caller hangs up: the terminal's master side is closed.
    void hang_up();
    // Ends standard input (only with input_from_pipe).
    void end_input();
    void send_signal(int signal_number);

    // Bytes the program has read so far, from its line and its files (-1 when unknown).
    long long bytes_read() const;
    // True while the program sleeps in poll() with no timeout, as it waits for a key when nothing
    // wakes it up.
    bool waits_without_timeout() const;
    // The timeout in milliseconds of the poll() the program sleeps in (-1: none); nothing while
    // it is not sleeping in poll().
    std::optional<long long> poll_timeout_ms() const;

    // Waits for the run to end, reading its output meanwhile.
    Ending wait_for_exit(int timeout_ms);

  private:
    void take(std::string_view bytes);

    pid_t pid_ = -1;
    int master_ = -1;
    int slave_ = -1;
    int input_ = -1;  // write end of the input pipe
    bool utf8_ = false;
    std::string pending_utf8_;  // an unfinished UTF-8 sequence at the end of a read
    termios before_{};
    std::string output_;
    testing_support::VirtualScreen screen_;
    Ending ending_;
};

// True when two terminal settings agree in every flag and control character.
bool same_settings(const termios& a, const termios& b);
// True in raw key input: no echo, no line editing, no signal keys, no flow control, no
// translation of CR and LF, no output processing.
bool is_raw(const termios& t);

}  // namespace e2e

// A program on a pseudo-terminal of its own, driven from the master side as a caller's line:
// keys written, output read as it comes, the line hung up, the end of the run awaited.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

struct Launch {
    std::vector<std::string> argv;  // argv[0] is the program's path (or a name found in PATH)
    std::string directory;          // working directory; empty keeps the harness's own
    // The terminal becomes the program's controlling terminal, so a hang-up sends SIGHUP.
    bool controlling_terminal = true;
    // The terminal starts in raw mode (for a program that does not set it, like cat).
    bool raw = false;
    // Set in the program's environment, besides what the harness sets for every run.
    std::vector<std::pair<std::string, std::string>> environment;
};

class PtyProcess {
  public:
    explicit PtyProcess(const Launch& launch);
    // Kills a run that is still going.
    ~PtyProcess();
    PtyProcess(const PtyProcess&) = delete;
    PtyProcess& operator=(const PtyProcess&) = delete;

    pid_t pid() const { return pid_; }
    int master() const { return master_; }

    // Writes all bytes to the line.
    void type(std::string_view bytes);
    // Reads whatever the line holds now, without waiting. Returns the number of bytes taken.
    std::size_t drain();
    // Waits until `text` has come since output position `from`, reading meanwhile.
    bool wait_for(std::string_view text, int timeout_ms, std::size_t from = 0);
    // Reads until nothing has come for quiet_ms (or timeout_ms has passed in all).
    void settle(int quiet_ms, int timeout_ms);
    // Waits until `count` bytes have come since output position `from`. Returns false on
    // timeout or a closed line.
    bool wait_for_bytes(std::size_t from, std::size_t count, int timeout_ms);

    // Everything read so far, exactly as it came.
    const std::string& output() const { return output_; }

    // Closes the master side: the caller hangs up.
    void hang_up();
    // Waits for the run to end (reading its output while the line is open). Returns the exit
    // code, 128 + the signal for a run ended by a signal, or -1 on timeout.
    int wait_exit(int timeout_ms);
    bool finished() const { return finished_; }
    // What the kernel counted for the run, once wait_exit has seen it end.
    const rusage& usage() const { return usage_; }

  private:
    bool read_some(int timeout_ms);
    // Waits, without reading, until the process ends or the time is up.
    void wait_for_end(int timeout_ms);

    pid_t pid_ = -1;
    int master_ = -1;
    std::string output_;
    bool finished_ = false;
    int status_code_ = -1;
    rusage usage_{};
};

}  // namespace bench

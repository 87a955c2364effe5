/*
 * Starts a program on a new pseudo-terminal and plays the caller at its other end. The constructor
 * forks, run_child turns the child into the program, and the parent keeps the non-blocking master.
 * What is read goes through drain onto the end of output_, which is not trimmed, so a position
 * noted earlier stays valid for the waiting methods. Those poll against a deadline, and wait_exit
 * reaps the process and stores its code and usage.
 */
#include "pty_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace bench {
namespace {

// Never negative, because poll takes a negative timeout as no limit. Less than a whole millisecond
// rounds down to 0, which callers treat as time up.
int milliseconds_left(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<long long>(0, left));
}

void set_flag(int fd, int get, int set, int flag) {
    const int flags = fcntl(fd, get);
    if (flags >= 0) {
        fcntl(fd, set, flags | flag);
    }
}

[[noreturn]] void run_child(const Launch& launch, int slave) {
    // Only a session leader can take a controlling terminal, so setsid must come before TIOCSCTTY.
    setsid();
    if (launch.controlling_terminal) {
        ioctl(slave, TIOCSCTTY, 0);
    }
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    dup2(slave, STDERR_FILENO);
#ifdef SYS_close_range
    // Closes all descriptors from 3 up, the original slave included; the program keeps just the
    // copies on 0 to 2.
    syscall(SYS_close_range, 3U, ~0U, 0U);
#endif
    if (!launch.directory.empty() && chdir(launch.directory.c_str()) != 0) {
        _exit(126);
    }
    // These two would outrank LANG. The launch's own variables come after the defaults and can
    // replace them, TERM included.
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    setenv("LANG", "C", 1);
    setenv("TERM", "ansi", 1);
    for (const auto& [name, value] : launch.environment) {
        setenv(name.c_str(), value.c_str(), 1);
    }
    // An ignored SIGPIPE would survive exec, so the default is put back.
    signal(SIGPIPE, SIG_DFL);
    std::vector<char*> argv;
    for (const std::string& argument : launch.argv) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

}  // namespace

PtyProcess::PtyProcess(const Launch& launch) {
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    int slave = -1;
    if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) {
        throw std::runtime_error("openpty failed");
    }
    // Close-on-exec keeps programs started later from holding this master, which would leave the
    // line open after hang_up.
    set_flag(master_, F_GETFD, F_SETFD, FD_CLOEXEC);
    set_flag(slave, F_GETFD, F_SETFD, FD_CLOEXEC);
    if (launch.raw) {
        termios t{};
        tcgetattr(slave, &t);
        cfmakeraw(&t);
        tcsetattr(slave, TCSANOW, &t);
    }
    pid_ = fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        run_child(launch, slave);
    }
    // The parent must drop its slave, or the master would see no hang-up when the program ends.
    close(slave);
    set_flag(master_, F_GETFL, F_SETFL, O_NONBLOCK);
}

PtyProcess::~PtyProcess() {
    // A finished run has been reaped, and its pid may already belong to another process, so it
    // must not be signalled.
    if (!finished_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) {
        close(master_);
    }
}

void PtyProcess::type(std::string_view bytes) {
    while (!bytes.empty() && master_ >= 0) {
        const ssize_t written = write(master_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN) {
                pollfd p{master_, POLLOUT, 0};
                poll(&p, 1, 100);
                drain();  // a program blocked on its own output reads no keys
                continue;
            }
            // Any other error drops the remaining keys without telling the caller.
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

std::size_t PtyProcess::drain() {
    std::size_t taken = 0;
    while (master_ >= 0) {
        char buffer[65536];
        const ssize_t count = read(master_, buffer, sizeof buffer);
        // An empty line, an end of file and an error all stop the loop, so a return of 0 does not
        // tell a quiet line from a closed one; callers ask poll for that.
        if (count <= 0) {
            if (count < 0 && errno == EINTR) {
                continue;
            }
            break;
        }
        output_.append(buffer, static_cast<std::size_t>(count));
        taken += static_cast<std::size_t>(count);
    }
    return taken;
}

bool PtyProcess::read_some(int timeout_ms) {
    if (master_ < 0) {
        return false;
    }
    pollfd p{master_, POLLIN, 0};
    const int ready = poll(&p, 1, timeout_ms);
    if (ready <= 0) {
        return false;
    }
    if ((p.revents & POLLIN) == 0) {
        return false;  // the program has closed its side
    }
    return drain() > 0;
}

bool PtyProcess::wait_for(std::string_view text, int timeout_ms, std::size_t from) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (output_.find(text, std::min(from, output_.size())) != std::string::npos) {
            return true;
        }
        const int left = milliseconds_left(deadline);
        if (left == 0) {
            return false;
        }
        if (!read_some(std::min(left, 100)) && master_ >= 0) {
            pollfd p{master_, POLLIN, 0};
            // Ready without POLLIN means the line is closed and emptied, so the wait ends now
            // instead of at its deadline.
            if (poll(&p, 1, 0) > 0 && (p.revents & POLLIN) == 0) {
                return false;
            }
        }
    }
}

void PtyProcess::settle(int quiet_ms, int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (milliseconds_left(deadline) > 0) {
        // Each arrival restarts the quiet time: with quiet_ms 50 and output at 0, 40 and 85 ms, it
        // returns at about 135 ms.
        if (!read_some(std::min(quiet_ms, milliseconds_left(deadline)))) {
            return;
        }
    }
}

bool PtyProcess::wait_for_bytes(std::size_t from, std::size_t count, int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (output_.size() < from + count) {
        if (drain() > 0) {
            continue;
        }
        const int left = milliseconds_left(deadline);
        if (left == 0 || master_ < 0) {
            return false;
        }
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, left) > 0 && (p.revents & POLLIN) == 0) {
            return false;
        }
    }
    return true;
}

void PtyProcess::hang_up() {
    if (master_ >= 0) {
        close(master_);
        // With -1 here type and drain do nothing, the destructor skips a second close, and
        // wait_exit waits on the process alone.
        master_ = -1;
    }
}

void PtyProcess::wait_for_end(int timeout_ms) {
    // A process descriptor becomes readable the moment the process ends.
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    // Without a process descriptor, a short sleep lets wait_exit's loop ask again.
    if (fd < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return;
    }
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, timeout_ms);
    close(fd);
}

int PtyProcess::wait_exit(int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!finished_) {
        int status = 0;
        const pid_t done = wait4(pid_, &status, WNOHANG, &usage_);
        if (done == pid_) {
            finished_ = true;
            // A run killed by SIGKILL (9) gives 137. The code is kept, so later calls return it
            // without another wait4.
            status_code_ = WIFEXITED(status)     ? WEXITSTATUS(status)
                           : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                                 : -1;
            break;
        }
        if (milliseconds_left(deadline) == 0) {
            return -1;
        }
        if (master_ >= 0) {
            // Reading goes on meanwhile, since a program blocked on a full line could not reach
            // its exit.
            read_some(5);
        } else {
            wait_for_end(milliseconds_left(deadline));
        }
    }
    // Picks up what the program wrote just before it ended.
    drain();
    return status_code_;
}

}  // namespace bench

#include "platform/linux_session.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>

namespace platform {
namespace {

// What the signal handlers need; written before the handlers are installed.
int held_fd = -1;
termios held_settings{};
termios held_raw{};
volatile std::sig_atomic_t holding = 0;

// The temporary file that a crash removes: a fixed buffer, so that the handler needs no
// allocation. The flag is cleared before the name changes and set once it is whole.
int temporary_directory = -1;
char temporary_name[NAME_MAX + 1] = {};
volatile std::sig_atomic_t temporary_watched = 0;

// The first signal that asked the run to end, and the pipe that wakes the waits: its write end
// gets one byte then, and nobody ever reads it, so that the read end stays readable.
volatile std::sig_atomic_t signal_recorded = 0;
int wake_pipe[2] = {-1, -1};

void remove_temporary_file() {
    if (temporary_watched != 0) {
        temporary_watched = 0;
        const int saved = errno;
        unlinkat(temporary_directory, temporary_name, 0);
        errno = saved;
    }
}

// An alternate stack for the handlers, so that even a crash that has used up the stack still
// restores the terminal before it ends the run.
alignas(16) unsigned char handler_stack[64 * 1024];

extern "C" void on_ending_signal(int signal_number) {
    if (signal_recorded == 0) {
        signal_recorded = signal_number;
        const int saved = errno;
        (void)!::write(wake_pipe[1], "s", 1);
        errno = saved;
    }
}

// A stopped run that is continued takes its raw settings back: while it stood still, a shell
// with job control put its own settings on the terminal, which would echo the keys and hold them
// until Enter. Only the terminal's foreground may change its settings; in the background the run
// waits until it is brought forward, which continues it once more.
extern "C" void on_continue(int /*signal_number*/) {
    if (holding != 0) {
        const int saved = errno;
        if (tcgetpgrp(held_fd) == getpgrp()) {
            tcsetattr(held_fd, TCSANOW, &held_raw);
        }
        errno = saved;
    }
}

// Ends the run by the fault itself, its default action, as it would have ended without the
// handler: the same exit status, and a core dump where the signal makes one. The signal is
// blocked here, so the one raised is delivered as the handler returns: a fault then dumps the
// state it happened in.
extern "C" void on_crash(int signal_number) {
    remove_temporary_file();
    restore_terminal();
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
    raise(signal_number);
}

// The signals whose default action ends the process, SIGPIPE and those that cannot be caught
// aside. These ask the run to end even where they were ignored before it began...
constexpr int ALWAYS_HANDLED[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT};
// ...and these only where they would have ended it: an operator's ignored SIGUSR1 stays ignored.
constexpr int RECORDED_UNLESS_IGNORED[] = {
    SIGUSR1,   SIGUSR2, SIGALRM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
// The faults of the program itself, which end it in the handler.
constexpr int CRASHES[] = {SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};

void install(int signal_number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    // No other signal comes between a crash's restore and the end of the run. Without
    // SA_RESTART, a write that blocks is cut short by a signal that asks the run to end.
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK;
    sigaction(signal_number, &action, nullptr);
}

void install_unless_ignored(int signal_number, void (*handler)(int)) {
    struct sigaction current {};
    if (sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
        install(signal_number, handler);
    }
}

void install_handlers() {
    if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        wake_pipe[0] = wake_pipe[1] = -1;
    }
    stack_t stack{};
    stack.ss_sp = handler_stack;
    stack.ss_size = sizeof handler_stack;
    sigaltstack(&stack, nullptr);
    for (const int signal_number : ALWAYS_HANDLED) {
        install(signal_number, on_ending_signal);
    }
    for (const int signal_number : RECORDED_UNLESS_IGNORED) {
        install_unless_ignored(signal_number, on_ending_signal);
    }
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
        install_unless_ignored(signal_number, on_ending_signal);
    }
    for (const int signal_number : CRASHES) {
        install_unless_ignored(signal_number, on_crash);
    }
}

void ignore(int signal_number) {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
}

}  // namespace

std::optional<std::string> terminal_size_problem(int fd, bool unknown_refused) {
    winsize size{};
    if (isatty(fd) == 0 || ioctl(fd, TIOCGWINSZ, &size) != 0) {
        return std::nullopt;
    }
    if (size.ws_col == 0 && size.ws_row == 0 && !unknown_refused) {
        return std::nullopt;  // a terminal that does not know its size, like a serial console
    }
    if (size.ws_col >= NEEDED_COLUMNS && size.ws_row >= NEEDED_ROWS) {
        return std::nullopt;
    }
    return "Tangoryl needs a terminal of at least " + std::to_string(NEEDED_COLUMNS) +
           " columns and " + std::to_string(NEEDED_ROWS) + " rows (this one has " +
           std::to_string(size.ws_col) + " x " + std::to_string(size.ws_row) + ").\n";
}

termios raw_settings(const termios& previous) {
    termios raw = previous;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF | IXANY);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

bool take_terminal(int fd) {
    ignore(SIGPIPE);
    ignore(SIGTSTP);
    termios previous{};
    const bool is_terminal = isatty(fd) != 0 && tcgetattr(fd, &previous) == 0;
    if (is_terminal) {
        held_fd = fd;
        held_settings = previous;
        holding = 1;
    }
    install_handlers();
    if (is_terminal) {
        held_raw = raw_settings(previous);
        tcsetattr(fd, TCSANOW, &held_raw);
        struct sigaction action {};
        action.sa_handler = on_continue;
        sigfillset(&action.sa_mask);
        action.sa_flags = SA_ONSTACK | SA_RESTART;
        sigaction(SIGCONT, &action, nullptr);
    }
    return is_terminal;
}

void restore_terminal() {
    if (holding != 0) {
        holding = 0;
        const int saved = errno;
        tcsetattr(held_fd, TCSANOW, &held_settings);
        errno = saved;
    }
}

void watch_temporary_file(int directory_fd, std::string_view name) {
    forget_temporary_file();
    if (name.empty() || name.size() > NAME_MAX) {
        return;
    }
    name.copy(temporary_name, name.size());
    temporary_name[name.size()] = '\0';
    temporary_directory = directory_fd;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    temporary_watched = 1;
}

void forget_temporary_file() {
    temporary_watched = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

int recorded_signal() {
    return signal_recorded;
}

int signal_handle() {
    return wake_pipe[0];
}

void end_by_recorded_signal() {
    const int signal_number = signal_recorded;
    if (signal_number == 0 || signal_number == SIGHUP) {
        return;
    }
    restore_terminal();
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
    sigset_t only{};
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal_number);
}

std::int64_t LinuxClock::now_seconds() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

std::int64_t LinuxClock::steady_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void LinuxClock::sleep_ms(int milliseconds) {
    if (milliseconds <= 0) {
        return;
    }
    const std::int64_t end = steady_ns() + static_cast<std::int64_t>(milliseconds) * 1000000;
    pollfd wake{signal_handle(), POLLIN, 0};
    for (;;) {
        if (signal_recorded != 0) {
            return;
        }
        const std::int64_t left_ns = end - steady_ns();
        if (left_ns <= 0) {
            return;
        }
        // Rounded up, so that the sleep never ends early.
        const auto left_ms = static_cast<int>((left_ns + 999999) / 1000000);
        if (::poll(&wake, 1, left_ms) < 0 && errno != EINTR) {
            return;
        }
    }
}

}  // namespace platform

#include "platform/linux_session.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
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
volatile std::sig_atomic_t holding = 0;

// The temporary file that a signal removes: a fixed buffer, so that the handler needs no
// allocation. The flag is cleared before the name changes and set once it is whole.
int temporary_directory = -1;
char temporary_name[NAME_MAX + 1] = {};
volatile std::sig_atomic_t temporary_watched = 0;

// The farewell a hang-up sends, in a fixed buffer as the temporary file's name is.
int farewell_fd = -1;
char farewell[FAREWELL_MOST] = {};
std::size_t farewell_size = 0;
volatile std::sig_atomic_t farewell_kept = 0;

void send_farewell() {
    if (farewell_kept != 0) {
        farewell_kept = 0;
        const int saved = errno;
        (void)::send(farewell_fd, farewell, farewell_size, MSG_NOSIGNAL | MSG_DONTWAIT);
        errno = saved;
    }
}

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

extern "C" void on_hang_up(int) {
    send_farewell();
    remove_temporary_file();
    restore_terminal();
    _exit(1);
}

// Ends the run by the signal itself, its default action, as it would have ended without the
// handler: the same exit status, and a core dump where the signal makes one. The signal is
// blocked here, so the one raised is delivered as the handler returns: a fault then dumps the
// state it happened in.
extern "C" void on_ending_signal(int signal_number) {
    remove_temporary_file();
    restore_terminal();
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
    raise(signal_number);
}

// The signals whose default action ends the process, SIGHUP, SIGPIPE and those that cannot be
// caught aside. These end a run even where they were ignored before it began...
constexpr int ALWAYS_HANDLED[] = {SIGTERM, SIGINT, SIGQUIT};
// ...and these only where they would have ended it: an operator's ignored SIGUSR1 stays ignored.
constexpr int HANDLED_UNLESS_IGNORED[] = {
    SIGILL,    SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGSEGV, SIGUSR1, SIGUSR2,
    SIGALRM,   SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,  SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

void install(int signal_number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    // No other signal comes between a handler's restore and the end of the run.
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK;
    sigaction(signal_number, &action, nullptr);
}

void install_unless_ignored(int signal_number) {
    struct sigaction current {};
    if (sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
        install(signal_number, on_ending_signal);
    }
}

void install_handlers() {
    stack_t stack{};
    stack.ss_sp = handler_stack;
    stack.ss_size = sizeof handler_stack;
    sigaltstack(&stack, nullptr);
    install(SIGHUP, on_hang_up);
    for (const int signal_number : ALWAYS_HANDLED) {
        install(signal_number, on_ending_signal);
    }
    for (const int signal_number : HANDLED_UNLESS_IGNORED) {
        install_unless_ignored(signal_number);
    }
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
        install_unless_ignored(signal_number);
    }
}

void ignore(int signal_number) {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
}

}  // namespace

std::optional<std::string> terminal_size_problem(int fd) {
    winsize size{};
    if (isatty(fd) == 0 || ioctl(fd, TIOCGWINSZ, &size) != 0) {
        return std::nullopt;
    }
    if (size.ws_col == 0 && size.ws_row == 0) {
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
        const termios raw = raw_settings(previous);
        tcsetattr(fd, TCSANOW, &raw);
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

void send_at_hang_up(int socket_fd, std::string_view bytes) {
    farewell_kept = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (bytes.size() > FAREWELL_MOST) {
        return;
    }
    bytes.copy(farewell, bytes.size());
    farewell_size = bytes.size();
    farewell_fd = socket_fd;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    farewell_kept = 1;
}

void forget_farewell(int socket_fd) {
    if (farewell_fd == socket_fd) {
        farewell_kept = 0;
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }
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
    timespec left{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

}  // namespace platform

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/linux_console.h"
#include "platform/linux_session.h"

namespace {

using platform::raw_settings;
using platform::terminal_size_problem;

struct Pty {
    // The size is given to openpty() because a new pseudo-terminal otherwise has none. The default
    // is the smallest size that is accepted.
    Pty(unsigned short columns = 80, unsigned short rows = 25) {
        winsize size{};
        size.ws_col = columns;
        size.ws_row = rows;
        openpty(&master, &slave, nullptr, nullptr, &size);
    }
    ~Pty() {
        close(master);
        close(slave);
    }
    // Asks the terminal each time rather than keeping a copy, so it also sees what a child process
    // changed.
    termios settings() const {
        termios t{};
        tcgetattr(slave, &t);
        return t;
    }
    int master = -1;
    int slave = -1;
};

// Compares field by field, since the padding of a termios need not be equal in two structures that
// mean the same.
bool same_settings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
           a.c_cflag == b.c_cflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Input must come byte by byte, without echo, line editing or keys that send signals, and output
// must pass untouched. VMIN 1 with VTIME 0 makes a read wait for one byte with no time limit.
bool is_raw(const termios& t) {
    return (t.c_lflag & (ECHO | ICANON | ISIG | IEXTEN)) == 0 &&
           (t.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | BRKINT | ISTRIP)) == 0 &&
           (t.c_oflag & OPOST) == 0 && t.c_cc[VMIN] == 1 && t.c_cc[VTIME] == 0;
}

TEST(TerminalSize, TooSmallTerminalGetsAMessage) {
    struct Case {
        unsigned short columns, rows;
        bool refused;
    };
    // 79 x 25 and 80 x 24 each miss by one, so both dimensions are checked on their own. A size of
    // 0 x 0 is what a terminal reports when its size is not known, and it is let through.
    const Case cases[] = {{80, 25, false}, {132, 50, false}, {79, 25, true},
                          {80, 24, true},  {64, 20, true},   {0, 0, false}};
    for (const Case& c : cases) {
        Pty pty(c.columns, c.rows);
        EXPECT_EQ(terminal_size_problem(pty.slave).has_value(), c.refused)
            << c.columns << " x " << c.rows;
    }
    Pty small(64, 20);
    EXPECT_EQ(terminal_size_problem(small.slave).value_or(""),
              "Tangoryl needs a terminal of at least 80 columns and 25 rows (this one has 64 x "
              "20).\n");
}

TEST(TerminalSize, NonTerminalIsNeverRefused) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    EXPECT_FALSE(terminal_size_problem(fds[1]).has_value());
    close(fds[0]);
    close(fds[1]);
}

TEST(RawSettings, TurnsOffEveryTranslationAndKeepsTheLine) {
    Pty pty;
    const termios cooked = pty.settings();
    const termios raw = raw_settings(cooked);
    EXPECT_TRUE(is_raw(raw));
    EXPECT_EQ(raw.c_cflag, cooked.c_cflag) << "the line's speed and framing are not ours";
}

// A child ended by a signal that dumps core leaves no core file behind.
void no_core_dump() {
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

// A child takes the pseudo-terminal's slave as its terminal and waits, as a run does, until a
// signal is recorded; the test then sends one. The child unwinds as main does: the terminal
// back, then the end by the signal, or the run's own status (1) after a hang-up. It reports the
// terminal still raw when the signal was seen with 1 byte, so the handler did not end it.
class TakenTerminal : public ::testing::Test {
  protected:
    void start_child() {
        cooked = pty.settings();
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(seen_raw), 0);
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            close(seen_raw[0]);
            no_core_dump();
            platform::take_terminal(pty.slave);
            (void)!write(ready[1], "r", 1);
            pollfd wake{platform::signal_handle(), POLLIN, 0};
            while (platform::recorded_signal() == 0) {
                poll(&wake, 1, -1);
            }
            (void)!write(seen_raw[1], is_raw(pty.settings()) ? "1" : "0", 1);
            platform::restore_terminal();
            platform::end_by_recorded_signal();
            _exit(1);
        }
        close(seen_raw[1]);
        close(ready[1]);
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        close(ready[0]);
    }
    int wait_child() {
        int status = 0;
        waitpid(child, &status, 0);
        return status;
    }
    // Whether the child found its terminal still raw once the signal was recorded.
    bool stayed_raw() {
        char byte = 0;
        const bool raw = read(seen_raw[0], &byte, 1) == 1 && byte == '1';
        close(seen_raw[0]);
        return raw;
    }
    Pty pty;
    int seen_raw[2] = {-1, -1};
    termios cooked{};
    pid_t child = -1;
};

TEST_F(TakenTerminal, HangUpRestoresAndExitsWithOne) {
    start_child();
    EXPECT_TRUE(is_raw(pty.settings()));
    kill(child, SIGHUP);
    EXPECT_TRUE(stayed_raw());
    const int status = wait_child();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_TRUE(same_settings(pty.settings(), cooked));
}

TEST_F(TakenTerminal, TerminationSignalsRestoreAndEndByTheSignal) {
    for (const int signal_number : {SIGTERM, SIGINT, SIGQUIT}) {
        start_child();
        EXPECT_TRUE(is_raw(pty.settings())) << strsignal(signal_number);
        kill(child, signal_number);
        EXPECT_TRUE(stayed_raw()) << strsignal(signal_number);
        const int status = wait_child();
        ASSERT_TRUE(WIFSIGNALED(status)) << strsignal(signal_number);
        EXPECT_EQ(WTERMSIG(status), signal_number);
        EXPECT_TRUE(same_settings(pty.settings(), cooked)) << strsignal(signal_number);
    }
}

TEST_F(TakenTerminal, RestoreBringsBackTheSettings) {
    cooked = pty.settings();
    child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const bool raw = platform::take_terminal(pty.slave) && is_raw(pty.settings());
        platform::restore_terminal();
        platform::restore_terminal();  // a second call changes nothing
        // A failed expectation in the child would not reach the parent's results, so the exit code
        // carries the verdict: 7 only if the settings were raw after taking and equal to the old
        // ones after restoring.
        _exit(raw && same_settings(pty.settings(), cooked) ? 7 : 8);
    }
    const int status = wait_child();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_TRUE(same_settings(pty.settings(), cooked));
}

// Every signal that ends a process by default, from a CPU limit to the real-time ones, is
// recorded and ends the run the same way after the terminal is back; a crash signal, even one
// sent from outside, ends it in the handler.
TEST_F(TakenTerminal, EveryEndingSignalRestoresAndEndsByTheSignal) {
    struct Case {
        int signal_number;
        bool recorded;
    };
    std::vector<Case> cases;
    for (const int signal_number : {SIGXCPU, SIGXFSZ, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                                    SIGIO, SIGSTKFLT, SIGPWR}) {
        cases.push_back({signal_number, true});
    }
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
        cases.push_back({signal_number, true});
    }
    for (const int signal_number : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) {
        cases.push_back({signal_number, false});
    }
    for (const auto [signal_number, recorded] : cases) {
        start_child();
        EXPECT_TRUE(is_raw(pty.settings())) << strsignal(signal_number);
        kill(child, signal_number);
        EXPECT_EQ(stayed_raw(), recorded) << strsignal(signal_number);
        const int status = wait_child();
        ASSERT_TRUE(WIFSIGNALED(status)) << strsignal(signal_number);
        EXPECT_EQ(WTERMSIG(status), signal_number) << strsignal(signal_number);
        EXPECT_TRUE(same_settings(pty.settings(), cooked)) << strsignal(signal_number);
    }
}

// The volatile frame and the addition after the call keep the compiler from turning the recursion
// into a loop. Each call takes at least 1 KiB, so a stack of 8 MiB is gone after some 8000 calls,
// long before the depth limit. A handler can then run only on an alternate signal stack.
[[gnu::noinline]] int use_up_the_stack(int depth) {
    volatile char frame[1024] = {};
    frame[0] = static_cast<char>(depth);
    return depth < 1000000000 ? use_up_the_stack(depth + 1) + frame[0] : 0;
}

// Real faults, not signals sent from outside: a bad write, a stack used up, a mapping past the
// end of its file, an abort and a trap instruction.
struct Crash {
    const char* name;
    int signal_number;
    void (*crash)();
};

// The lambdas capture nothing, which lets them become plain function pointers. SIGILL is what x86
// makes of __builtin_trap(); other processors may raise another signal.
const Crash CRASHES[] = {
    {"write to a page that allows none", SIGSEGV,
     [] {
         void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
         *static_cast<volatile int*>(page) = 1;
     }},
    {"stack used up", SIGSEGV, [] { use_up_the_stack(0); }},
    {"read past the end of a mapped file", SIGBUS,
     [] {
         // The new file is empty, so the mapping succeeds but its page has no byte of the file
         // behind it: the read gives SIGBUS and not SIGSEGV.
         FILE* file = tmpfile();
         void* mapping = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fileno(file), 0);
         (void)*static_cast<volatile const int*>(mapping);
     }},
    {"abort", SIGABRT, [] { std::abort(); }},
    {"trap instruction", SIGILL, [] { __builtin_trap(); }},
};

TEST_F(TakenTerminal, ACrashRestoresAndStaysACrash) {
    for (const Crash& c : CRASHES) {
        cooked = pty.settings();
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            no_core_dump();
            platform::take_terminal(pty.slave);
            c.crash();
            // Reached only if the crash did not end the child; the parent then sees an exit where
            // it expects a signal.
            _exit(is_raw(pty.settings()) ? 7 : 8);
        }
        const int status = wait_child();
        ASSERT_TRUE(WIFSIGNALED(status)) << c.name;
        EXPECT_EQ(WTERMSIG(status), c.signal_number) << c.name;
        EXPECT_TRUE(same_settings(pty.settings(), cooked)) << c.name;
    }
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// The two conditions are nested because a compiler without __has_feature could not parse the inner
// one, even behind an && with defined().
#define TANGORYL_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
// GCC's way of saying the same. Defining the macro twice with the same value is allowed.
#define TANGORYL_ASAN 1
#endif

// The core dump is the one the signal makes without the handlers: the same child, once with the
// terminal taken and once without, dumps core in a folder of its own or does not, alike. (The
// address sanitizer's memory would make a dump of many terabytes; it keeps them off.)
TEST_F(TakenTerminal, ACoreDumpIsWhatTheSignalWouldMake) {
#ifdef TANGORYL_ASAN
    GTEST_SKIP() << "no core dumps under the address sanitizer";
#else
    cooked = pty.settings();
    char pattern[] = "/tmp/tangoryl-core-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path folder = pattern;
    const auto dumped = [&](bool taken, int signal_number, void (*crash)()) {
        const pid_t pid = fork();
        if (pid == 0) {
            const rlimit any{RLIM_INFINITY, RLIM_INFINITY};
            if (chdir(folder.c_str()) != 0 || setrlimit(RLIMIT_CORE, &any) != 0) {
                _exit(2);
            }
            if (taken) {
                platform::take_terminal(pty.slave);
            }
            if (crash != nullptr) {
                crash();
            }
            raise(signal_number);
            // A signal that is only recorded ends the run as main ends it.
            platform::end_by_recorded_signal();
            _exit(3);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directory(folder);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number)
            << strsignal(signal_number) << (taken ? ", taken" : "");
        return WIFSIGNALED(status) && WCOREDUMP(status);
    };
    bool any_dump = false;
    for (const int signal_number : {SIGXCPU, SIGQUIT, SIGUSR1, SIGTERM}) {
        const bool by_default = dumped(false, signal_number, nullptr);
        EXPECT_EQ(dumped(true, signal_number, nullptr), by_default) << strsignal(signal_number);
        any_dump = any_dump || by_default;
    }
    const bool fault_by_default = dumped(false, SIGSEGV, CRASHES[0].crash);
    EXPECT_EQ(dumped(true, SIGSEGV, CRASHES[0].crash), fault_by_default);
    EXPECT_TRUE(same_settings(pty.settings(), cooked));
    std::filesystem::remove_all(folder);
    if (!any_dump) {
        GTEST_SKIP() << "this machine makes no core dumps; only the endings were compared";
    }
#endif
}

// A signal that the run's parent ignored stays ignored, and the run goes on; the four that end a
// run by its operator's hand end it all the same.
TEST_F(TakenTerminal, IgnoredSignalsStayIgnoredSaveTheFourOfTheOperator) {
    struct Case {
        int signal_number;
        bool ends;
    };
    for (const Case c : {Case{SIGUSR1, false}, Case{SIGXCPU, false}, Case{SIGALRM, false},
                         Case{SIGTERM, true}, Case{SIGINT, true}, Case{SIGQUIT, true}}) {
        cooked = pty.settings();
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            no_core_dump();
            signal(c.signal_number, SIG_IGN);
            platform::take_terminal(pty.slave);
            raise(c.signal_number);
            platform::restore_terminal();
            platform::end_by_recorded_signal();
            _exit(7);
        }
        const int status = wait_child();
        if (c.ends) {
            ASSERT_TRUE(WIFSIGNALED(status)) << strsignal(c.signal_number);
            EXPECT_EQ(WTERMSIG(status), c.signal_number);
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7)
                << strsignal(c.signal_number);
        }
        EXPECT_TRUE(same_settings(pty.settings(), cooked)) << strsignal(c.signal_number);
    }
}

TEST(TakeTerminal, NonTerminalIsLeftAlone) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int fds[2];
        if (pipe(fds) != 0) {
            _exit(2);
        }
        // A pipe must give false; the exit code turns that into 0 for success.
        _exit(platform::take_terminal(fds[0]) ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Does nothing, but has to exist: by default SIGALRM would end the process, and an ignored signal
// would not interrupt a sleep.
extern "C" void on_alarm(int) {}

TEST(LinuxClockTest, SleepLastsThroughInterruptions) {
    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = on_alarm;  // no SA_RESTART: the sleep is interrupted
    sigaction(SIGALRM, &action, &previous);
    // First alarm after 10 ms and then one every 10 ms, so a sleep of 120 ms is interrupted about
    // eleven times. A sleep that gave up at the first would last 10 ms.
    itimerval timer{{0, 10000}, {0, 10000}};
    setitimer(ITIMER_REAL, &timer, nullptr);
    platform::LinuxClock clock;
    const auto start = std::chrono::steady_clock::now();
    clock.sleep_ms(120);
    const auto slept = std::chrono::steady_clock::now() - start;
    itimerval off{};
    // The timer stops before the old handler returns; a late alarm would otherwise meet the
    // default action and end the test program.
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &previous, nullptr);
    EXPECT_GE(slept, std::chrono::milliseconds(120));
}

// In a child with the run's handlers on a pipe: a timer's signal comes while the child sleeps, or
// waits for a key that never comes, and each ends at once, long before its time. The child's
// exit status tells what it found.
int status_of_child(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        int line[2];
        if (pipe(line) != 0) {
            _exit(20);
        }
        platform::take_terminal(line[0]);
        itimerval timer{{0, 0}, {0, 50000}};
        setitimer(ITIMER_REAL, &timer, nullptr);
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST(RecordedSignal, EndsSleepsAndKeyWaitsAtOnce) {
    using std::chrono::steady_clock;
    const auto ended_early = [](steady_clock::time_point start) {
        return steady_clock::now() - start < std::chrono::seconds(30);
    };
    EXPECT_EQ(status_of_child([&] {
                  platform::LinuxClock clock;
                  const auto start = steady_clock::now();
                  clock.sleep_ms(60000);
                  return platform::recorded_signal() == SIGALRM && ended_early(start) ? 0 : 1;
              }),
              0);
    EXPECT_EQ(
        status_of_child([&] {
            int keys[2];
            if (pipe(keys) != 0) {
                return 2;
            }
            platform::LinuxConsole console(keys[0]);
            (void)!write(keys[1], "k", 1);  // a key waiting does not hold the end up
            while (console.poll(-1) == platform::Wake::key && platform::recorded_signal() == 0) {
                pause();
            }
            const auto start = steady_clock::now();
            const platform::KeyRead read = console.read(-1);
            const platform::Wake polled = console.poll(60000);
            return read == platform::Wake::signal && polled == platform::Wake::signal &&
                           console.ending_signal() == SIGALRM && ended_early(start)
                       ? 0
                       : 1;
        }),
        0);
}

// The first signal is the run's end: a SIGTERM after a hang-up ends it as the hang-up does.
TEST(RecordedSignal, TheFirstCounts) {
    EXPECT_EQ(status_of_child([] {
                  raise(SIGHUP);
                  raise(SIGTERM);
                  platform::end_by_recorded_signal();
                  return platform::recorded_signal() == SIGHUP ? 1 : 2;
              }),
              1);
}

TEST(LinuxClockTest, NowIsCalendarTime) {
    platform::LinuxClock clock;
    const auto now = clock.now_seconds();
    // The two clocks are read one after the other, so a second may pass in between.
    EXPECT_LE(std::abs(now - static_cast<std::int64_t>(time(nullptr))), 1);
}

}  // namespace

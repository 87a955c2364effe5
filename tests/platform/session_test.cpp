#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>

#include "platform/linux_session.h"

namespace {

using platform::raw_settings;
using platform::terminal_size_problem;

struct Pty {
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
    termios settings() const {
        termios t{};
        tcgetattr(slave, &t);
        return t;
    }
    int master = -1;
    int slave = -1;
};

bool same_settings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
           a.c_cflag == b.c_cflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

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

// A child takes the pseudo-terminal's slave as its terminal and waits; the test then ends it.
class TakenTerminal : public ::testing::Test {
  protected:
    void start_child() {
        cooked = pty.settings();
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            platform::take_terminal(pty.slave);
            (void)!write(ready[1], "r", 1);
            for (;;) {
                pause();
            }
        }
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
    Pty pty;
    termios cooked{};
    pid_t child = -1;
};

TEST_F(TakenTerminal, HangUpRestoresAndExitsWithOne) {
    start_child();
    EXPECT_TRUE(is_raw(pty.settings()));
    kill(child, SIGHUP);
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
        const int status = wait_child();
        ASSERT_TRUE(WIFSIGNALED(status)) << strsignal(signal_number);
        EXPECT_EQ(WTERMSIG(status), signal_number);
        EXPECT_TRUE(same_settings(pty.settings(), cooked)) << strsignal(signal_number);
    }
}

TEST_F(TakenTerminal, ExitRestores) {
    cooked = pty.settings();
    child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const bool raw = platform::take_terminal(pty.slave) && is_raw(pty.settings());
        platform::LinuxProcess process;
        process.exit(raw ? 7 : 8);
    }
    const int status = wait_child();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_TRUE(same_settings(pty.settings(), cooked));
}

TEST(TakeTerminal, NonTerminalIsLeftAlone) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int fds[2];
        if (pipe(fds) != 0) {
            _exit(2);
        }
        _exit(platform::take_terminal(fds[0]) ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

extern "C" void on_alarm(int) {}

TEST(LinuxClockTest, SleepLastsThroughInterruptions) {
    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = on_alarm;  // no SA_RESTART: the sleep is interrupted
    sigaction(SIGALRM, &action, &previous);
    itimerval timer{{0, 10000}, {0, 10000}};
    setitimer(ITIMER_REAL, &timer, nullptr);
    platform::LinuxClock clock;
    const auto start = std::chrono::steady_clock::now();
    clock.sleep_ms(120);
    const auto slept = std::chrono::steady_clock::now() - start;
    itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &previous, nullptr);
    EXPECT_GE(slept, std::chrono::milliseconds(120));
}

TEST(LinuxClockTest, NowIsCalendarTime) {
    platform::LinuxClock clock;
    const auto now = clock.now_seconds();
    EXPECT_LE(std::abs(now - static_cast<std::int64_t>(time(nullptr))), 1);
}

}  // namespace

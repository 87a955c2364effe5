/*
 * Drives LinuxConsole over real descriptors, a pipe or a raw pseudo-terminal, by writing bytes at
 * one end and checking what read_byte and poll_byte give at the other. A cursor or paging key
 * arrives as two bytes, 0 and then a code, so it takes two reads. A timeout of 0 takes only what
 * is there already, and -1 waits without limit. The fixtures start with a console on descriptor
 * -1: pipe tests must call on_pipe() before they use it, while the pseudo-terminal fixture
 * connects its console in SetUp.
 */
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/linux_console.h"

namespace {

using platform::LINE_END_WINDOW_MS;
using platform::LINE_GONE;
using platform::LinuxConsole;
using platform::NO_BYTE;
using std::chrono::milliseconds;

// A failed ASSERT returns from this helper only; the calling test is marked as failed but runs on.
void put(int fd, std::string_view bytes) {
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// Counts how often the calling thread gave up the processor to wait. RUSAGE_THREAD leaves out the
// helper threads that write the input.
long voluntary_switches() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

// The program doing something else for a while, not reading its line.
void busy_for(int ms) {
    std::this_thread::sleep_for(milliseconds(ms));
}

// User and system time of the calling thread together, so that a loop of short system calls counts
// as much as one in the program. Sleeping adds nothing.
double thread_cpu_ms() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// The console on the read end of a pipe the test writes to.
class PipeConsole : public ::testing::Test {
  protected:
    void SetUp() override {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        reader = fds[0];
        writer = fds[1];
    }
    void TearDown() override {
        close(reader);
        close_writer();
    }
    // Ends the input, as a pipe reports its end once the last writer is closed. Setting -1 lets
    // TearDown call this again without closing a descriptor twice.
    void close_writer() {
        if (writer >= 0) {
            close(writer);
            writer = -1;
        }
    }
    int reader = -1;
    int writer = -1;
    LinuxConsole console{-1};
    // Puts a newly constructed console on the pipe. A test that loops calls this once per round,
    // so that no round starts with the console of the one before.
    LinuxConsole& on_pipe() {
        console = LinuxConsole(reader);
        return console;
    }
};

// The up arrow gives 0 and 72, DEL gives backspace (8), and CR LF gives a single 13. The final
// read proves that the LF left nothing behind.
TEST_F(PipeConsole, GivesDecodedKeysInOrder) {
    LinuxConsole& c = on_pipe();
    put(writer, "a\x1b[A\x7f\r\n5");
    EXPECT_EQ(c.read_byte(1000), 'a');
    EXPECT_EQ(c.read_byte(1000), 0);
    EXPECT_EQ(c.read_byte(1000), 72);
    EXPECT_EQ(c.read_byte(1000), 8);
    EXPECT_EQ(c.read_byte(1000), 13);
    EXPECT_EQ(c.read_byte(1000), '5');
    EXPECT_EQ(c.read_byte(0), NO_BYTE);
}

TEST_F(PipeConsole, PollDoesNotTakeTheByte) {
    LinuxConsole& c = on_pipe();
    EXPECT_EQ(c.poll_byte(0), 0);
    put(writer, "x");
    EXPECT_EQ(c.poll_byte(1000), 1);
    EXPECT_EQ(c.poll_byte(0), 1);
    EXPECT_EQ(c.read_byte(0), 'x');
    EXPECT_EQ(c.poll_byte(0), 0);
}

TEST_F(PipeConsole, SequenceSplitAcrossWritesIsOneKey) {
    LinuxConsole& c = on_pipe();
    put(writer, "\x1b[");
    EXPECT_EQ(c.poll_byte(0), 0) << "half a sequence is no key";
    put(writer, "6~");
    EXPECT_EQ(c.read_byte(1000), 0);
    EXPECT_EQ(c.read_byte(1000), 81);
}

// The rest of a sequence that came while the program was busy still belongs to it, however
// long the program took to come back.
TEST_F(PipeConsole, SequenceFinishedWhileTheProgramWasBusyIsOneKey) {
    LinuxConsole& c = on_pipe();
    put(writer, "a\x1b");
    EXPECT_EQ(c.read_byte(1000), 'a');
    // The Escape may have been taken in together with the "a", so its remainder arrives while the
    // console already holds a started sequence.
    put(writer, "[B");
    // Three timeouts pass without a call. Elapsed time alone must not turn the Escape into a key:
    // the bytes already waiting have to be looked at first.
    busy_for(platform::ESCAPE_TIMEOUT_MS * 3);
    EXPECT_EQ(c.read_byte(0), 0);
    EXPECT_EQ(c.read_byte(0), 80);
}

// The sequence must vanish whole. If only its start were dropped, "2" or "~" would come out as
// typed keys.
TEST_F(PipeConsole, UnknownSequenceIsNoKey) {
    LinuxConsole& c = on_pipe();
    put(writer, "\x1b[2~");
    EXPECT_EQ(c.poll_byte(100), 0);
    EXPECT_EQ(c.read_byte(100), NO_BYTE);
    put(writer, "7");
    EXPECT_EQ(c.read_byte(1000), '7');
}

TEST_F(PipeConsole, LoneEscapeArrivesAfterAShortPause) {
    LinuxConsole& c = on_pipe();
    put(writer, "\x1b");
    const auto start = std::chrono::steady_clock::now();
    // Even a wait without limit has to end here, because the pending Escape sets a deadline of its
    // own.
    EXPECT_EQ(c.read_byte(-1), 27);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(platform::ESCAPE_TIMEOUT_MS - 5));
    EXPECT_EQ(c.read_byte(0), NO_BYTE);
}

// With the writer closed no more bytes can complete a sequence, so the Escape counts as a key and
// must come out before LINE_GONE.
TEST_F(PipeConsole, LoneEscapeIsKeptWhenInputEnds) {
    LinuxConsole& c = on_pipe();
    put(writer, "z\x1b");
    close_writer();
    EXPECT_EQ(c.read_byte(-1), 'z');
    EXPECT_EQ(c.read_byte(-1), 27);
    EXPECT_EQ(c.read_byte(-1), LINE_GONE);
}

TEST_F(PipeConsole, DoorwayKeyAfterEnterKeepsItsZero) {
    LinuxConsole& c = on_pipe();
    put(writer, "\r");
    EXPECT_EQ(c.read_byte(1000), 13) << "the Enter itself is not held back";
    // Waiting here lets the window after the CR run out while the console watches an empty line.
    // The NUL that follows then starts a key instead of being dropped as the tail of the Enter.
    EXPECT_EQ(c.poll_byte(LINE_END_WINDOW_MS * 5), 0);
    // The explicit length is needed because the text holds NULs; without it the string would end
    // before its first byte.
    put(writer, std::string("\0Q\0S", 4));  // PgDn and Delete
    EXPECT_EQ(c.read_byte(1000), 0);
    EXPECT_EQ(c.read_byte(1000), 'Q');
    EXPECT_EQ(c.read_byte(1000), 0);
    EXPECT_EQ(c.read_byte(1000), 'S');
}

// A telnet client's LF or NUL that came with its CR but is read only after the program has
// dealt with the Enter still ends the line: it must not become a key of its own.
TEST_F(PipeConsole, LineEndTailReadLateStillBelongsToItsCarriageReturn) {
    for (const std::string& tail : {std::string("\n"), std::string(1, '\0')}) {
        LinuxConsole& c = on_pipe();
        put(writer, "\r");
        EXPECT_EQ(c.read_byte(1000), 13);
        put(writer, tail);
        // The window passes here as well, but with no call to the console, so it has not seen the
        // line stay empty. The tail must still be dropped and "x" be the next key.
        busy_for(LINE_END_WINDOW_MS * 3);
        put(writer, "x");
        EXPECT_EQ(c.read_byte(1000), 'x') << static_cast<int>(tail[0]);
    }
}

TEST_F(PipeConsole, Utf8TypingBecomesCodePage437) {
    LinuxConsole& c = on_pipe();
    c.set_utf8(true);
    put(writer, "Jos\xC3");
    EXPECT_EQ(c.read_byte(1000), 'J');
    EXPECT_EQ(c.read_byte(1000), 'o');
    EXPECT_EQ(c.read_byte(1000), 's');
    EXPECT_EQ(c.poll_byte(0), 0) << "half a character is no key yet";
    put(writer, "\xA9");
    EXPECT_EQ(c.read_byte(1000), 0x82) << "é";
    // A box line, a byte no UTF-8 has, a character code page 437 lacks, a character broken off
    // by a sequence, and Enter.
    put(writer, "─\xFF€\xC3\x1b[A\r");
    // The box line gives 0xC4, then \xFF, € and the unfinished \xC3 give nothing, the up arrow
    // gives 0 and 72, and Enter gives 13.
    const int expected[] = {0xC4, 0, 72, 13};
    for (const int byte : expected) {
        EXPECT_EQ(c.read_byte(1000), byte);
    }
    EXPECT_EQ(c.read_byte(0), NO_BYTE);
}

// UTF-8 is off unless set_utf8 turns it on: the two bytes of é stay two keys.
TEST_F(PipeConsole, WithoutUtf8HighBytesPassAsTheyAre) {
    LinuxConsole& c = on_pipe();
    put(writer, "\xC3\xA9\x82");
    EXPECT_EQ(c.read_byte(1000), 0xC3);
    EXPECT_EQ(c.read_byte(1000), 0xA9);
    EXPECT_EQ(c.read_byte(1000), 0x82);
}

TEST_F(PipeConsole, EndlessSequenceIsSwallowedAndTheNextKeyCounts) {
    LinuxConsole& c = on_pipe();
    // The writing needs its own thread: 64 blocks of 64 KiB make 4 MiB, far more than a pipe
    // holds, so put() blocks until the console reads.
    std::thread caller([this] {
        const std::string digits(std::size_t{64} * 1024, '1');
        put(writer, "\x1b[");
        for (int i = 0; i < 64; ++i) {
            put(writer, digits);
        }
        put(writer, "~5");
    });
    const int key = c.read_byte(60000);
    caller.join();
    EXPECT_EQ(key, '5');
}

// A wait for ever sleeps in the kernel until input comes; after an Enter it wakes once more,
// when the line end's window has passed.
TEST_F(PipeConsole, WaitingForEverWakesOnlyForInput) {
    LinuxConsole& c = on_pipe();
    put(writer, "\r");
    EXPECT_EQ(c.read_byte(1000), 13);
    std::thread caller([this] {
        std::this_thread::sleep_for(milliseconds(600));
        put(writer, "k");
    });
    const long before = voluntary_switches();
    const int key = c.read_byte(-1);
    const long switches = voluntary_switches() - before;
    caller.join();
    EXPECT_EQ(key, 'k');
    // Input and the end of the line-end window account for two wake-ups, and the rest is slack. A
    // wait that looked every 10 ms would wake about 60 times in the 600 ms.
    EXPECT_LE(switches, 4) << "the wait woke up without a reason";
}

// Bytes written before the end are still delivered, and poll_byte reports the waiting "b" as 1.
// Only then does LINE_GONE come, and it stays for both calls and whatever the timeout.
TEST_F(PipeConsole, EndOfInputIsLineGoneForEver) {
    LinuxConsole& c = on_pipe();
    put(writer, "ab");
    close_writer();
    EXPECT_EQ(c.read_byte(-1), 'a');
    EXPECT_EQ(c.poll_byte(-1), 1);
    EXPECT_EQ(c.read_byte(-1), 'b');
    EXPECT_EQ(c.read_byte(-1), LINE_GONE);
    EXPECT_EQ(c.read_byte(100), LINE_GONE);
    EXPECT_EQ(c.poll_byte(0), LINE_GONE);
    EXPECT_EQ(c.poll_byte(-1), LINE_GONE);
}

TEST_F(PipeConsole, TimeoutIsHonoured) {
    LinuxConsole& c = on_pipe();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(c.read_byte(100), NO_BYTE);
    // Only the lower bound is checked, since a busy machine may return any amount later.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
}

TEST_F(PipeConsole, WaitingCostsNoProcessorTime) {
    LinuxConsole& c = on_pipe();
    const double before = thread_cpu_ms();
    EXPECT_EQ(c.read_byte(300), NO_BYTE);
    put(writer, "\x1b[1;");  // an unfinished sequence: the escape timer runs as well
    EXPECT_EQ(c.poll_byte(300), 0);
    // The two waits last about 600 ms together, so a spinning loop would use several times the 100
    // ms allowed.
    EXPECT_LT(thread_cpu_ms() - before, 100.0) << "the console spins while it waits";
}

TEST(ClosedConsole, InvalidDescriptorIsLineGone) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    close(fds[1]);
    // The number no longer names an open descriptor. The endless wait below must notice this and
    // return instead of sleeping.
    LinuxConsole c(fds[0]);
    EXPECT_EQ(c.read_byte(-1), LINE_GONE);
}

// The console on the program's side of a pseudo-terminal in raw mode.
class PtyConsole : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        termios raw{};
        tcgetattr(slave, &raw);
        // Without raw mode the terminal would hold input back until a line end, echo it and turn
        // CR into LF, so the console would not see the bytes as sent.
        cfmakeraw(&raw);
        tcsetattr(slave, TCSANOW, &raw);
        console = LinuxConsole(slave);
    }
    void TearDown() override {
        // The hang-up test closes the master itself and leaves -1 here.
        if (master >= 0) {
            close(master);
        }
        close(slave);
    }
    int master = -1;
    int slave = -1;
    LinuxConsole console{-1};
};

// The application forms ESC O A, ESC O y and ESC O M give the up arrow, "9" and Enter, and ESC [ K
// gives 0 and 79.
TEST_F(PtyConsole, DecodesTerminalKeys) {
    put(master, "\x1bOA\x1bOy\x1bOM\x1b[K");
    const int expected[] = {0, 72, '9', 13, 0, 79};
    for (const int byte : expected) {
        EXPECT_EQ(console.read_byte(1000), byte);
    }
    put(master, "\x1b[");
    EXPECT_EQ(console.poll_byte(0), 0);
    put(master, "B");
    EXPECT_EQ(console.read_byte(1000), 0);
    EXPECT_EQ(console.read_byte(1000), 80);
}

TEST_F(PtyConsole, LoneEscape) {
    put(master, "\x1b");
    EXPECT_EQ(console.read_byte(-1), 27);
}

TEST_F(PtyConsole, HangUpIsLineGone) {
    put(master, "q");
    EXPECT_EQ(console.read_byte(1000), 'q');
    // Closing the only master descriptor hangs up the slave, which is how a dropped line looks to
    // the program.
    close(master);
    master = -1;
    EXPECT_EQ(console.read_byte(-1), LINE_GONE);
    EXPECT_EQ(console.poll_byte(0), LINE_GONE);
}

}  // namespace

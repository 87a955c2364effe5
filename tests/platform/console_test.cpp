#include <gtest/gtest.h>
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "fakes.h"
#include "platform/linux_console.h"

namespace {

using platform::CursorKey;
using platform::KEY_BACKSPACE;
using platform::KEY_ENTER;
using platform::KEY_ESCAPE;
using platform::KeyRead;
using platform::LINE_END_WINDOW_MS;
using platform::LinuxConsole;
using platform::Wake;
using std::chrono::milliseconds;

KeyRead ch(unsigned char c) {
    return platform::character_key(c);
}
KeyRead cursor(CursorKey name) {
    return platform::cursor_key(name);
}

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

TEST_F(PipeConsole, GivesDecodedKeysInOrder) {
    LinuxConsole& c = on_pipe();
    put(writer, "a\x1b[A\x7f\r\n5");
    EXPECT_EQ(c.read(1000), ch('a'));
    EXPECT_EQ(c.read(1000), cursor(CursorKey::up));
    EXPECT_EQ(c.read(1000), KEY_BACKSPACE);
    EXPECT_EQ(c.read(1000), KEY_ENTER);
    EXPECT_EQ(c.read(1000), ch('5'));
    EXPECT_EQ(c.read(0), Wake::quiet);
}

TEST_F(PipeConsole, PollDoesNotTakeTheByte) {
    LinuxConsole& c = on_pipe();
    EXPECT_EQ(c.poll(0), Wake::quiet);
    put(writer, "x");
    EXPECT_EQ(c.poll(1000), Wake::key);
    EXPECT_EQ(c.poll(0), Wake::key);
    EXPECT_EQ(c.read(0), ch('x'));
    EXPECT_EQ(c.poll(0), Wake::quiet);
}

// A glance that is not due answers from the keys already decoded and never reads the line; a
// due one looks as poll(0) does, and what it found then stays seen.
TEST_F(PipeConsole, OnlyADueGlanceAsksTheLine) {
    LinuxConsole& c = on_pipe();
    EXPECT_FALSE(c.glance(true));
    put(writer, "x");
    EXPECT_FALSE(c.glance(false)) << "the byte is still on the line, unread";
    EXPECT_EQ(c.poll(1000), Wake::key);
    EXPECT_TRUE(c.glance(false));
    EXPECT_TRUE(c.glance(true));
    EXPECT_EQ(c.read(0), ch('x'));
    EXPECT_FALSE(c.glance(false));
    EXPECT_FALSE(c.glance(true));
}

TEST_F(PipeConsole, SequenceSplitAcrossWritesIsOneKey) {
    LinuxConsole& c = on_pipe();
    put(writer, "\x1b[");
    EXPECT_EQ(c.poll(0), Wake::quiet) << "half a sequence is no key";
    put(writer, "6~");
    EXPECT_EQ(c.read(1000), cursor(CursorKey::page_down));
}

// The rest of a sequence that came while the program was busy still belongs to it, however
// long the program took to come back.
TEST_F(PipeConsole, SequenceFinishedWhileTheProgramWasBusyIsOneKey) {
    LinuxConsole& c = on_pipe();
    put(writer, "a\x1b");
    EXPECT_EQ(c.read(1000), ch('a'));
    put(writer, "[B");
    busy_for(platform::ESCAPE_TIMEOUT_MS * 3);
    EXPECT_EQ(c.read(0), cursor(CursorKey::down));
}

TEST_F(PipeConsole, UnknownSequenceIsNoKey) {
    LinuxConsole& c = on_pipe();
    put(writer, "\x1b[2~");
    EXPECT_EQ(c.poll(100), Wake::quiet);
    EXPECT_EQ(c.read(100), Wake::quiet);
    put(writer, "7");
    EXPECT_EQ(c.read(1000), ch('7'));
}

TEST_F(PipeConsole, LoneEscapeArrivesAfterAShortPause) {
    LinuxConsole& c = on_pipe();
    put(writer, "\x1b");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(c.read(-1), KEY_ESCAPE);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(platform::ESCAPE_TIMEOUT_MS - 5));
    EXPECT_EQ(c.read(0), Wake::quiet);
}

TEST_F(PipeConsole, LoneEscapeIsKeptWhenInputEnds) {
    LinuxConsole& c = on_pipe();
    put(writer, "z\x1b");
    close_writer();
    EXPECT_EQ(c.read(-1), ch('z'));
    EXPECT_EQ(c.read(-1), KEY_ESCAPE);
    EXPECT_EQ(c.read(-1), Wake::line_gone);
}

TEST_F(PipeConsole, DoorwayKeyAfterEnterIsOneKey) {
    LinuxConsole& c = on_pipe();
    put(writer, "\r");
    EXPECT_EQ(c.read(1000), KEY_ENTER) << "the Enter itself is not held back";
    EXPECT_EQ(c.poll(LINE_END_WINDOW_MS * 5), Wake::quiet);
    put(writer, std::string("\0Q\0S", 4));  // PgDn and Delete
    EXPECT_EQ(c.read(1000), cursor(CursorKey::page_down));
    EXPECT_EQ(c.read(1000), platform::key_of_scan_code(83));
    EXPECT_EQ(c.read(0), Wake::quiet);
}

// A doorway key whose scan code comes in a later write, as on a slow line, is one key too; a 0
// that nothing follows is none.
TEST_F(PipeConsole, DoorwayKeySplitAcrossWrites) {
    LinuxConsole& c = on_pipe();
    put(writer, std::string(1, '\0'));
    EXPECT_EQ(c.poll(0), Wake::quiet) << "half a doorway key is no key";
    put(writer, "H");
    EXPECT_EQ(c.read(1000), cursor(CursorKey::up));
    put(writer, std::string(1, '\0'));
    EXPECT_EQ(c.read(platform::ESCAPE_TIMEOUT_MS * 4), Wake::quiet);
    put(writer, "H");
    EXPECT_EQ(c.read(1000), ch('H'));
}

// A telnet client's LF or NUL that came with its CR but is read only after the program has
// dealt with the Enter still ends the line: it must not become a key of its own.
TEST_F(PipeConsole, LineEndTailReadLateStillBelongsToItsCarriageReturn) {
    for (const std::string& tail : {std::string("\n"), std::string(1, '\0')}) {
        LinuxConsole& c = on_pipe();
        put(writer, "\r");
        EXPECT_EQ(c.read(1000), KEY_ENTER);
        put(writer, tail);
        busy_for(LINE_END_WINDOW_MS * 3);
        put(writer, "x");
        EXPECT_EQ(c.read(1000), ch('x')) << static_cast<int>(tail[0]);
    }
}

TEST_F(PipeConsole, Utf8TypingBecomesCodePage437) {
    LinuxConsole& c = on_pipe();
    c.set_utf8(true);
    put(writer, "Jos\xC3");
    EXPECT_EQ(c.read(1000), ch('J'));
    EXPECT_EQ(c.read(1000), ch('o'));
    EXPECT_EQ(c.read(1000), ch('s'));
    EXPECT_EQ(c.poll(0), Wake::quiet) << "half a character is no key yet";
    put(writer, "\xA9");
    EXPECT_EQ(c.read(1000), ch(0x82)) << "é";
    // A box line, a byte no UTF-8 has, a character code page 437 lacks, a character broken off
    // by a sequence, and Enter.
    put(writer, "─\xFF€\xC3\x1b[A\r");
    const KeyRead expected[] = {ch(0xC4), cursor(CursorKey::up), KEY_ENTER};
    for (const KeyRead& key : expected) {
        EXPECT_EQ(c.read(1000), key);
    }
    EXPECT_EQ(c.read(0), Wake::quiet);
}

TEST_F(PipeConsole, WithoutUtf8HighBytesPassAsTheyAre) {
    LinuxConsole& c = on_pipe();
    put(writer, "\xC3\xA9\x82");
    EXPECT_EQ(c.read(1000), ch(0xC3));
    EXPECT_EQ(c.read(1000), ch(0xA9));
    EXPECT_EQ(c.read(1000), ch(0x82));
}

TEST_F(PipeConsole, EndlessSequenceIsSwallowedAndTheNextKeyCounts) {
    LinuxConsole& c = on_pipe();
    std::thread caller([this] {
        const std::string digits(std::size_t{64} * 1024, '1');
        put(writer, "\x1b[");
        for (int i = 0; i < 64; ++i) {
            put(writer, digits);
        }
        put(writer, "~5");
    });
    const KeyRead key = c.read(60000);
    caller.join();
    EXPECT_EQ(key, ch('5'));
}

// A wait for ever sleeps in the kernel until input comes; after an Enter it wakes once more,
// when the line end's window has passed.
TEST_F(PipeConsole, WaitingForEverWakesOnlyForInput) {
    LinuxConsole& c = on_pipe();
    put(writer, "\r");
    EXPECT_EQ(c.read(1000), KEY_ENTER);
    std::thread caller([this] {
        std::this_thread::sleep_for(milliseconds(600));
        put(writer, "k");
    });
    const long before = voluntary_switches();
    const KeyRead key = c.read(-1);
    const long switches = voluntary_switches() - before;
    caller.join();
    EXPECT_EQ(key, ch('k'));
    EXPECT_LE(switches, 4) << "the wait woke up without a reason";
}

TEST_F(PipeConsole, EndOfInputIsLineGoneForEver) {
    LinuxConsole& c = on_pipe();
    put(writer, "ab");
    close_writer();
    EXPECT_EQ(c.read(-1), ch('a'));
    EXPECT_EQ(c.poll(-1), Wake::key);
    EXPECT_EQ(c.read(-1), ch('b'));
    EXPECT_EQ(c.read(-1), Wake::line_gone);
    EXPECT_EQ(c.read(100), Wake::line_gone);
    EXPECT_EQ(c.poll(0), Wake::line_gone);
    EXPECT_EQ(c.poll(-1), Wake::line_gone);
}

TEST_F(PipeConsole, TimeoutIsHonoured) {
    LinuxConsole& c = on_pipe();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(c.read(100), Wake::quiet);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
}

TEST_F(PipeConsole, WaitingCostsNoProcessorTime) {
    LinuxConsole& c = on_pipe();
    const double before = thread_cpu_ms();
    EXPECT_EQ(c.read(300), Wake::quiet);
    put(writer, "\x1b[1;");  // an unfinished sequence: the escape timer runs as well
    EXPECT_EQ(c.poll(300), Wake::quiet);
    EXPECT_LT(thread_cpu_ms() - before, 100.0) << "the console spins while it waits";
}

TEST(ClosedConsole, InvalidDescriptorIsLineGone) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    close(fds[1]);
    LinuxConsole c(fds[0]);
    EXPECT_EQ(c.read(-1), Wake::line_gone);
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

TEST_F(PtyConsole, DecodesTerminalKeys) {
    put(master, "\x1bOA\x1bOy\x1bOM\x1b[K");
    const KeyRead expected[] = {cursor(CursorKey::up), ch('9'), KEY_ENTER, cursor(CursorKey::end)};
    for (const KeyRead& key : expected) {
        EXPECT_EQ(console.read(1000), key);
    }
    put(master, "\x1b[");
    EXPECT_EQ(console.poll(0), Wake::quiet);
    put(master, "B");
    EXPECT_EQ(console.read(1000), cursor(CursorKey::down));
}

TEST_F(PtyConsole, LoneEscape) {
    put(master, "\x1b");
    EXPECT_EQ(console.read(-1), KEY_ESCAPE);
}

TEST_F(PtyConsole, HangUpIsLineGone) {
    put(master, "q");
    EXPECT_EQ(console.read(1000), ch('q'));
    close(master);
    master = -1;
    EXPECT_EQ(console.read(-1), Wake::line_gone);
    EXPECT_EQ(console.poll(0), Wake::line_gone);
}

}  // namespace

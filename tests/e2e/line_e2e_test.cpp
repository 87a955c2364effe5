// The caller's line on a pseudo-terminal, as the real program meets it: an idle caller costs no
// wake-ups, an endless escape sequence costs no memory, typed or in a document, control strings
// typed at a prompt give no keys, a doorway key after Enter keeps its 0, and UTF-8 lines carry
// accented names and box drawing both ways.
#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "e2e_support.h"
#include "pty_runner.h"

#if defined(__SANITIZE_ADDRESS__)
#define TANGORYL_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TANGORYL_TEST_SANITIZED 1
#endif
#endif
#ifndef TANGORYL_TEST_SANITIZED
#define TANGORYL_TEST_SANITIZED 0
#endif

namespace {

namespace fs = std::filesystem;
using e2e::Ending;
using e2e::PtyRun;
using e2e::RunOptions;
using e2e::why;

using e2e::BOX_TOP_CP437;
using e2e::BOX_TOP_UTF8;
using e2e::START_PROMPT;
using e2e::WAIT_MS;

// A number field of /proc/<pid>/status ("VmRSS", "voluntary_ctxt_switches"), or -1.
long status_field(pid_t pid, const std::string& name) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, name.size() + 1, name + ":") == 0) {
            return std::strtol(line.c_str() + name.size() + 1, nullptr, 10);
        }
    }
    return -1;
}

long wake_ups(const PtyRun& run) {
    return status_field(run.pid(), "voluntary_ctxt_switches");
}

// Waits until the program has read more than `read_before` bytes and sleeps in poll() without
// a timeout: after the bytes it took, it has seen the line quiet, and only input wakes it now.
bool settled(const PtyRun& run, long long read_before = -1) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
    while (run.bytes_read() <= read_before || !run.waits_without_timeout()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A remote caller without an idle limit, whom nothing but the line wakes.
RunOptions remote_run(const std::string& directory) {
    RunOptions options;
    options.directory = directory;
    options.arguments = {"P2"};
    options.environment = {{"TANGORYL_IDLE_LIMIT", "0"}};
    return options;
}

// A directory of its own for a run, with the instruction documents.
class LineDirectory : public ::testing::Test {
  protected:
    void SetUp() override { e2e::copy_documents(directory); }

    std::string file(const char* name) const { return e2e::file_content(directory / name); }

    e2e::TemporaryFolder folder{"tangoryl-line"};
    const fs::path& directory = folder.path();
};

// A caller who sits at a prompt on a pseudo-terminal, which has no modem status, costs nothing:
// the program sleeps in the kernel until a byte or the hang-up comes. After an Enter at a prompt
// that ignores it, the line end's window passes, and then it sleeps the same way.
TEST_F(LineDirectory, AnIdleCallerCostsNoWakeUps) {
    PtyRun run(remote_run(directory.string()));
    ASSERT_TRUE(run.wait_for_text(START_PROMPT, WAIT_MS)) << why(run);
    run.read_output(100);
    ASSERT_TRUE(settled(run)) << "waits with a timeout";
    const long at_prompt = wake_ups(run);
    ASSERT_GE(at_prompt, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(wake_ups(run), at_prompt) << "woke up while the caller was idle";

    const long long read_before = run.bytes_read();
    run.type("\r");
    ASSERT_TRUE(settled(run, read_before)) << "still waits with a timeout after the line end";
    const long after_enter = wake_ups(run);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(wake_ups(run), after_enter) << "woke up while the caller was idle after an Enter";

    run.type(" ");
    EXPECT_TRUE(run.wait_for_text("Do you need instructions?", WAIT_MS)) << why(run);
}

// With the idle limit of a remote caller (five minutes unless the operator sets one), the wait
// at a prompt sleeps until the warning half a minute before the limit, and not a moment less.
TEST_F(LineDirectory, AnIdleCallerWakesOnlyForTheIdleWarning) {
    RunOptions options = remote_run(directory.string());
    options.environment.clear();
    PtyRun run(options);
    ASSERT_TRUE(run.wait_for_text(START_PROMPT, WAIT_MS)) << why(run);
    ASSERT_TRUE(e2e::wait_until(
        run, [&] { return run.poll_timeout_ms().value_or(0) > 1000; }, WAIT_MS))
        << "the wait has no long timeout";
    const long long timeout = *run.poll_timeout_ms();
    EXPECT_LE(timeout, 270'000);
    EXPECT_GT(timeout, 270'000 - WAIT_MS);
}

// 16 MB of one escape sequence (ESC [ and digits) is swallowed without holding on to it, and the
// game answers the next key.
TEST_F(LineDirectory, AnEndlessEscapeSequenceCostsNoMemory) {
    PtyRun run(remote_run(directory.string()));
    ASSERT_TRUE(run.wait_for_text(START_PROMPT, WAIT_MS)) << why(run);
    const long before_kb = status_field(run.pid(), "VmRSS");
    ASSERT_GT(before_kb, 0);

    const std::string digits(1 << 20, '7');
    run.type("\x1b[");
    for (int megabyte = 0; megabyte < 16; ++megabyte) {
        run.type(digits);
    }
    run.type("~ ");
    ASSERT_TRUE(run.wait_for_text("Do you need instructions?", WAIT_MS)) << why(run);

    const long rss_kb = status_field(run.pid(), "VmRSS");
    const long peak_kb = status_field(run.pid(), "VmHWM");
    // The sanitizers' own memory makes any run larger; there only the growth counts, and the
    // peak may stem from the start.
    constexpr long MEGABYTE_KB = 1024;
    const long limit_kb = TANGORYL_TEST_SANITIZED ? before_kb + 4 * MEGABYTE_KB : 8 * MEGABYTE_KB;
    EXPECT_LT(rss_kb, limit_kb) << "resident before the flood: " << before_kb << " kB";
    EXPECT_LT(peak_kb, limit_kb + (TANGORYL_TEST_SANITIZED ? 4 * MEGABYTE_KB : 0))
        << "resident before the flood: " << before_kb << " kB";
}

// An instruction document may hold anything: ESC [ and 8 MB of digits, which a DOS screen reads
// as one cursor placement, is printed and followed without the program holding on to it. The
// page ends where the placement put the cursor (beyond row 22), and the text after it comes on
// the next page.
TEST_F(LineDirectory, ALongSequenceInADocumentCostsNoMemory) {
    {
        std::ofstream document(directory / "TANGORYL.DOC", std::ios::binary);
        document << "Before it\n\x1b[";
        const std::string digits(1 << 20, '7');
        for (int megabyte = 0; megabyte < 8; ++megabyte) {
            document << digits;
        }
        document << "HAfter it\n";
    }
    PtyRun run(remote_run(directory.string()));
    ASSERT_TRUE(run.wait_for_text(START_PROMPT, WAIT_MS)) << why(run);
    run.type(" ");
    ASSERT_TRUE(run.wait_for_text("Do you need instructions?", WAIT_MS)) << why(run);
    run.type("y");
    ASSERT_TRUE(run.wait_for_text("[1-4,Q]", WAIT_MS)) << why(run);
    const long before_kb = status_field(run.pid(), "VmHWM");
    ASSERT_GT(before_kb, 0);

    run.type("1");
    // A minute and more for the 8 MB, checked one character at a time, on a busy machine.
    ASSERT_TRUE(run.wait_for_text("Press any key to continue", 30 * WAIT_MS)) << why(run);
    EXPECT_EQ(run.screen().text(1, 1, 9), "Before it") << why(run);
    // The sanitizers' own memory makes any run larger; there only the growth counts.
    const long peak_kb = status_field(run.pid(), "VmHWM");
    constexpr long MEGABYTE_KB = 1024;
    EXPECT_LT(peak_kb, before_kb + 4 * MEGABYTE_KB) << "peak before the document: " << before_kb;
    if (!TANGORYL_TEST_SANITIZED) {
        EXPECT_LT(peak_kb, 8 * MEGABYTE_KB);
    }

    run.type(" ");
    ASSERT_TRUE(run.wait_for_text("After it", WAIT_MS)) << why(run);
    EXPECT_EQ(run.screen().text(1, 1, 8), "After it") << why(run);
}

// A terminal's control strings (OSC, DCS, APC, PM, SOS) typed at the name prompt give no keys,
// on a code page 437 line and on a UTF-8 one: the name is what was typed around them.
TEST_F(LineDirectory, ControlStringsTypedAtANamePromptGiveNoKeys) {
    struct Case {
        const char* name;
        std::string typed;
    };
    const Case cases[] = {
        {"a window title", "Ann\x1b]0;hello world\x07"},
        {"one of each kind",
         "A\x1b]2;h\xc3\xa9llo "
         "\xe2\x94\x80\x1b\\n\x1bP1$r0m\x07x\x1b\\n\x1b_Gf=24\x1b\\\x1b^pm\x1b\\"
         "\x1bXsos\r\x1b\\"},
    };
    for (const bool utf8 : {false, true}) {
        for (const Case& c : cases) {
            const std::string what = std::string(c.name) + (utf8 ? ", UTF-8" : ", code page 437");
            RunOptions options = remote_run(directory.string());
            if (utf8) {
                options.charset = "UTF-8";
            }
            PtyRun run(options);
            ASSERT_TRUE(run.wait_for_text(START_PROMPT, WAIT_MS)) << what << why(run);
            run.type(" ");
            ASSERT_TRUE(run.wait_for_text("Do you need instructions?", WAIT_MS))
                << what << why(run);
            run.type("n2");
            ASSERT_TRUE(run.wait_for_text("Player one's name:", WAIT_MS)) << what << why(run);
            run.type(c.typed + "\r");
            ASSERT_TRUE(run.wait_for_text("Player two's name:", WAIT_MS)) << what << why(run);
            EXPECT_EQ(run.screen().text(36, 16, 12), "Ann         ") << what << why(run);
        }
    }
}

// A doorway-mode terminal sends PgDn as 0 and 81 ('Q'). Pressed some time after an Enter, it is
// the menu's item 3, not Q for quit.
TEST_F(LineDirectory, ADoorwayKeyAfterEnterKeepsItsZero) {
    for (const bool remote : {false, true}) {
        RunOptions options = remote_run(directory.string());
        if (!remote) {
            options.arguments.clear();
        }
        PtyRun run(options);
        ASSERT_TRUE(run.wait_for_text(START_PROMPT, WAIT_MS)) << why(run);
        run.type(" ");
        ASSERT_TRUE(run.wait_for_text("Do you need instructions?", WAIT_MS)) << why(run);
        run.type("y");
        ASSERT_TRUE(run.wait_for_text("[1-4,Q]", WAIT_MS)) << why(run);
        ASSERT_TRUE(settled(run));
        const long long read_before = run.bytes_read();
        run.type("\r");  // the menu ignores Enter
        ASSERT_TRUE(settled(run, read_before)) << "the Enter is read, the line end is over";
        run.type(std::string("\0Q", 2));
        EXPECT_TRUE(run.wait_for_text("Version 1.02 of Tangoryl offers:", WAIT_MS))
            << (remote ? "remote " : "local ") << why(run);
    }
}

// At a local UTF-8 terminal (LANG names a locale this machine need not have) the typed é is
// stored as the code page 437 byte 0x82, shown as é in one column, and kept so in SCORES.DAT.
TEST_F(LineDirectory, AnAccentedNameTypedAtALocalUtf8Terminal) {
    // Ten places of score -1, so that the quitter's total of 0 enters the Hall of Fame.
    std::string table;
    for (int place = 0; place < 10; ++place) {
        std::string record(28, '\0');
        record.replace(0, 3, "Old");
        record[12] = '\xff';
        record[13] = '\xff';
        table += record;
    }
    { std::ofstream(directory / "SCORES.DAT", std::ios::binary) << table; }

    RunOptions options;
    options.directory = directory.string();
    options.lang = "en_US.UTF-8";
    PtyRun run(options);
    ASSERT_TRUE(run.wait_for_text(START_PROMPT, WAIT_MS)) << why(run);
    run.type(" \r1");
    ASSERT_TRUE(run.wait_for_text("Player's name:", WAIT_MS)) << why(run);
    run.type("Jos\xc3");
    run.read_output(100);
    run.type("\xa9\r");  // the é split between two reads
    ASSERT_TRUE(run.wait_for_text("Move [#,?]", WAIT_MS)) << why(run);
    run.read_output(200);
    EXPECT_NE(run.output().find("Jos\xc3\xa9"), std::string::npos) << "echoed as UTF-8";
    EXPECT_EQ(run.screen().text(3, 5, 5), "José ") << why(run);
    EXPECT_EQ(run.screen().glyph(6, 5), 0x82) << why(run);

    run.type("q");
    ASSERT_TRUE(run.wait_for_text("Quit. Are you sure?", WAIT_MS)) << why(run);
    run.type("y");
    ASSERT_TRUE(run.wait_for_text("Press any key to continue", WAIT_MS)) << why(run);
    run.read_output(200);
    EXPECT_EQ(run.screen().text(26, 9, 5), "José ") << why(run);

    const std::string saved = file("SCORES.DAT");
    ASSERT_GE(saved.size(), 28u);
    EXPECT_EQ(saved.substr(0, 5), std::string("Jos\x82\0", 5));
    run.type(" ");
    ASSERT_TRUE(run.wait_for_text("Thank you for playing Tangoryl!", WAIT_MS)) << why(run);
    run.type(" ");
    const Ending ending = run.wait_for_exit(WAIT_MS);
    ASSERT_TRUE(ending.finished);
    EXPECT_EQ(ending.exit_code, 0);
}

// TANGORYL_CHARSET=utf-8 makes a remote line UTF-8 both ways.
TEST_F(LineDirectory, ARemoteUtf8LineSendsAndReadsUtf8) {
    RunOptions options = remote_run(directory.string());
    options.charset = "UTF-8";
    PtyRun run(options);
    ASSERT_TRUE(run.wait_for_text(START_PROMPT, WAIT_MS)) << why(run);
    run.type(" ");
    ASSERT_TRUE(run.wait_for_text("Do you need instructions?", WAIT_MS)) << why(run);
    EXPECT_NE(run.output().find(BOX_TOP_UTF8), std::string::npos);
    EXPECT_EQ(run.output().find(BOX_TOP_CP437), std::string::npos);
    run.type("n2");
    ASSERT_TRUE(run.wait_for_text("Player one's name:", WAIT_MS)) << why(run);
    run.type("Zoë─\r");
    ASSERT_TRUE(run.wait_for_text("Player two's name:", WAIT_MS)) << why(run);
    EXPECT_EQ(run.screen().text(36, 16, 5), "Zoë─ ") << why(run);
    EXPECT_EQ(run.screen().glyph(38, 16), 0x89) << why(run);
}

TEST(LineCharset, AnUnknownCharsetIsRefusedBeforeTheTerminalIsTouched) {
    for (const bool local : {true, false}) {
        RunOptions options;
        options.directory = e2e::data_directory();
        if (!local) {
            options.arguments = {"P2"};
        }
        options.charset = "latin1";
        PtyRun run(options);
        const Ending ending = run.wait_for_exit(WAIT_MS);
        ASSERT_TRUE(ending.finished);
        EXPECT_EQ(ending.exit_code, 1);
        // A remote run's standard error here is the caller's line, which is told no more.
        EXPECT_EQ(run.output(),
                  local ? "TANGORYL_CHARSET must be utf-8, utf8 or cp437 (it is \"latin1\").\r\n"
                        : "This door is not set up right.\r\n");
        EXPECT_EQ(run.output().find('\x1b'), std::string::npos) << "nothing else is shown";
        EXPECT_TRUE(e2e::same_settings(run.settings(), run.settings_before()));
    }
}

}  // namespace

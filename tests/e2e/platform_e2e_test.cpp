// The real program on a pseudo-terminal: the terminal's settings, the ways a run ends (every
// signal that ends it gives the terminal back), the size check, the character set and keys as a
// terminal sends them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "pty_runner.h"

namespace {

using e2e::Ending;
using e2e::PtyRun;
using e2e::RunOptions;
using e2e::why;

using e2e::BOX_TOP_CP437;
using e2e::BOX_TOP_UTF8;
using e2e::START_PROMPT;
using e2e::WAIT_MS;

// With no arguments the game runs in local mode. The working directory is the data folder, so
// cases that need something else copy these options and change them.
RunOptions local_run() {
    RunOptions options;
    options.directory = e2e::data_directory();
    return options;
}

// The port is the single command line argument, and its presence is what selects remote mode.
RunOptions remote_run(const char* port = "P2") {
    RunOptions options = local_run();
    options.arguments = {port};
    return options;
}

// SIGTERM has to end the run as a signal death, not as an exit with a code: the parent sees signal
// == SIGTERM only if the program dies by it after putting the settings back.
TEST(ProgramOnTerminal, LocalRunIsRawAndSigtermRestoresTheTerminal) {
    PtyRun run(local_run());
    // The prompt shows that the program is up and has set its terminal. A signal sent earlier
    // could arrive before there was anything to restore.
    ASSERT_TRUE(run.wait_for_text(START_PROMPT, WAIT_MS)) << why(run);
    // Without this check the comparison at the end would also pass for a program that had left the
    // settings untouched.
    EXPECT_TRUE(e2e::is_raw(run.settings()));
    run.send_signal(SIGTERM);
    const Ending ending = run.wait_for_exit(WAIT_MS);
    ASSERT_TRUE(ending.finished);
    EXPECT_EQ(ending.signal, SIGTERM);
    // The settings are read through the test's own slave descriptor, which stays open after the
    // program is gone.
    EXPECT_TRUE(e2e::same_settings(run.settings(), run.settings_before()));
}

// The signal comes from kill(), not from a key: in raw mode ISIG is off, so the terminal itself
// would not turn Ctrl-C into SIGINT.
TEST(ProgramOnTerminal, SigintFromOutsideRestoresTheTerminal) {
    PtyRun run(local_run());
    ASSERT_TRUE(run.wait_for_text(START_PROMPT, WAIT_MS)) << why(run);
    run.send_signal(SIGINT);
    const Ending ending = run.wait_for_exit(WAIT_MS);
    ASSERT_TRUE(ending.finished);
    EXPECT_EQ(ending.signal, SIGINT);
    EXPECT_TRUE(e2e::same_settings(run.settings(), run.settings_before()));
}

// While it lives, runs started by the test make no core dump (they run in the data folder).
class NoCoreDumps {
  public:
    // Resource limits are inherited across fork and exec, so lowering the test's own limit covers
    // the programs it starts.
    NoCoreDumps() {
        getrlimit(RLIMIT_CORE, &saved_);
        // Starting from the saved pair keeps the hard limit. Only the soft one drops to 0, so the
        // destructor can raise it again without privileges.
        rlimit none = saved_;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_CORE, &none);
    }
    ~NoCoreDumps() { setrlimit(RLIMIT_CORE, &saved_); }
    NoCoreDumps(const NoCoreDumps&) = delete;
    NoCoreDumps& operator=(const NoCoreDumps&) = delete;

  private:
    rlimit saved_{};
};

// A door's CPU limit, a stray signal from the operator's tools or a crash, in the middle of a
// game: the run ends by that signal, and the local terminal is as it was before the run.
TEST(ProgramOnTerminal, EveryEndingSignalAtTheMovePromptRestoresTheTerminal) {
    // Declared before the loop so that it outlives each PtyRun made inside it.
    const NoCoreDumps no_core_dumps;
    // Some of these stand for crashes, but here they are sent with kill(), so no fault really
    // happens. SIGKILL could not be in the list, since a program cannot catch it and would have no
    // chance to restore anything.
    const std::vector<int> signals = {SIGXCPU,   SIGXFSZ, SIGUSR1, SIGUSR2, SIGALRM,
                                      SIGVTALRM, SIGPROF, SIGSEGV, SIGBUS,  SIGABRT,
                                      SIGFPE,    SIGILL,  SIGTRAP, SIGSYS,  SIGRTMIN};
    for (const int signal_number : signals) {
        // The text may sit in a buffer that a later strsignal call overwrites, so it is fetched
        // anew in each round and used only there.
        const char* name = strsignal(signal_number);
        PtyRun run(local_run());
        ASSERT_TRUE(run.wait_for_text(START_PROMPT, WAIT_MS)) << name << why(run);
        run.type(" ");
        ASSERT_TRUE(run.wait_for_text("Do you need instructions?", WAIT_MS)) << name << why(run);
        // Two answers typed ahead: Enter for the instructions question, then 1 for the number of
        // players. With one player the next prompt is "Player's name:", not "Player one's name:".
        run.type("\r1");
        ASSERT_TRUE(run.wait_for_text("Player's name:", WAIT_MS)) << name << why(run);
        run.type("Ann\r");
        ASSERT_TRUE(run.wait_for_text("Move [#,?]", WAIT_MS)) << name << why(run);
        // Checked again here because the signal now strikes in the middle of a game, after several
        // prompts have been answered.
        EXPECT_TRUE(e2e::is_raw(run.settings())) << name;
        run.send_signal(signal_number);
        const Ending ending = run.wait_for_exit(WAIT_MS);
        ASSERT_TRUE(ending.finished) << name;
        EXPECT_EQ(ending.signal, signal_number) << name;
        EXPECT_TRUE(e2e::same_settings(run.settings(), run.settings_before())) << name;
    }
}

// A cursor key is one key however the terminal sends it, and a name takes none: no letter of a
// sequence or of a doorway scan code lands in it.
TEST(ProgramOnTerminal, CursorKeysTypeNothingIntoAName) {
    PtyRun run(local_run());
    ASSERT_TRUE(run.wait_for_text(START_PROMPT, WAIT_MS)) << why(run);
    run.type(" ");
    ASSERT_TRUE(run.wait_for_text("Do you need instructions?", WAIT_MS)) << why(run);
    run.type("\r1");
    ASSERT_TRUE(run.wait_for_text("Player's name:", WAIT_MS)) << why(run);
    run.type("A\x1b[D\x1bOB\x1b[5~");
    run.type(std::string("\0K\0H", 4));  // Left and Up from a terminal in doorway mode
    run.type("B");
    ASSERT_TRUE(run.wait_for_text("Player's name: AB", WAIT_MS)) << why(run);
    EXPECT_EQ(run.screen().text(17, 16, 20), "Player's name: AB   ") << why(run);
}

// A shell with job control puts its own settings on the terminal while a job stands stopped; the
// run that is brought back must read keys as before, not echo them and hold them until Enter.
TEST(ProgramOnTerminal, ContinuedAfterAStopTakesTheTerminalBackRaw) {
    PtyRun run(local_run());
    ASSERT_TRUE(run.wait_for_text(START_PROMPT, WAIT_MS)) << why(run);
    run.send_signal(SIGSTOP);
    run.put_settings(run.settings_before());
    ASSERT_FALSE(e2e::is_raw(run.settings()));
    run.send_signal(SIGCONT);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
    while (!e2e::is_raw(run.settings()) && std::chrono::steady_clock::now() < give_up) {
        run.read_output(10);
    }
    EXPECT_TRUE(e2e::is_raw(run.settings()));
    run.type(" ");
    ASSERT_TRUE(run.wait_for_text("Do you need instructions?", WAIT_MS)) << why(run);
    run.send_signal(SIGTERM);
    ASSERT_TRUE(run.wait_for_exit(WAIT_MS).finished);
    EXPECT_TRUE(e2e::same_settings(run.settings(), run.settings_before()));
}

// With ISIG on, the terminal would turn these three bytes into SIGINT, SIGQUIT and SIGTSTP. Here
// they must reach the program as plain input.
TEST(ProgramOnTerminal, CtrlCIsJustAKey) {
    PtyRun run(local_run());
    ASSERT_TRUE(run.wait_for_text(START_PROMPT, WAIT_MS)) << why(run);
    run.type("\x03\x1c\x1a");  // Ctrl-C, Ctrl-\ and Ctrl-Z
    // Typed after the control keys, so the next question can appear only if the program was
    // neither ended nor stopped by them.
    run.type(" ");
    ASSERT_TRUE(run.wait_for_text("Do you need instructions?", WAIT_MS)) << why(run);
    // A timeout of 0 asks once, without waiting, whether the program has ended.
    EXPECT_FALSE(run.wait_for_exit(0).finished);
}

// Unlike SIGTERM and SIGINT, a hang-up is turned into an ordinary exit with code 1, so exit_code
// is checked here and not signal.
TEST(ProgramOnTerminal, HangUpSignalEndsWithOneAndRestores) {
    // The empty string stands for local mode. It must not be passed on, because an empty argument
    // is still an argument.
    for (const char* port : {"", "P2"}) {
        RunOptions options = local_run();
        if (*port != '\0') {
            options.arguments = {port};
        }
        PtyRun run(options);
        ASSERT_TRUE(run.wait_for_text(START_PROMPT, WAIT_MS)) << port << why(run);
        EXPECT_TRUE(e2e::is_raw(run.settings())) << port;
        // Only the signal is sent and the master side stays open, so the settings can still be
        // compared afterwards.
        run.send_signal(SIGHUP);
        const Ending ending = run.wait_for_exit(WAIT_MS);
        ASSERT_TRUE(ending.finished) << port;
        EXPECT_EQ(ending.exit_code, 1) << port;
        EXPECT_TRUE(e2e::same_settings(run.settings(), run.settings_before())) << port;
    }
}

// Closing the master side hangs the terminal up; afterwards its settings cannot be read any
// more, so only the way the run ends is checked.
TEST(ProgramOnTerminal, ClosedTerminalEndsTheRunWithOneAtOnce) {
    struct Case {
        const char* name;
        RunOptions options;
        bool controlling_terminal;
    };
    // With a controlling terminal the hang-up also brings SIGHUP. The last two cases get no
    // signal, so the program has to notice the hang-up on the line itself.
    const Case cases[] = {
        {"local", local_run(), true},
        {"remote", remote_run("P2"), true},
        {"remote, no controlling terminal (no SIGHUP)", remote_run("p3"), false},
        {"local, no controlling terminal (no SIGHUP)", local_run(), false},
    };
    for (const Case& c : cases) {
        RunOptions options = c.options;
        options.controlling_terminal = c.controlling_terminal;
        PtyRun run(options);
        ASSERT_TRUE(run.wait_for_text(START_PROMPT, WAIT_MS)) << c.name << why(run);
        // Taken before the hang-up, so the measured time covers the whole reaction. It also
        // includes up to about 10 ms of wait_for_exit's own polling.
        const auto hung_up = std::chrono::steady_clock::now();
        run.hang_up();
        const Ending ending = run.wait_for_exit(WAIT_MS);
        const auto took = std::chrono::steady_clock::now() - hung_up;
        ASSERT_TRUE(ending.finished) << c.name;
        EXPECT_EQ(ending.exit_code, 1) << c.name;
        // At once, not after a wait of its own; the bound leaves room for a busy machine.
        EXPECT_LT(took, std::chrono::seconds(3)) << c.name;
    }
}

// Keys come from a pipe while output still goes to the terminal. That lets the test end the input
// without hanging up the terminal.
TEST(ProgramOnTerminal, EndOfInputEndsTheRunWithOne) {
    RunOptions options = local_run();
    options.input_from_pipe = true;
    PtyRun run(options);
    ASSERT_TRUE(run.wait_for_text(START_PROMPT, WAIT_MS)) << why(run);
    EXPECT_TRUE(e2e::same_settings(run.settings(), run.settings_before()))
        << "a terminal that is not the input is left alone";
    // This closes the last write end, since the child closed its inherited copies before it
    // started the program. The program's next read then returns end of file.
    run.end_input();
    const Ending ending = run.wait_for_exit(WAIT_MS);
    ASSERT_TRUE(ending.finished);
    EXPECT_EQ(ending.exit_code, 1);
    EXPECT_TRUE(e2e::same_settings(run.settings(), run.settings_before()));
}

// No prompt is waited for: the program must end by itself, before it draws anything or changes the
// terminal.
TEST(ProgramOnTerminal, SmallTerminalIsRefusedInLocalMode) {
    RunOptions options = local_run();
    options.columns = 60;
    options.rows = 20;
    PtyRun run(options);
    const Ending ending = run.wait_for_exit(WAIT_MS);
    ASSERT_TRUE(ending.finished);
    EXPECT_EQ(ending.exit_code, 1);
    // The message has 84 characters, more than an 80-column row, and wait_for_text looks at one
    // row at a time. The raw output is searched instead.
    EXPECT_NE(run.output().find("Tangoryl needs a terminal of at least 80 columns and 25 rows "
                                "(this one has 60 x 20)."),
              std::string::npos)
        << run.output();
    EXPECT_EQ(run.output().find('\x1b'), std::string::npos) << "nothing else is shown";
    EXPECT_TRUE(e2e::same_settings(run.settings(), run.settings_before()));
}

// The same 60 x 20 size that local mode refuses must not stop a remote run.
TEST(ProgramOnTerminal, SmallTerminalIsTheCallersBusinessInRemoteMode) {
    RunOptions options = remote_run();
    options.columns = 60;
    options.rows = 20;
    PtyRun run(options);
    EXPECT_TRUE(run.wait_for_text("Activate", WAIT_MS)) << run.output();
}

TEST(ProgramOnTerminal, BadCommandLineLeavesTheTerminalAlone) {
    RunOptions options = local_run();
    options.arguments = {"X"};
    PtyRun run(options);
    const Ending ending = run.wait_for_exit(WAIT_MS);
    ASSERT_TRUE(ending.finished);
    EXPECT_EQ(ending.exit_code, 1);
    // wait_for_exit has already collected the output, so a timeout of 0 just searches the screen
    // as it stands.
    EXPECT_TRUE(run.wait_for_text("Incorrect parameter specification", 0)) << why(run);
    EXPECT_TRUE(e2e::same_settings(run.settings(), run.settings_before()));
}

// Without TANGORYL_CHARSET only a local run under a UTF-8 locale gets UTF-8 (the locale need not
// be installed: en_US.UTF-8 is not on every machine); with it the variable decides.
TEST(ProgramOnTerminal, BoxGlyphsAreUtf8WhereTheLocaleOrTheSettingSaysSo) {
    struct Case {
        const char* name;
        RunOptions options;
        std::string lang;
        std::string charset;
        bool utf8;
    };
    // The first five rows leave the variable unset and vary the locale and the mode. The last four
    // set it against what the mode and locale would give, in both directions and in different
    // spellings.
    const Case cases[] = {
        {"local, C.UTF-8", local_run(), "C.UTF-8", "", true},
        {"local, en_US.UTF-8", local_run(), "en_US.UTF-8", "", true},
        {"local, de_DE.utf8", local_run(), "de_DE.utf8", "", true},
        {"local, C", local_run(), "C", "", false},
        {"remote, C.UTF-8", remote_run(), "C.UTF-8", "", false},
        {"local, C.UTF-8, cp437", local_run(), "C.UTF-8", "cp437", false},
        {"local, C, utf8", local_run(), "C", "utf8", true},
        {"remote, C, utf-8", remote_run(), "C", "utf-8", true},
        {"remote, C.UTF-8, CP437", remote_run(), "C.UTF-8", "CP437", false},
    };
    for (const Case& c : cases) {
        RunOptions options = c.options;
        options.lang = c.lang;
        options.charset = c.charset;
        PtyRun run(options);
        ASSERT_TRUE(run.wait_for_text(START_PROMPT, WAIT_MS)) << c.name << why(run);
        run.type(" ");
        ASSERT_TRUE(run.wait_for_text("Do you need instructions?", WAIT_MS)) << c.name << why(run);
        // The raw bytes must hold the box top in exactly one of the two encodings: if utf8 is
        // true, the UTF-8 form is present and the code page 437 form absent, and the other way
        // round.
        EXPECT_EQ(run.output().find(BOX_TOP_UTF8) != std::string::npos, c.utf8) << c.name;
        EXPECT_EQ(run.output().find(BOX_TOP_CP437) != std::string::npos, !c.utf8) << c.name;
        // Five cells from column 17 of row 3. The screen reports UTF-8 whatever came over the
        // line, so one expected value serves both encodings.
        EXPECT_EQ(run.screen().text(17, 3, 5), BOX_TOP_UTF8) << c.name << why(run);
    }
}

TEST(ProgramOnTerminal, TerminalKeySequencesAreKeys) {
    PtyRun run(local_run());
    ASSERT_TRUE(run.wait_for_text(START_PROMPT, WAIT_MS)) << why(run);
    run.type(" ");
    ASSERT_TRUE(run.wait_for_text("Do you need instructions?", WAIT_MS)) << why(run);
    run.type("\r\n");  // a telnet line end is one Enter: the LF must not reach the next prompt
    ASSERT_TRUE(run.wait_for_text("Number of players?", WAIT_MS)) << why(run);
    // If the unknown sequence were passed on as plain characters, its 1 would be a valid answer
    // here and the game would ask for one player's name.
    run.type("\x1b[1;5A\x1b[B");  // an unknown sequence, then Down: the keypad's 2
    ASSERT_TRUE(run.wait_for_text("Player one's name:", WAIT_MS)) << why(run);
    EXPECT_EQ(run.screen().text(42, 14, 1), "2") << why(run);
    // The literal is split because a hex escape takes as many hex digits as follow: written
    // together, \x7f and c would be read as \x7fc.
    run.type(
        "Ab\x7f"
        "c\r");  // DEL takes back the b
    ASSERT_TRUE(run.wait_for_text("Player two's name:", WAIT_MS)) << why(run);
    // Three cells are compared so that the erased letter counts: without the DEL they would read
    // "Abc".
    EXPECT_EQ(run.screen().text(36, 16, 3), "Ac ") << why(run);
}

// The same keys are typed in both modes, and the status text may be written to the terminal in
// local mode only.
TEST(ProgramOnTerminal, StatusLineStaysOffTheCallersLine) {
    for (const bool local : {true, false}) {
        PtyRun run(local ? local_run() : remote_run());
        ASSERT_TRUE(run.wait_for_text(START_PROMPT, WAIT_MS)) << why(run);
        run.type(" ");
        ASSERT_TRUE(run.wait_for_text("Do you need instructions?", WAIT_MS)) << why(run);
        run.type("n");
        ASSERT_TRUE(run.wait_for_text("Number of players?", WAIT_MS)) << why(run);
        run.type("1");
        ASSERT_TRUE(run.wait_for_text("Player's name:", WAIT_MS)) << why(run);
        run.type("\r");
        // The remote case checks that something does not appear, so there is no text to wait for.
        // A full second of output is collected instead.
        run.read_output(1000);
        const std::string status = local ? "Tangoryl in local mode" : "Monitoring COM port 2";
        // One comparison covers both modes: the text must be found when local is true and must be
        // missing when it is false.
        EXPECT_EQ(run.output().find(status) != std::string::npos, local)
            << (local ? "local" : "remote") << why(run);
        // The text has 22 characters and fills columns 29 to 50 of the bottom row.
        if (local) {
            EXPECT_EQ(run.screen().text(29, 25, static_cast<int>(status.size())), status)
                << why(run);
        }
    }
}

}  // namespace

// The real program as a BBS door: the caller's drop file, the time left, the operator's log and
// the settings refused before the terminal is touched.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "pty_runner.h"

namespace {

namespace fs = std::filesystem;

using e2e::door_sys;
using e2e::Ending;
using e2e::file_content;
using e2e::lines_of;
using e2e::PtyRun;
using e2e::RunOptions;
using e2e::untimed;
using e2e::WAIT_MS;
using e2e::wait_until;
using e2e::why;

const std::string DOOR32 =
    "2\r\n-1\r\n38400\r\nBBS 1.0\r\n12\r\nSam Real\r\nSam Spade\r\n20\r\n45\r\n1\r\n2\r\n";

// Every test gets a fresh fixture and so a folder of its own, in which it keeps its drop file, log
// and scores. A test can therefore count the log's lines exactly, without lines from other tests.
class DoorRun : public ::testing::Test {
  protected:
    void SetUp() override { e2e::copy_documents(directory); }

    void write(const std::string& name, const std::string& content) const {
        // Binary mode keeps the \r\n line ends as given. The stream is a temporary that closes at
        // the end of the statement, so the file is complete before a program is started on it.
        std::ofstream(directory / name, std::ios::binary) << content;
    }
    // The argument P1 makes the run a remote one, logged as mode=remote. Tests of a local run
    // start from these options too and clear the arguments.
    RunOptions remote(std::vector<std::pair<std::string, std::string>> environment) const {
        RunOptions o;
        o.directory = directory.string();
        o.arguments = {"P1"};
        o.environment = std::move(environment);
        return o;
    }
    std::string log() const { return (directory / "tangoryl.log").string(); }

    // Must stay declared before `directory`, which is a reference to this object's path: members
    // are initialized in the order of their declaration.
    e2e::TemporaryFolder folder{"tangoryl-door"};
    const fs::path& directory = folder.path();
};

TEST_F(DoorRun, TheCallerPlaysUnderTheAliasAndTheLogSaysHowTheRunEnded) {
    write("door32.sys", DOOR32);
    // Each key is sent only after its prompt has been seen, so a failure shows which step of the
    // dialogue did not come.
    PtyRun run(remote(
        {{"TANGORYL_DROP_FILE", (directory / "door32.sys").string()}, {"TANGORYL_LOG", log()}}));
    ASSERT_TRUE(run.wait_for_text("to begin.", WAIT_MS)) << why(run);
    run.type(" ");
    ASSERT_TRUE(run.wait_for_text("Do you need instructions?", WAIT_MS)) << why(run);
    run.type("n");
    ASSERT_TRUE(run.wait_for_text("(1/2)", WAIT_MS)) << why(run);
    run.type("1");
    ASSERT_TRUE(run.wait_for_text("Move [#,?]", WAIT_MS)) << why(run) << "no name is asked";
    // The last argument is the number of cells read, here the nine of "Sam Spade".
    EXPECT_EQ(run.screen().text(3, 5, 9), "Sam Spade") << why(run);
    run.type("q");
    ASSERT_TRUE(run.wait_for_text("Are you sure?", WAIT_MS)) << why(run);
    run.type("y");
    ASSERT_TRUE(run.wait_for_text("Press any key to continue", WAIT_MS)) << why(run);
    run.type(" ");
    ASSERT_TRUE(run.wait_for_text("Thank you for playing Tangoryl!", WAIT_MS)) << why(run);
    run.type(" ");
    const Ending ending = run.wait_for_exit(WAIT_MS);
    ASSERT_TRUE(ending.finished) << why(run);
    EXPECT_EQ(ending.exit_code, 0);

    const std::vector<std::string> lines = lines_of(file_content(log()));
    // The middle line comes from the fresh folder, which has no SCORES.DAT yet. This run gets as
    // far as the scores; runs that end at the opening screen log no such line.
    ASSERT_EQ(lines.size(), 3U) << file_content(log());
    EXPECT_EQ(untimed(lines[0]), "node=2 caller=\"Sam Spade\" mode=remote start=call");
    EXPECT_EQ(untimed(lines[1]),
              "node=2 caller=\"Sam Spade\" mode=remote problem=\"SCORES.DAT: missing, made anew\"");
    EXPECT_EQ(untimed(lines[2]),
              "node=2 caller=\"Sam Spade\" mode=remote end=quit total=0 level=0 place=-");
    // The whole output of the run is searched, not just the last screen, so a log line that was
    // overwritten later would still be found.
    EXPECT_EQ(run.output().find("node=2"), std::string::npos) << "the log is not the caller's";
}

TEST_F(DoorRun, InATwoPlayerRunOnlyPlayerTwoIsAskedForAName) {
    write("DOOR.SYS", door_sys(3, "Zed", 3600));
    PtyRun run(remote({{"TANGORYL_DROP_FILE", (directory / "DOOR.SYS").string()}}));
    ASSERT_TRUE(run.wait_for_text("to begin.", WAIT_MS)) << why(run);
    // The three keys go out at once and must be kept until asked for: the space leaves the opening
    // screen, n declines the instructions and 2 chooses two players.
    run.type(" n2");
    ASSERT_TRUE(run.wait_for_text("Player two's name:", WAIT_MS)) << why(run);
    // The 23 cells take in one blank after "Zed", which shows that the name ends there. Player
    // one's name comes from the drop file and was never typed.
    EXPECT_EQ(run.screen().text(17, 16, 23), "Player one's name: Zed ") << why(run);
    run.type("Amy\r");
    ASSERT_TRUE(run.wait_for_text("Move [#,?]", WAIT_MS)) << why(run);
    EXPECT_EQ(run.screen().text(3, 5, 3), "Zed") << why(run);
    EXPECT_NE(run.screen().row_text(5).find("Amy"), std::string::npos) << why(run);
    run.hang_up();
    // The exit status tells the ends apart: 1 after a hang-up, 2 when the time is up, and 0 when
    // the player quits.
    EXPECT_EQ(run.wait_for_exit(WAIT_MS).exit_code, 1);
}

TEST_F(DoorRun, ACallerWhoseTimeRunsOutIsWarnedAndLetGoWithStatus2) {
    // The last argument is the time left in seconds. The caller types nothing, so the limit has to
    // end the run while it waits for a key.
    write("DOOR.SYS", door_sys(4, "Kim", 4));
    PtyRun run(remote(
        {{"TANGORYL_DROP_FILE", (directory / "DOOR.SYS").string()}, {"TANGORYL_LOG", log()}}));
    ASSERT_TRUE(run.wait_for_text("to begin.", WAIT_MS)) << why(run);
    // Four seconds are told as 1 minute: less than a minute is not rounded down to 0.
    EXPECT_TRUE(run.wait_for_text("You have 1 minute left.", WAIT_MS)) << why(run);
    // The limit itself may take the full four seconds to arrive, so they are added to the usual
    // wait.
    ASSERT_TRUE(run.wait_for_text("Your time is up.", 4000 + WAIT_MS)) << why(run);
    const Ending ending = run.wait_for_exit(WAIT_MS);
    ASSERT_TRUE(ending.finished) << why(run);
    EXPECT_EQ(ending.exit_code, 2);
    const std::vector<std::string> lines = lines_of(file_content(log()));
    ASSERT_EQ(lines.size(), 2U) << file_content(log());
    EXPECT_EQ(untimed(lines[0]), "node=4 caller=\"Kim\" mode=remote start=call");
    EXPECT_EQ(untimed(lines[1]),
              "node=4 caller=\"Kim\" mode=remote end=time total=0 level=1 place=-");
}

struct TimeToldCase {
    const char* name;
    int seconds_left;
    const char* first_warning;
    int seconds_to_next;  // the next wake-up: the next warning, or the limit
};

// GoogleTest finds this function by argument-dependent lookup and prints the case's name with a
// failure, instead of the bytes of the struct.
void PrintTo(const TimeToldCase& c, std::ostream* out) {
    *out << c.name;
}

// `DoorRun` is already a `testing::Test`, so only the parameter interface is added;
// `TestWithParam` would bring in a second `Test` base.
class TimeTold : public DoorRun, public ::testing::WithParamInterface<TimeToldCase> {};

// A caller who comes with less than five minutes is told the time left in whole minutes, rounded
// down, and the program then sleeps until the next warning still ahead (none within a minute of
// the first) or the limit.
TEST_P(TimeTold, TheFirstWarningTellsTheTimeLeftAndTheNextComesAMinuteOrMoreLater) {
    const TimeToldCase& c = GetParam();
    write("DOOR.SYS", door_sys(5, "Lee", c.seconds_left));
    PtyRun run(remote({{"TANGORYL_DROP_FILE", (directory / "DOOR.SYS").string()}}));
    ASSERT_TRUE(run.wait_for_text("to begin.", WAIT_MS)) << why(run);
    ASSERT_TRUE(run.wait_for_text(c.first_warning, WAIT_MS)) << why(run);
    std::optional<long long> timeout;
    // There is no timeout to read until the program has gone to sleep in its poll, so the question
    // is repeated until a value comes.
    ASSERT_TRUE(wait_until(
        run, [&] { return (timeout = run.poll_timeout_ms()).has_value(); }, WAIT_MS))
        << why(run);
    // Generous bounds: the run may have started a few seconds before the sleep was looked at.
    EXPECT_LE(*timeout, c.seconds_to_next * 1000LL) << why(run);
    // With 240 seconds left the next warning is 60 seconds away, so a timeout from 55000 to 60000
    // ms passes.
    EXPECT_GE(*timeout, (c.seconds_to_next - 5) * 1000LL) << why(run);
    // Every warning ends in " left.", so counting that text shows that the first warning was not
    // followed at once by a second one.
    const std::string& all = run.output();
    std::size_t warnings = 0;
    for (std::size_t at = all.find(" left."); at != std::string::npos;
         at = all.find(" left.", at + 1)) {
        ++warnings;
    }
    EXPECT_EQ(warnings, 1U) << why(run);
    run.hang_up();
    EXPECT_EQ(run.wait_for_exit(WAIT_MS).exit_code, 1);
}

// Later warnings fall on whole minutes. From 240 seconds the one at 180 is exactly a minute away,
// giving 60. From 210 the one at 180 is too near, so the one at 120 counts, giving 90; from 150 it
// is likewise the one at 60. From 61 the warning at 60 is one second away and is dropped, so the
// sleep lasts the 61 seconds to the limit.
INSTANTIATE_TEST_SUITE_P(
    Callers, TimeTold,
    ::testing::Values(TimeToldCase{"FourMinutes", 240, "You have 4 minutes left.", 60},
                      TimeToldCase{"ThreeAndAHalfMinutes", 210, "You have 3 minutes left.", 90},
                      TimeToldCase{"TwoAndAHalfMinutes", 150, "You have 2 minutes left.", 90},
                      TimeToldCase{"SixtyOneSeconds", 61, "You have 1 minute left.", 61}),
    [](const ::testing::TestParamInfo<TimeToldCase>& info) { return info.param.name; });

struct RefusedCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> environment;  // "DIR" stands for the folder
    // The full text meant for the operator, without a line end. "DIR" may occur in it once, since
    // `message()` replaces only the first one.
    std::string message;
};

void PrintTo(const RefusedCase& c, std::ostream* out) {
    *out << c.name;
}

class RefusedRuns : public DoorRun, public ::testing::WithParamInterface<RefusedCase> {
  protected:
    // A remote run refused by the case's settings, with the log set; standard error goes to
    // `error_file`, or to the caller's line when that is empty.
    Ending refused_run(const std::string& error_file, std::string& output) {
        write("DOOR32.SYS", "2\r\n-1\r\n38400\r\nBBS\r\n1\r\n\r\n\r\n");
        // A folder with the name of a drop file: it exists but cannot be read as one.
        fs::create_directories(directory / "x" / "DOOR.SYS");
        std::vector<std::pair<std::string, std::string>> environment = {{"TANGORYL_LOG", log()}};
        // The pair is copied, not referenced, because `value` is changed below and the parameter
        // is constant and shared by both tests of the case.
        for (auto [name, value] : GetParam().environment) {
            // `rfind` with position 0 only matches at the very start, so "DIR/DOOR.SYS" becomes
            // the folder's path plus "/DOOR.SYS", while values such as "two" pass unchanged.
            if (value.rfind("DIR", 0) == 0) {
                value = directory.string() + value.substr(3);
            }
            environment.emplace_back(name, value);
        }
        RunOptions options = remote(environment);
        options.error_file = error_file;
        PtyRun run(options);
        const Ending ending = run.wait_for_exit(WAIT_MS);
        // The output goes back through the reference because `run` ends with this function. The
        // callers check `finished` themselves: ASSERT macros cannot be used in a function that
        // returns a value.
        output = run.output();
        return ending;
    }
    std::string message() const {
        std::string message = GetParam().message;
        if (message.find("DIR") != std::string::npos) {
            message.replace(message.find("DIR"), 3, directory.string());
        }
        return message;
    }
    // The log ends with the refusal's problem, quoted, and its end.
    void expect_logged() const {
        // The log escapes quotes, so the expected text must too: (it is "two") is looked for as
        // (it is \"two\").
        std::string quoted;
        for (const char c : message()) {
            quoted += c == '"' ? std::string("\\\"") : std::string(1, c);
        }
        const std::string logged = file_content(log());
        const std::vector<std::string> lines = lines_of(logged);
        // This check also guards the index below: with fewer than two lines, size() - 2 would wrap
        // round to a huge number. Lines before the last two are allowed and not looked at.
        ASSERT_GE(lines.size(), 2U) << logged;
        EXPECT_NE(lines[lines.size() - 2].find(" mode=remote problem=\"" + quoted + "\""),
                  std::string::npos)
            << logged;
        EXPECT_NE(lines.back().find(" end=refused total=0 level=1 place=-"), std::string::npos)
            << logged;
    }
};

TEST_P(RefusedRuns, EndWithStatus1BeforeTheTerminalIsTouched) {
    const std::string errors = (directory / "errors").string();
    std::string output;
    const Ending ending = refused_run(errors, output);
    ASSERT_TRUE(ending.finished) << output;
    EXPECT_EQ(ending.exit_code, 1);
    // Empty output also rules out control sequences, so the program has not begun to set up the
    // screen.
    EXPECT_EQ(output, "") << "nothing on the caller's line";
    // The whole file is compared, so a second line or a repeated message would fail too.
    EXPECT_EQ(file_content(errors), message() + "\n") << "one line for the operator";
    expect_logged();
}

// A BBS that gives the door's standard error to the caller's line: the caller learns nothing of
// the machine, and the operator finds the message in the log.
TEST_P(RefusedRuns, TellTheCallerOnlyThatTheDoorIsNotSetUpWhenStandardErrorIsTheLine) {
    std::string output;
    const Ending ending = refused_run("", output);
    ASSERT_TRUE(ending.finished) << output;
    EXPECT_EQ(ending.exit_code, 1);
    EXPECT_EQ(output, "This door is not set up right; the sysop's log says why.\r\n");
    expect_logged();
}

INSTANTIATE_TEST_SUITE_P(
    Settings, RefusedRuns,
    ::testing::Values(
        RefusedCase{"ANodeThatIsNoNumber",
                    {{"TANGORYL_NODE", "two"}},
                    "TANGORYL_NODE must be a node number from 0 to 65535 (it is \"two\")."},
        RefusedCase{"AnUnknownCharset",
                    {{"TANGORYL_CHARSET", "latin1"}},
                    "TANGORYL_CHARSET must be utf-8, utf8 or cp437 (it is \"latin1\")."},
        RefusedCase{"AMissingDropFile",
                    {{"TANGORYL_DROP_FILE", "DIR/DOOR.SYS"}},
                    "drop file DIR/DOOR.SYS: there is no such file."},
        RefusedCase{"ADropFileWithoutAName",
                    {{"TANGORYL_DROP_FILE", "DIR/DOOR32.SYS"}},
                    "drop file DIR/DOOR32.SYS line 7: no caller's name."},
        RefusedCase{"AFolderAsADropFile",
                    {{"TANGORYL_DROP_FILE", "DIR/x/DOOR.SYS"}},
                    "drop file DIR/x/DOOR.SYS: it is not a regular file."}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a log the caller's line is told no more, and nothing points to a log that is not kept.
TEST_F(DoorRun, ARefusalWithoutALogTellsTheCallersLineOnlyThatTheDoorIsNotSetUp) {
    // No DOOR.SYS was written, so the run is refused for a missing drop file. TANGORYL_LOG is not
    // set, and the sentence that names the sysop's log must then be gone.
    PtyRun run(remote({{"TANGORYL_DROP_FILE", (directory / "DOOR.SYS").string()}}));
    const Ending ending = run.wait_for_exit(WAIT_MS);
    ASSERT_TRUE(ending.finished) << why(run);
    EXPECT_EQ(ending.exit_code, 1);
    EXPECT_EQ(run.output(), "This door is not set up right.\r\n");
}

// At home standard error is the operator's own terminal, which gets the whole message.
TEST_F(DoorRun, ALocalRunRefusedShowsTheWholeMessage) {
    RunOptions options = remote({{"TANGORYL_DROP_FILE", (directory / "DOOR.SYS").string()}});
    // Without P1 the run is local, yet the drop file named in the environment is still looked for
    // and its absence still refuses the run.
    options.arguments.clear();
    PtyRun run(options);
    const Ending ending = run.wait_for_exit(WAIT_MS);
    ASSERT_TRUE(ending.finished) << why(run);
    EXPECT_EQ(ending.exit_code, 1);
    EXPECT_EQ(run.output(),
              "drop file " + (directory / "DOOR.SYS").string() + ": there is no such file.\r\n");
}

TEST_F(DoorRun, ATerminalTooSmallIsLoggedAsARefusal) {
    RunOptions options = remote({{"TANGORYL_LOG", log()}});
    options.arguments.clear();
    // Ten columns short of the 80 needed; the rows are left as they are, and the message gives
    // them as 25.
    options.columns = 70;
    PtyRun run(options);
    const Ending ending = run.wait_for_exit(WAIT_MS);
    ASSERT_TRUE(ending.finished) << why(run);
    EXPECT_EQ(ending.exit_code, 1);
    const std::string message =
        "Tangoryl needs a terminal of at least 80 columns and 25 rows (this one has 70 x 25).";
    EXPECT_EQ(run.output(), message + "\r\n") << "the operator's own terminal";
    const std::vector<std::string> lines = lines_of(file_content(log()));
    // The start line comes first even though the run is refused. With neither a drop file nor
    // TANGORYL_NODE, both the node and the caller are dashes.
    ASSERT_EQ(lines.size(), 3U) << file_content(log());
    EXPECT_EQ(untimed(lines[0]), "node=- caller=- mode=local start=call");
    EXPECT_EQ(untimed(lines[1]), "node=- caller=- mode=local problem=\"" + message + "\"");
    EXPECT_EQ(untimed(lines[2]), "node=- caller=- mode=local end=refused total=0 level=1 place=-");
}

// What a terminal that reads UTF-8 would do with bytes: false when they are no UTF-8, and every
// control it would act on (C0 but the line feed, DEL, C1) counted in `controls`.
bool read_as_utf8_terminal(const std::string& bytes, std::vector<std::uint32_t>& controls) {
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        // The tests run from the highest lead byte down, so each takes only what the earlier ones
        // left. Bytes 0x80 to 0xC1 end at 0: they are continuation bytes or leads of overlong
        // forms, and cannot start a character.
        const int length = lead < 0x80    ? 1
                           : lead >= 0xF0 ? 4
                           : lead >= 0xE0 ? 3
                           : lead >= 0xC2 ? 2
                                          : 0;
        // A lead above 0xF4 would go past U+10FFFF, and a sequence cut off by the end of the text
        // must not be read beyond it.
        if (length == 0 || lead > 0xF4 || i + static_cast<std::size_t>(length) > bytes.size()) {
            return false;
        }
        // The shift leaves just the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07
        // for four. For ¢, the bytes C2 A2, the lead gives 0x02, and the loop makes (0x02 << 6) |
        // 0x22 = 0xA2.
        std::uint32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3Fu);
        }
        // The decoded code is tested, not the raw bytes: C2 9B is well-formed UTF-8 but still
        // means the control 0x9B. Continuation bytes in that range, as in many letters, are not
        // counted.
        if ((code < 0x20 && code != '\n') || (code >= 0x7F && code < 0xA0)) {
            controls.push_back(code);
        }
        i += static_cast<std::size_t>(length);
    }
    return true;
}

// A name with the bytes of code page 437 that are controls to other terminals (CSI 0x9B, OSC
// 0x9D, ST 0x9C) reaches the log as the letters and signs it is, in UTF-8.
TEST_F(DoorRun, TheLogReadsAsUtf8WithoutAControlACallerCouldSendThroughIt) {
    // The literal is split because a hex escape takes in all hex digits that follow: "\x9B2J"
    // would be read as the escape 9B2 and not as the byte 9B and the digit 2.
    const std::string name =
        "Zo\x89 \x9B"
        "2J\x9D"
        "0;t\x9C";
    write("DOOR32.SYS",
          "2\r\n-1\r\n38400\r\nBBS\r\n12\r\nReal\r\n" + name + "\r\n20\r\n45\r\n1\r\n2\r\n");
    PtyRun run(remote(
        {{"TANGORYL_DROP_FILE", (directory / "DOOR32.SYS").string()}, {"TANGORYL_LOG", log()}}));
    ASSERT_TRUE(run.wait_for_text("to begin.", WAIT_MS)) << why(run);
    run.hang_up();
    ASSERT_TRUE(run.wait_for_exit(WAIT_MS).finished);
    const std::string logged = file_content(log());
    std::vector<std::uint32_t> controls;
    // Checked before the controls, since the function stops at the first malformed byte and the
    // list would then cover only part of the log.
    ASSERT_TRUE(read_as_utf8_terminal(logged, controls)) << logged;
    EXPECT_TRUE(controls.empty()) << logged;
    const std::vector<std::string> lines = lines_of(logged);
    ASSERT_EQ(lines.size(), 2U) << logged;
    EXPECT_EQ(untimed(lines[0]),
              "node=2 caller=\"Zo\u00eb \u00a22J\u00a50;t\u00a3\" mode=remote start=call");
    EXPECT_NE(
        lines[1].find(" caller=\"Zo\u00eb \u00a22J\u00a50;t\u00a3\" mode=remote end=hang-up "),
        std::string::npos)
        << logged;
}

// A log that cannot be written is told on standard error once, after the run, however many lines
// were lost; and never on the caller's line.
TEST_F(DoorRun, ALogThatCannotBeWrittenIsToldOnceAndNotToTheCaller) {
    // The folder is never created, so opening the log fails with "No such file or directory", the
    // reason expected below.
    const std::string unwritable = (directory / "no-such-folder" / "tangoryl.log").string();
    // The first round sends standard error to a file of its own, the second leaves it on the
    // caller's line.
    for (const bool apart : {true, false}) {
        RunOptions options = remote({{"TANGORYL_LOG", unwritable}});
        const std::string errors = (directory / "errors").string();
        if (apart) {
            options.error_file = errors;
        }
        // The input ends while the line's output stays, to be read to the last byte.
        options.input_from_pipe = true;
        PtyRun run(options);
        ASSERT_TRUE(run.wait_for_text("to begin.", WAIT_MS)) << why(run);
        run.end_input();
        ASSERT_TRUE(run.wait_for_exit(WAIT_MS).finished);
        if (apart) {
            // Comparing the whole file proves that the message comes only once, although at least
            // the run's start and end lines were lost.
            EXPECT_EQ(file_content(errors), "tangoryl: lines could not be written to the log " +
                                                unwritable + " (No such file or directory).\n");
        } else {
            EXPECT_EQ(run.output().find("could not be written"), std::string::npos);
        }
    }
}

TEST_F(DoorRun, RunsThatLogAtOnceLeaveWholeLines) {
    constexpr int RUNS = 12;
    // All runs are started before the first is waited for, so that their writes to the one log can
    // overlap. The pointers let the vector hold runs without having to copy or move them.
    std::vector<std::unique_ptr<PtyRun>> runs;
    runs.reserve(RUNS);
    for (int i = 0; i < RUNS; ++i) {
        // DOOR.SYS does not exist, so each run is refused soon after its start and leaves exactly
        // two lines, the problem and the end.
        runs.push_back(std::make_unique<PtyRun>(
            remote({{"TANGORYL_DROP_FILE", (directory / "DOOR.SYS").string()},
                    {"TANGORYL_NODE", std::to_string(i)},
                    {"TANGORYL_LOG", log()}})));
    }
    for (auto& run : runs) {
        EXPECT_EQ(run->wait_for_exit(WAIT_MS).exit_code, 1) << why(*run);
    }
    const std::vector<std::string> lines = lines_of(file_content(log()));
    // Twelve runs with two lines each make 24. Two lines run together would lower the count, and a
    // torn piece would raise it or fail the match below.
    ASSERT_EQ(lines.size(), 2U * RUNS);
    for (const std::string& line : lines) {
        EXPECT_TRUE(line.find(" problem=\"drop file ") != std::string::npos ||
                    line.find(" end=refused total=0 level=1 place=-") != std::string::npos)
            << line;
    }
}

}  // namespace

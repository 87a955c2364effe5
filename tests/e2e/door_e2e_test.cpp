// The real program as a BBS door: the caller's drop file, the time left, the operator's log and
// the settings refused before the terminal is touched.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <memory>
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
using e2e::PtyRun;
using e2e::RunOptions;
using e2e::WAIT_MS;
using e2e::wait_until;
using e2e::why;

const std::string DOOR32 =
    "2\r\n-1\r\n38400\r\nBBS 1.0\r\n12\r\nSam Real\r\nSam Spade\r\n20\r\n45\r\n1\r\n2\r\n";

// Splits at line feeds. A closing line feed adds no empty line, so two finished log lines count as
// 2, and an empty text gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A log line without its time, which comes first.
std::string untimed(const std::string& line) {
    // Without a space, find gives npos, and npos + 1 wraps to 0, so the line comes back whole.
    return line.substr(line.find(' ') + 1);
}

// GoogleTest builds this fixture anew for each test, so drop files, scores and logs of one test
// are not seen by another. The program gets its settings through the environment that remote()
// passes on.
class DoorRun : public ::testing::Test {
  protected:
    void SetUp() override { e2e::copy_documents(directory); }

    void write(const std::string& name, const std::string& content) const {
        // Binary mode keeps the CR LF ends as given. The stream is a temporary, closed at the end
        // of this statement, so the file is complete before a run starts.
        std::ofstream(directory / name, std::ios::binary) << content;
    }
    RunOptions remote(std::vector<std::pair<std::string, std::string>> environment) const {
        RunOptions o;
        o.directory = directory.string();
        o.arguments = {"P1"};
        o.environment = std::move(environment);
        return o;
    }
    std::string log() const { return (directory / "tangoryl.log").string(); }

    e2e::TemporaryFolder folder{"tangoryl-door"};
    // Refers to the path inside folder, so folder has to be declared before it: members are
    // initialised in the order of declaration.
    const fs::path& directory = folder.path();
};

TEST_F(DoorRun, TheCallerPlaysUnderTheAliasAndTheLogSaysHowTheRunEnded) {
    write("door32.sys", DOOR32);
    PtyRun run(remote(
        {{"TANGORYL_DROP_FILE", (directory / "door32.sys").string()}, {"TANGORYL_LOG", log()}}));
    // Each key is sent only once its prompt has been seen, so a failure points at the step that
    // went wrong.
    ASSERT_TRUE(run.wait_for_text("to begin.", WAIT_MS)) << why(run);
    run.type(" ");
    ASSERT_TRUE(run.wait_for_text("Do you need instructions?", WAIT_MS)) << why(run);
    run.type("n");
    ASSERT_TRUE(run.wait_for_text("(1/2)", WAIT_MS)) << why(run);
    run.type("1");
    ASSERT_TRUE(run.wait_for_text("Move [#,?]", WAIT_MS)) << why(run) << "no name is asked";
    // Row 3 from column 5, nine characters, the length of "Sam Spade".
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
    // Exactly two lines: the score file missing from the fresh folder is reported first, then the
    // end of the run.
    ASSERT_EQ(lines.size(), 2U) << file_content(log());
    EXPECT_EQ(untimed(lines[0]),
              "node=2 caller=\"Sam Spade\" mode=P1 problem=\"SCORES.DAT: missing, made anew\"");
    EXPECT_EQ(untimed(lines[1]),
              "node=2 caller=\"Sam Spade\" mode=P1 end=quit total=0 level=0 place=-");
    EXPECT_EQ(run.output().find("node=2"), std::string::npos) << "the log is not the caller's";
}

TEST_F(DoorRun, InATwoPlayerRunOnlyPlayerTwoIsAskedForAName) {
    write("DOOR.SYS", door_sys(3, "Zed", 3600));
    PtyRun run(remote({{"TANGORYL_DROP_FILE", (directory / "DOOR.SYS").string()}}));
    ASSERT_TRUE(run.wait_for_text("to begin.", WAIT_MS)) << why(run);
    // Three answers typed ahead in one go: the blank begins, n declines the instructions and 2
    // chooses two players.
    run.type(" n2");
    ASSERT_TRUE(run.wait_for_text("Player two's name:", WAIT_MS)) << why(run);
    // The text compared is 23 characters long, one more than the words need, so the blank at its
    // end shows that nothing follows "Zed".
    EXPECT_EQ(run.screen().text(17, 16, 23), "Player one's name: Zed ") << why(run);
    run.type("Amy\r");
    ASSERT_TRUE(run.wait_for_text("Move [#,?]", WAIT_MS)) << why(run);
    EXPECT_EQ(run.screen().text(3, 5, 3), "Zed") << why(run);
    EXPECT_NE(run.screen().row_text(5).find("Amy"), std::string::npos) << why(run);
    // The game is still waiting for a move here, so the run ends through the lost line, with
    // status 1 where a normal quit gives 0.
    run.hang_up();
    EXPECT_EQ(run.wait_for_exit(WAIT_MS).exit_code, 1);
}

TEST_F(DoorRun, ACallerWhoseTimeRunsOutIsWarnedAndLetGoWithStatus2) {
    // The caller has 4 seconds, which is already under a minute, so the one-minute warning and the
    // end both come within a short test. No key is typed, and the wait for the end allows those
    // 4000 ms on top of the usual limit.
    write("DOOR.SYS", door_sys(4, "Kim", 4));
    PtyRun run(remote(
        {{"TANGORYL_DROP_FILE", (directory / "DOOR.SYS").string()}, {"TANGORYL_LOG", log()}}));
    ASSERT_TRUE(run.wait_for_text("to begin.", WAIT_MS)) << why(run);
    EXPECT_TRUE(run.wait_for_text("You have 1 minute left.", WAIT_MS)) << why(run);
    ASSERT_TRUE(run.wait_for_text("Your time is up.", 4000 + WAIT_MS)) << why(run);
    const Ending ending = run.wait_for_exit(WAIT_MS);
    ASSERT_TRUE(ending.finished) << why(run);
    EXPECT_EQ(ending.exit_code, 2);
    const std::vector<std::string> lines = lines_of(file_content(log()));
    // Only the closing line is expected: this run ends at the opening screen, without the report
    // of a missing score file that a played game logs.
    ASSERT_EQ(lines.size(), 1U) << file_content(log());
    EXPECT_EQ(untimed(lines[0]), "node=4 caller=\"Kim\" mode=P1 end=time total=0 level=1 place=-");
}

// One refused setting: what is added to the environment, the exact message expected on the
// caller's line, and whether the log gets the refusal too. A bad node number is expected to leave
// the log empty, although a log file is named.
struct RefusedCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> environment;  // "DIR" stands for the folder
    std::string message;
    bool logged;
};

// GoogleTest finds this through the parameter's namespace when it prints a case, so it has to stay
// in the same namespace as RefusedCase. Without it a failure would show the raw bytes of the
// struct.
void PrintTo(const RefusedCase& c, std::ostream* out) {
    *out << c.name;
}

class RefusedRuns : public DoorRun, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedRuns, EndWithStatus1BeforeTheTerminalIsTouched) {
    // Seven lines, of which the sixth and seventh are empty, so there is neither a real name nor
    // an alias to use.
    write("DOOR32.SYS", "2\r\n-1\r\n38400\r\nBBS\r\n1\r\n\r\n\r\n");
    // Makes a folder named like a drop file, for the case that expects a regular file.
    fs::create_directories(directory / "x" / "DOOR.SYS");
    std::vector<std::pair<std::string, std::string>> environment = {{"TANGORYL_LOG", log()}};
    // The pair is copied, not referenced, so that putting the real path in leaves the shared
    // parameter as it was.
    for (auto [name, value] : GetParam().environment) {
        if (value.rfind("DIR", 0) == 0) {
            // Drops the three letters of "DIR" and keeps the rest: "DIR/x/DOOR.SYS" becomes the
            // test folder followed by "/x/DOOR.SYS".
            value = directory.string() + value.substr(3);
        }
        environment.emplace_back(name, value);
    }
    PtyRun run(remote(environment));
    const Ending ending = run.wait_for_exit(WAIT_MS);
    ASSERT_TRUE(ending.finished) << why(run);
    EXPECT_EQ(ending.exit_code, 1);
    std::string message = GetParam().message;
    // The node message names no folder, and replace at npos would throw.
    if (message.find("DIR") != std::string::npos) {
        message.replace(message.find("DIR"), 3, directory.string());
    }
    // The whole output is compared, so even one erase or colour sequence sent before the refusal
    // would fail here.
    EXPECT_EQ(run.output(), message + "\r\n") << "one line, and nothing else on the line";
    const std::string logged = file_content(log());
    if (GetParam().logged) {
        const std::vector<std::string> lines = lines_of(logged);
        ASSERT_EQ(lines.size(), 2U) << logged;
        // The messages of the logged cases hold no double quotes, so they can be looked for
        // between the quotes just as they stand.
        EXPECT_NE(lines[0].find("problem=\"" + message + "\""), std::string::npos) << logged;
        EXPECT_NE(lines[1].find(" end=refused "), std::string::npos) << logged;
    } else {
        EXPECT_EQ(logged, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, RefusedRuns,
    ::testing::Values(
        RefusedCase{"ANodeThatIsNoNumber",
                    {{"TANGORYL_NODE", "two"}},
                    "TANGORYL_NODE must be a node number from 0 to 65535 (it is \"two\").",
                    false},
        RefusedCase{"AMissingDropFile",
                    {{"TANGORYL_DROP_FILE", "DIR/DOOR.SYS"}},
                    "drop file DIR/DOOR.SYS: there is no such file.",
                    true},
        RefusedCase{"ADropFileWithoutAName",
                    {{"TANGORYL_DROP_FILE", "DIR/DOOR32.SYS"}},
                    "drop file DIR/DOOR32.SYS line 7: no caller's name.",
                    true},
        RefusedCase{"AFolderAsADropFile",
                    {{"TANGORYL_DROP_FILE", "DIR/x/DOOR.SYS"}},
                    "drop file DIR/x/DOOR.SYS: it is not a regular file.",
                    true}),
    [](const auto& info) { return std::string(info.param.name); });

// No drop file is written here, so each of the 12 runs is refused and logs two lines, the problem
// and the end, to the same file.
TEST_F(DoorRun, RunsThatLogAtOnceLeaveWholeLines) {
    constexpr int RUNS = 12;
    std::vector<std::unique_ptr<PtyRun>> runs;
    runs.reserve(RUNS);
    for (int i = 0; i < RUNS; ++i) {
        runs.push_back(std::make_unique<PtyRun>(
            remote({{"TANGORYL_DROP_FILE", (directory / "DOOR.SYS").string()},
                    {"TANGORYL_NODE", std::to_string(i)},
                    {"TANGORYL_LOG", log()}})));
    }
    // Waiting starts only after the last run was launched, which lets their writes to the log
    // overlap.
    for (auto& run : runs) {
        EXPECT_EQ(run->wait_for_exit(WAIT_MS).exit_code, 1) << why(*run);
    }
    const std::vector<std::string> lines = lines_of(file_content(log()));
    // 2 lines from each of 12 runs make 24. A lost line, or two run together, would change the
    // count.
    ASSERT_EQ(lines.size(), 2U * RUNS);
    for (const std::string& line : lines) {
        // Lines of different runs may come in any order, so each is checked only for being one of
        // the two kinds. A line cut short before its marking text would match neither.
        EXPECT_TRUE(line.find(" problem=\"drop file ") != std::string::npos ||
                    line.find(" end=refused total=0 level=1 place=-") != std::string::npos)
            << line;
    }
}

}  // namespace

// Whole runs of the real program on a pseudo-terminal, keys typed as a terminal sends them:
// a game started and quit through the Hall of Fame, and a caller who hangs up mid-game.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "e2e_support.h"
#include "pty_runner.h"

namespace {

namespace fs = std::filesystem;
using e2e::Ending;
using e2e::file_content;
using e2e::leave_through_the_exit_screen;
using e2e::PtyRun;
using e2e::RunOptions;
using e2e::type_first_jump;
using e2e::wait_until;
using e2e::why;

using e2e::WAIT_MS;

// A directory of its own for a run, with the instruction documents and no SCORES.DAT.
class GameDirectory : public ::testing::Test {
  protected:
    void SetUp() override { e2e::copy_documents(directory); }

    RunOptions options(std::vector<std::string> arguments = {}) const {
        RunOptions o;
        o.directory = directory.string();
        o.arguments = std::move(arguments);
        return o;
    }
    fs::path scores() const { return directory / "SCORES.DAT"; }

    e2e::TemporaryFolder folder{"tangoryl-game"};
    const fs::path& directory = folder.path();
};

TEST_F(GameDirectory, TwoPlayersPlayAJumpQuitAndLeaveThroughTheHallOfFame) {
    PtyRun run(options());
    ASSERT_TRUE(run.wait_for_text("to begin.", WAIT_MS)) << why(run);
    run.type(" ");
    ASSERT_TRUE(run.wait_for_text("Do you need instructions?", WAIT_MS)) << why(run);
    run.type("\r");
    ASSERT_TRUE(run.wait_for_text("Number of players? (1/2)", WAIT_MS)) << why(run);
    run.type("2Ann\r\r");
    ASSERT_TRUE(run.wait_for_text("Move [#,?]", WAIT_MS)) << why(run);
    run.read_output(200);
    EXPECT_EQ(run.screen().text(3, 5, 3), "Ann");
    EXPECT_EQ(run.screen().text(70, 5, 8), "Player 2");

    ASSERT_TRUE(type_first_jump(run, 'B', 0, 0)) << why(run);
    ASSERT_TRUE(run.wait_for_text("Move [#,?]", WAIT_MS)) << why(run);
    wait_until(
        run, [&] { return run.screen().text(67, 17, 10) == "Move [#,?]"; }, 2000);
    ASSERT_EQ(run.screen().text(67, 17, 10), "Move [#,?]") << "Red's turn\n" << why(run);
    EXPECT_NE(run.screen().text(3, 9, 1), "0") << "Blue scored\n" << why(run);

    run.type("q");
    ASSERT_TRUE(run.wait_for_text("Quit. Are you sure?", WAIT_MS)) << why(run);
    run.type("y");
    ASSERT_TRUE(run.wait_for_text("Press any key to continue", WAIT_MS)) << why(run);
    run.read_output(200);
    EXPECT_EQ(run.screen().text(22, 9, 2), " 1") << why(run);
    const Ending ending = leave_through_the_exit_screen(run);
    ASSERT_TRUE(ending.finished) << why(run);
    EXPECT_EQ(ending.exit_code, 0);
    EXPECT_TRUE(e2e::same_settings(run.settings(), run.settings_before()));
    EXPECT_EQ(fs::file_size(scores()), 280u) << "created with ten default places";
}

// One person against the computer, in speed mode, to the end of the game and out through the
// Hall of Fame: a won game is entered under the name typed there.
TEST_F(GameDirectory, OnePlayerPlaysAWholeGameAndLeavesThroughTheHallOfFame) {
    PtyRun run(options());
    ASSERT_TRUE(run.wait_for_text("to begin.", WAIT_MS)) << why(run);
    run.type(" \r1\r");
    ASSERT_TRUE(run.wait_for_text("Move [#,?]", WAIT_MS)) << why(run);
    run.type("S");
    ASSERT_TRUE(run.wait_for_text("Speed mode ON", WAIT_MS)) << why(run);

    ASSERT_TRUE(e2e::play_first_jumps_to_the_end(run, WAIT_MS)) << why(run);
    ASSERT_TRUE(wait_until(
        run,
        [&] {
            return run.screen().text(34, 24, 9) == "Continue?" ||
                   run.screen().text(28, 24, 25) == "Press any key to continue";
        },
        WAIT_MS))
        << why(run);
    const bool won = run.screen().text(3, 15, 7) == "Winner!";
    const bool tie = run.screen().text(3, 15, 3) == "Tie";
    // A won or tied game asks whether to go on; a lost one only waits for a key.
    if (won || tie) {
        EXPECT_EQ(run.screen().text(34, 24, 9), "Continue?");
        run.type("n");
        ASSERT_TRUE(run.wait_for_text("Press any key to continue", WAIT_MS)) << why(run);
    }
    run.type(" ");
    if (won) {
        ASSERT_TRUE(run.wait_for_text("Enter your name for the Hall of Fame:", WAIT_MS))
            << why(run);
        run.type("Winner\r");
    }
    ASSERT_TRUE(run.wait_for_text("Press any key to continue", WAIT_MS)) << why(run);
    run.read_output(100);
    if (won) {
        EXPECT_EQ(run.screen().text(26, 9, 6), "Winner") << why(run);
        EXPECT_EQ(run.screen().colour(26, 9), 31) << "the new entry blinks white on blue";
    }
    const Ending ending = leave_through_the_exit_screen(run);
    ASSERT_TRUE(ending.finished) << why(run);
    EXPECT_EQ(ending.exit_code, 0);
    const std::string saved = file_content(scores());
    ASSERT_EQ(saved.size() >= 280u, true);
    EXPECT_EQ(saved.substr(0, 6) == "Winner", won);
}

TEST_F(GameDirectory, ACallerWhoHangsUpMidGameEndsTheRunWithCode1AndNothingSaved) {
    std::string table(280, '\0');
    table.replace(0, 5, "Alice");
    table[12] = 0x2C;  // a score of 300
    table[13] = 0x01;
    { std::ofstream(scores(), std::ios::binary) << table; }
    const auto written_at = fs::last_write_time(scores());
    PtyRun run(options({"P3"}));
    ASSERT_TRUE(run.wait_for_text("to begin.", WAIT_MS)) << why(run);
    run.type(" \r1\r");
    ASSERT_TRUE(run.wait_for_text("Move [#,?]", WAIT_MS)) << why(run);
    EXPECT_EQ(run.output().find("Tangoryl in local mode"), std::string::npos);
    EXPECT_EQ(run.output().find("Monitoring COM port"), std::string::npos)
        << "the status line is for the operator only";

    const auto hung_up = std::chrono::steady_clock::now();
    run.hang_up();
    const Ending ending = run.wait_for_exit(WAIT_MS);
    const auto elapsed = std::chrono::steady_clock::now() - hung_up;
    ASSERT_TRUE(ending.finished);
    EXPECT_EQ(ending.exit_code, 1);
    // At once, not after a wait of its own; the bound leaves room for a busy machine.
    EXPECT_LT(elapsed, std::chrono::seconds(3));
    EXPECT_EQ(file_content(scores()), table) << "a lost caller saves nothing";
    EXPECT_EQ(fs::last_write_time(scores()), written_at);
}

}  // namespace

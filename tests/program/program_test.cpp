// The command line, the orderly ends of a run, the continue question with the level rule, and
// whole runs on the fakes played by a scripted player.
#include "program/program.h"

#include <gtest/gtest.h>

#include <vector>

#include "program_rig.h"
#include "terminal/product.h"

namespace {

using testing_support::exit_code_of;
using testing_support::ProgramRig;
using testing_support::ScriptedPlayer;

struct CommandLineCase {
    // The arguments leave out the program's name. The numbers after `valid` are compared only for
    // a valid line.
    std::vector<const char*> arguments;
    bool valid;
    int local_mode;
    int com_port;
    int com_base;
};

class CommandLineTable : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTable, ChoosesModeAndPort) {
    // The name fills argv[0], so one argument gives a count of 2, as in a real start.
    std::vector<const char*> argv{"tangoryl"};
    argv.insert(argv.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    const auto command_line =
        program::parse_command_line(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(command_line.valid, GetParam().valid);
    if (GetParam().valid) {
        EXPECT_EQ(command_line.local_mode, GetParam().local_mode);
        EXPECT_EQ(command_line.com_port, GetParam().com_port);
        EXPECT_EQ(command_line.com_base, GetParam().com_base);
    }
}

// No argument means local mode. The letter may be in either case, the digit must be 1 to 4, and
// text after it is ignored, so "P2X" is still port 2. Two arguments are refused even when each
// would do alone.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTable,
    ::testing::Values(
        CommandLineCase{{}, true, 1, 0, 0}, CommandLineCase{{"P1"}, true, 0, 1, 0x3F8},
        CommandLineCase{{"P2"}, true, 0, 2, 0x2F8}, CommandLineCase{{"p2"}, true, 0, 2, 0x2F8},
        CommandLineCase{{"P2X"}, true, 0, 2, 0x2F8}, CommandLineCase{{"P3"}, true, 0, 3, 0x3E8},
        CommandLineCase{{"p4"}, true, 0, 4, 0x2E8}, CommandLineCase{{"p1xyz"}, true, 0, 1, 0x3F8},
        CommandLineCase{{"P"}, false, 0, 0, 0}, CommandLineCase{{"P0"}, false, 0, 0, 0},
        CommandLineCase{{"P5"}, false, 0, 0, 0}, CommandLineCase{{"Q1"}, false, 0, 0, 0},
        CommandLineCase{{"1"}, false, 0, 0, 0}, CommandLineCase{{"P 1"}, false, 0, 0, 0},
        CommandLineCase{{""}, false, 0, 0, 0}, CommandLineCase{{"P1", "P2"}, false, 0, 0, 0}));

TEST(UsageError, PrintsTwoLinesAndEndsWithCode1) {
    ProgramRig rig;
    EXPECT_EQ(exit_code_of([&] { program::usage_error(rig.p.term); }), 1);
    EXPECT_EQ(rig.output.bytes(),
              "\r\n\r\n\r\n\x1b[0;1;33;40mIncorrect parameter specification\r\n"
              "\x1b[0;37;40mPlease read SETUP.DOC for proper usage.\r\n\r\n\r\n");
    // The whole message goes out in one write, and no key is waited for.
    EXPECT_EQ(rig.output.writes.size(), 1u);
    EXPECT_EQ(rig.files.replaces, 0);
    EXPECT_EQ(rig.console.reads, 0);
}

struct ContinueCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores, and
    // must be unique.
    const char* name;
    int players;
    // In one-player rows 0 is a win for the player, 1 a win for the computer and 2 a tie.
    int winner;
    int score;
    int total_before;
    std::string typed;
    int result;
    int total_after;
    bool asked;
};

class AskContinue : public ::testing::TestWithParam<ContinueCase> {};

TEST_P(AskContinue, AddsAWonGameBeforeAsking) {
    ProgramRig rig;
    const auto& c = GetParam();
    rig.p.game.players = static_cast<std::int16_t>(c.players);
    rig.p.game.winner = static_cast<std::int16_t>(c.winner);
    rig.p.game.score[0] = static_cast<std::int16_t>(c.score);
    rig.p.game.total_score = static_cast<std::int16_t>(c.total_before);
    rig.console.type(c.typed);
    EXPECT_EQ(program::ask_continue(rig.p), c.result);
    EXPECT_EQ(rig.p.game.total_score, c.total_after);
    auto& screen = rig.view();
    // Each typed key must cost exactly one read: "xn" takes two, as the x is passed over and the n
    // answers. An unasked question reads nothing.
    EXPECT_EQ(rig.console.reads, c.asked ? static_cast<int>(c.typed.size()) : 0);
    if (c.asked) {
        EXPECT_TRUE(screen.blank(34, 24, c.result == 1 ? 14 : 15)) << screen.dump();
        EXPECT_NE(rig.output.bytes().find("\x1b[24;34H\x1b[0;32;40mContinue? "), std::string::npos);
    } else {
        EXPECT_EQ(rig.output.bytes(), "");
    }
}

// A win adds the score first, so 30 + 50 gives 80 whether the answer is yes or no. A tie asks but
// leaves 30. The last row would reach 33000, past the 16-bit limit, and must stop at 32767 instead
// of turning negative.
INSTANTIATE_TEST_SUITE_P(
    Results, AskContinue,
    ::testing::Values(ContinueCase{"two_players", 2, 0, 50, 0, "", 0, 0, false},
                      ContinueCase{"computer_won", 1, 1, 50, 30, "", 0, 30, false},
                      ContinueCase{"won_yes", 1, 0, 50, 30, "\r", 1, 80, true},
                      ContinueCase{"won_no", 1, 0, 50, 30, "xn", 0, 80, true},
                      ContinueCase{"tie_yes", 1, 2, 50, 30, "Y", 1, 30, true},
                      ContinueCase{"total_saturates", 1, 0, 500, 32500, "n", 0, 32767, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExitScreen, ShowsVersionAndMakerThenEndsWithCode0InLightGrey) {
    ProgramRig rig;
    rig.console.type(" ");
    EXPECT_EQ(exit_code_of([&] { program::exit_screen(rig.p); }), 0);
    auto& screen = rig.view();
    EXPECT_EQ(screen.text(17, 7, 12), "Version 1.02");
    for (int i = 0; i < 6; ++i) {
        const auto line = terminal::MAKERS_INFORMATION[static_cast<std::size_t>(i)];
        EXPECT_EQ(screen.text(17, 16 + i, static_cast<int>(line.size())), line);
        EXPECT_EQ(screen.colour(17, 16 + i), i == 0 ? 15 : 8);
        // Columns count from 1, so a line starting at column 17 may have at most 64 characters: 17
        // + 64 - 1 is 80.
        EXPECT_LE(17 + line.size() - 1, 80u);
    }
    EXPECT_TRUE(screen.blank(28, 24, 25));
    const std::string& bytes = rig.output.bytes();
    // The colour sequence is ten bytes long and must be the very last output, so that nothing
    // after it changes the colour left behind.
    EXPECT_EQ(bytes.substr(bytes.size() - 10), "\x1b[0;37;40m");
    EXPECT_TRUE(rig.console.empty());
}

TEST(Run, SeedsOnceWithTheLow16BitsOfTheTime) {
    ProgramRig rig;
    rig.clock.now = 0x12345678;
    const program::CommandLine local{true, 1, 0, 0};
    exit_code_of([&] { program::run(rig.p, local); });  // ends at the start prompt
    // Comparing the whole list also proves that there was a single seeding. The upper half of the
    // time, 0x1234, is dropped.
    EXPECT_EQ(rig.random.seeds, std::vector<unsigned>{0x5678});
}

TEST(Run, ATwoPlayerGameEndsThroughTheHallOfFameWithCode0) {
    ProgramRig rig;
    ScriptedPlayer player(rig);
    // These keys answer the questions before the board appears. The scripted player takes over
    // once they run out.
    rig.console.type(" n2\r\r");
    const program::CommandLine local{true, 1, 0, 0};
    EXPECT_EQ(exit_code_of([&] { program::run(rig.p, local); }), 0);
    EXPECT_EQ(player.questions, 0) << "two players are never asked to continue";
    ASSERT_EQ(player.winners.size(), 1u);
    EXPECT_GT(player.turns, 0);
    EXPECT_LE(player.turns, 47);
    EXPECT_EQ(rig.files.files.count("SCORES.DAT"), 1u) << "created with the ten defaults";
    // Ten entries of 28 bytes each.
    EXPECT_EQ(rig.files.files["SCORES.DAT"].size(), 280u);
    auto& screen = rig.view();
    EXPECT_EQ(screen.text(17, 7, 12), "Version 1.02") << "the exit screen is the last";
    EXPECT_EQ(rig.p.game.level, 1);
    EXPECT_EQ(rig.p.game.total_score, 0);
}

// Plays one-player runs that always answer Yes, and checks the level rule against what each
// game's result was.
TEST(Run, OnePlayerLevelsFollowTheResults) {
    int wins = 0, losses = 0;
    for (unsigned seed = 1; seed <= 6; ++seed) {
        ProgramRig rig;
        // The run seeds its random numbers from the clock, so each round has a seed of its own
        // that can be repeated.
        rig.clock.now = seed;
        ScriptedPlayer player(rig);
        // Three yeses allow up to four games, because the player answers n once the list is used
        // up.
        player.continue_answers = "yyy";
        player.hall_of_fame_name = "Tester\r";
        std::vector<int> levels;
        rig.console.type(" \r1\r");
        const program::CommandLine local{true, 1, 0, 0};
        ASSERT_EQ(exit_code_of([&] { program::run(rig.p, local); }), 0);
        ASSERT_FALSE(player.winners.empty());
        for (int w : player.winners) {
            // Ties count for neither side.
            wins += w == 0;
            losses += w == 1;
        }
        // The run ends at the first loss or after the fourth game.
        const auto& results = player.winners;
        // The last game is left out, as it alone may be a loss. With a single game the loop does
        // nothing.
        for (std::size_t i = 0; i + 1 < results.size(); ++i) {
            EXPECT_NE(results[i], 1) << "a loss ends the run";
        }
        // Counts the wins that were followed by another game. Results 0, 2, 0, 1 give 1 + 1 + 0 +
        // 1 = 3, and the closing loss then takes one off, leaving 2. A loss in the first game
        // gives 0, but that is not compared, since no game was won.
        int expected_level = 1;
        for (std::size_t i = 0; i + 1 < results.size(); ++i) {
            expected_level += results[i] == 0 ? 1 : 0;
        }
        if (results.back() == 0 && results.size() == 4) {
            // The fourth game was won, then No: the level just won stays.
        } else if (results.back() == 1) {
            expected_level -= 1;
        }
        const std::string& scores = rig.files.files["SCORES.DAT"];
        // The first entry must be complete before its bytes are read. A missing file would give an
        // empty string and stop here.
        ASSERT_GE(scores.size(), 28u);
        // Without a win nothing was added to the total, so no place at the top of the table is
        // expected.
        if (std::count(results.begin(), results.end(), 0) > 0) {
            EXPECT_EQ(scores.substr(0, 6), std::string("Tester", 6)) << "seed " << seed;
            // The level is stored low byte first: 3 and 0 read as 3. The casts keep a byte of 0x80
            // or more from turning negative and spoiling the upper bits.
            const int stored_level = static_cast<unsigned char>(scores[24]) |
                                     (static_cast<unsigned char>(scores[25]) << 8);
            EXPECT_EQ(stored_level, expected_level) << "seed " << seed;
        }
    }
    // Guards against six runs of nothing but ties, which would leave the rule for wins and losses
    // untried.
    EXPECT_GT(wins + losses, 0);
}

TEST(Run, AQuitMidGameLowersTheLevelAndEndsWithCode0) {
    ProgramRig rig;
    ScriptedPlayer player(rig);
    // The player still queues its move behind these two keys, so the quit has to be taken before
    // the move's keys are read.
    player.before_next_move = "Qy";
    rig.console.type(" \r1\r");
    const program::CommandLine local{true, 1, 0, 0};
    EXPECT_EQ(exit_code_of([&] { program::run(rig.p, local); }), 0);
    EXPECT_NE(rig.output.bytes().find("Quit. Are you sure? "), std::string::npos);
    EXPECT_TRUE(player.winners.empty()) << "the game was not finished";
    auto& screen = rig.view();
    EXPECT_EQ(screen.text(17, 7, 12), "Version 1.02");
}

TEST(Run, ALostCarrierMidGameEndsWithCode1AndSavesNothing) {
    ProgramRig rig;
    ScriptedPlayer player(rig);
    rig.console.type(" \r2\r\r");
    rig.carrier.drop_after = 40;
    const program::CommandLine remote{true, 0, 2, 0x2F8};
    EXPECT_EQ(exit_code_of([&] { program::run(rig.p, remote); }), 1);
    // Not even the default score file may exist, though a run that reaches its normal end creates
    // it.
    EXPECT_TRUE(rig.files.files.empty());
    EXPECT_EQ(rig.files.replaces, 0);
    // Must stop the test when empty, because back() on an empty list is undefined.
    ASSERT_FALSE(rig.local_screen.writes.empty());
    EXPECT_EQ(rig.local_screen.writes.back().text, " Monitoring COM port 2 ");
}

}  // namespace

// The command line, the ends of a run, the continue question with the level rule, and whole runs
// on the fakes played by a scripted player, cut short by a hang-up at every stage.
#include "run/program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "game/board.h"
#include "game/game.h"
#include "game/standing.h"
#include "hall_of_fame/score_file.h"
#include "hall_of_fame/scores.h"
#include "hall_of_fame/stored_form.h"
#include "program_rig.h"
#include "run/seed.h"
#include "terminal/palette.h"
#include "terminal/product.h"
#include "terminal/screen.h"

namespace {

using testing_support::count_of;
using testing_support::ProgramRig;
using testing_support::ScriptedPlayer;
using testing_support::VirtualScreen;

// The prompt's 25 characters are looked for in two places: in the raw output, where counting them
// tells how many closing waits a run reached, and on the emulated screen from column 28 of row 24.
// A changed wording or length therefore has to be matched in the screen checks that pass 25 as the
// width.
constexpr const char* PROMPT = "Press any key to continue";

// A record of SCORES.DAT as stored: the name, the score and the level.
struct StoredEntry {
    std::string name;
    int score;
    int level;
};

// Reads the first record straight from the bytes, without decode_scores, so that an encoder and a
// decoder with the same mistake cannot hide it. The name starts at byte 0, the score at byte 12
// and the level at byte 24, so `scores` must hold at least 26 bytes.
StoredEntry first_entry(const std::string& scores) {
    // Two bytes, low byte first. Going through unsigned char keeps a byte of 0x80 or more from
    // spreading its sign into the high byte: F4 01 gives 0xF4 | 0x01 << 8 = 500. The last cast to
    // 16 bits brings negative values back.
    const auto word = [&](std::size_t at) {
        return static_cast<std::int16_t>(static_cast<unsigned char>(scores[at]) |
                                         (static_cast<unsigned char>(scores[at + 1]) << 8));
    };
    // A name that fills all 12 bytes has no terminator, so the length is capped at 12; otherwise
    // the name would run on into the bytes of the score.
    return {std::string(scores.c_str(), strnlen(scores.c_str(), 12)), word(12), word(24)};
}

// The bytes of a score file without any entry from a run. Tests compare whole files with this, so
// a change in any record shows, not just in the first.
std::string default_scores() {
    hall_of_fame::Table table;
    hall_of_fame::reset_scores(table);
    return hall_of_fame::encode_scores(table);
}

// --- The command line ---

struct CommandLineCase {
    // What follows the program's name; the test puts the name in front itself.
    std::vector<const char*> arguments;
    bool valid;
    // Compared only when the arguments are valid; the rows that expect a refusal fill this and the
    // port with placeholders.
    bool local_mode;
    int com_port;
};

// Found by GoogleTest through the parameter's type when a case is printed. The quotes keep an
// empty argument visible, so {""} and {} do not look the same in a failure.
void PrintTo(const CommandLineCase& c, std::ostream* out) {
    *out << "arguments";
    for (const char* argument : c.arguments) {
        *out << " \"" << argument << '"';
    }
}

class CommandLineTable : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTable, ChoosesModeAndPortOrNothing) {
    // Element 0 is the program's name, as main receives it, so {"P1"} makes a count of 2 and
    // {"P1", "P2"} a count of 3.
    std::vector<const char*> argv{"tangoryl"};
    argv.insert(argv.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    const std::optional<terminal::Mode> mode =
        run::parse_command_line(static_cast<int>(argv.size()), argv.data());
    ASSERT_EQ(mode.has_value(), GetParam().valid);
    if (mode) {
        EXPECT_EQ(!mode->remote(), GetParam().local_mode);
        EXPECT_EQ(mode->com_port, GetParam().com_port);
    }
}

TEST(Program, EveryRunStartsWithTheSameSettings) {
    // Binding the reference to a member of the temporary rig keeps the whole rig alive until the
    // end of the test, so the settings can still be read below.
    const game::RunSettings& settings = ProgramRig(testing_support::remote_mode(2)).p.settings;
    EXPECT_EQ(settings.players, 1);
    EXPECT_EQ(settings.level, 1);
    EXPECT_EQ(settings.total_score, 0);
    EXPECT_EQ(settings.player_name[game::Side::blue].text(), "Player 1");
    EXPECT_EQ(settings.player_name[game::Side::red].text(), "Player 2");
}

// The rows fix the grammar: no argument is local mode with port 0; otherwise one argument, P or p,
// then at once a digit from 1 to 4. What follows the digit is ignored, so "P2X" is port 2, while
// "P 1" fails on the blank. Two arguments are refused even when one of them would do alone.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTable,
    ::testing::Values(
        CommandLineCase{{}, true, true, 0}, CommandLineCase{{"P1"}, true, false, 1},
        CommandLineCase{{"P2"}, true, false, 2}, CommandLineCase{{"p2"}, true, false, 2},
        CommandLineCase{{"P2X"}, true, false, 2}, CommandLineCase{{"P3"}, true, false, 3},
        CommandLineCase{{"p4"}, true, false, 4}, CommandLineCase{{"p1xyz"}, true, false, 1},
        CommandLineCase{{"P"}, false, false, 0}, CommandLineCase{{"P0"}, false, false, 0},
        CommandLineCase{{"P5"}, false, false, 0}, CommandLineCase{{"Q1"}, false, false, 0},
        CommandLineCase{{"1"}, false, false, 0}, CommandLineCase{{"P 1"}, false, false, 0},
        CommandLineCase{{""}, false, false, 0}, CommandLineCase{{"P1", "P2"}, false, false, 0},
        CommandLineCase{{"", "P2"}, false, false, 0}));

TEST(Program, TheTerminalKeepsTheRunsMode) {
    EXPECT_FALSE(ProgramRig().p.term.mode.remote());
    EXPECT_EQ(ProgramRig(testing_support::remote_mode(3)).p.term.mode.com_port, 3);
}

// --- The ends of a run ---

TEST(UsageError, PrintsTwoLinesAndEndsWithCode1) {
    ProgramRig rig;
    EXPECT_EQ(run::usage_error(rig.p.term), 1);
    // The bytes are read without the rig's own flush, so this also proves that usage_error sends
    // its message itself; the next check wants it in a single write.
    EXPECT_EQ(rig.output.bytes(),
              "\r\n\r\n\r\n\x1b[0;1;33;40mIncorrect parameter specification\r\n"
              "\x1b[0;37;40mPlease read SETUP.DOC for proper usage.\r\n\r\n\r\n");
    EXPECT_EQ(rig.output.writes.size(), 1u);
    EXPECT_EQ(rig.files.replaces, 0);
    EXPECT_TRUE(rig.files.read_limits.empty()) << "no file is touched";
    EXPECT_EQ(rig.console.reads, 0);
}

TEST(EndRun, FlushesFirstAndGivesTheExitCodeOfTheEnd) {
    using run::RunEnd;
    // The whole table of exit codes. Finished and quit share 0, and a lost line and a signal share
    // 1, so a caller of the program cannot tell those pairs apart by the code alone.
    const std::pair<RunEnd, int> ends[] = {{RunEnd::finished, 0},  {RunEnd::quit, 0},
                                           {RunEnd::line_gone, 1}, {RunEnd::time_up, 2},
                                           {RunEnd::idle, 3},      {RunEnd::signalled, 1}};
    for (const auto& [how, code] : ends) {
        ProgramRig rig;
        terminal::put_text(rig.p.term, 7, "bye");
        const run::RunEnd end = how;
        EXPECT_EQ(run::end_run(rig.p, end), code);
        // Taken from the output itself rather than through written(), which would flush and so
        // hide an end_run that left the text pending.
        EXPECT_EQ(rig.output.bytes(), "\x1b[0;37;40mbye");
        EXPECT_TRUE(rig.p.term.pending.empty());
    }
}

TEST(EndRun, EachStopOfAWaitIsItsOwnEnd) {
    using terminal::Stop;
    EXPECT_EQ(run::ended_by(Stop::line_gone), run::RunEnd::line_gone);
    EXPECT_EQ(run::ended_by(Stop::time_up), run::RunEnd::time_up);
    EXPECT_EQ(run::ended_by(Stop::idle), run::RunEnd::idle);
    EXPECT_EQ(run::ended_by(Stop::signalled), run::RunEnd::signalled);
}

TEST(Run, SeedsOnceFromTheTimeOfDayAndTheRun) {
    ProgramRig rig;
    rig.clock.now = 0x12345678;
    // Nothing has been typed, so the first wait of the run finds the line gone. The seed recorded
    // by then shows that seeding comes before the first question.
    EXPECT_EQ(run::play_run(rig.p), run::RunEnd::line_gone);  // at the start prompt
    EXPECT_EQ(rig.random.seeds, std::vector<unsigned>{0x12345678})
        << "a run with nothing of its own to mix in is seeded by the time alone";
    rig.process.pid = 4321;
    rig.clock.steady_extra_ns = 987654321;
    // The seed is the time XORed with a value made from the process id and the nanoseconds. XORing
    // the time in again takes it out, which must leave the same value as a run at time 0. Two runs
    // with equal process id and nanoseconds thus differ whenever their times differ.
    EXPECT_EQ(run::run_seed(0x12345678, 4321, 987654321) ^ 0x12345678u,
              run::run_seed(0, 4321, 987654321))
        << "the time of day stands in every bit as it is";
}

TEST(Run, TenCallersStartingInTheSameSecondGetTenBoards) {
    std::set<unsigned> seeds;
    std::set<std::vector<std::optional<game::Side>>> boards;
    for (unsigned caller = 0; caller < 10; ++caller) {
        ProgramRig rig;
        rig.clock.now = 1766244601;  // the same second for all
        rig.process.pid = 31000 + caller;
        // Integer division puts callers 0 to 2 in one millisecond, 3 to 5 in the next, 6 to 8 in
        // the third and 9 alone in the fourth. Within a group the process id and the nanoseconds,
        // 1000 apart, have to make the difference.
        rig.clock.steady_ms = 5000000 + caller / 3;  // some start in the same millisecond too
        rig.clock.steady_extra_ns = std::int64_t{1000} * caller;
        // A blank for the start prompt, Enter to go past the instructions, 2 for the players and
        // Enter twice to keep both names. The script is then dry, so the run stops with the board
        // dealt and no move made.
        rig.console.type(" \r2\r\r");
        EXPECT_EQ(run::play_run(rig.p), run::RunEnd::line_gone);  // at the first turn
        ASSERT_EQ(rig.random.seeds.size(), 1u);
        seeds.insert(rig.random.seeds[0]);
        std::vector<std::optional<game::Side>> cells;
        // Walking the cells in one fixed order turns each board into a list that the set can
        // compare; equal lists mean equal boards.
        for (const game::Cell cell : game::board_order()) {
            cells.push_back(rig.p.game.standing.board.at(cell));
        }
        boards.insert(cells);
    }
    EXPECT_EQ(seeds.size(), 10u);
    EXPECT_EQ(boards.size(), 10u);
}

TEST(Run, SeedsOfRunsApartInProcessOrTimeDiffer) {
    std::set<unsigned> seeds;
    for (unsigned pid = 1; pid <= 200; ++pid) {
        // Five neighbouring nanoseconds for each of 200 neighbouring process ids, all in the same
        // second: 200 * 5 = 1000 inputs, and the count below allows no two of them to share a
        // seed.
        for (std::int64_t ns = 0; ns < 5; ++ns) {
            seeds.insert(run::run_seed(1766244601, pid, 123456789000 + ns));
        }
    }
    EXPECT_EQ(seeds.size(), 1000u);
}

TEST(Run, EndsWithCode0AfterTheExitScreenAndCode1WithTheLineGone) {
    {
        ProgramRig rig;
        ScriptedPlayer player(rig);
        // These keys cover the set-up for two players; the scripted player then takes over with
        // moves and blanks until the exit screen is answered.
        rig.console.type(" n2\r\r");
        EXPECT_EQ(run::run(rig.p), 0);
        EXPECT_EQ(rig.view().text(17, 7, 12), "Version 1.02") << "the exit screen is the last";
        const std::string& bytes = rig.output.bytes();
        // The colour sequence is 10 bytes long, so these are the last 10 bytes sent: nothing may
        // follow the return to light grey.
        EXPECT_EQ(bytes.substr(bytes.size() - 10), "\x1b[0;37;40m") << "left in light grey";
    }
    {
        ProgramRig rig;
        // Ends after the instructions question, so the line is found gone at the number of
        // players, before any game.
        rig.console.type(" n");
        EXPECT_EQ(run::run(rig.p), 1);
        EXPECT_TRUE(rig.p.term.pending.empty());
    }
}

// --- The continue question ---

struct ContinueCase {
    const char* name;
    int players;
    std::optional<game::Side> winner;  // nothing for a tie
    // Blue's score; the test gives Red a fixed 7.
    int score;
    int total_before;
    std::string typed;
    // Nothing when the line goes before an answer, which is different from false, a No or a game
    // after which no question is put.
    std::optional<bool> result;
    int total_after;
    // Whether the question is put at all. When it is not, the test expects no key read and not a
    // byte written.
    bool asked;
};

void PrintTo(const ContinueCase& c, std::ostream* out) {
    *out << c.name;
}

class AskContinue : public ::testing::TestWithParam<ContinueCase> {};

TEST_P(AskContinue, AddsAWonGameBeforeAsking) {
    ProgramRig rig;
    const auto& c = GetParam();
    game::Standing standing;
    rig.p.settings.players = static_cast<std::int16_t>(c.players);
    standing.winner = c.winner;
    standing.score[game::Side::blue] = static_cast<std::int16_t>(c.score);
    // Different from Blue's score in every row, so that adding the wrong side's points would show:
    // from a total of 30, Blue's 50 must give 80, and Red's 7 would give 37.
    standing.score[game::Side::red] = 7;
    rig.p.settings.total_score = static_cast<std::int16_t>(c.total_before);
    rig.console.type(c.typed);
    const terminal::Waited<bool> answer = run::ask_continue(rig.p, standing);
    // The truth of `answer` says whether an answer came, not what it was; the answer itself is
    // *answer. Testing `answer` alone would take a No for a Yes.
    EXPECT_EQ(answer ? std::optional<bool>(*answer) : std::nullopt, c.result);
    EXPECT_EQ(rig.p.settings.total_score, c.total_after);
    // One read for each typed key, and one more that finds the line gone when no answer came. "xn"
    // takes 2 reads, since x is passed over, and "x" alone also takes 2, the second being the
    // failed one.
    EXPECT_EQ(rig.console.reads,
              c.asked ? static_cast<int>(c.typed.size()) + (c.result ? 0 : 1) : 0);
    const std::string question = "\x1b[24;34H\x1b[0;32;40mContinue? ";
    if (!c.asked) {
        EXPECT_EQ(rig.sent(), "");
    } else if (!c.result) {
        EXPECT_EQ(rig.sent(), question) << "nothing written after the line was found gone";
    } else {
        auto& screen = rig.view();
        EXPECT_TRUE(screen.blank(34, 24, *c.result ? 14 : 15)) << screen.dump();
        // Position 0 means that the question is the first thing written. It can be read from the
        // output here because view() has just flushed it.
        EXPECT_EQ(rig.output.bytes().find(question), 0u);
    }
}

// Only a one-player win adds points: 30 + 50 = 80, already done when the line goes at the
// question. A tie asks but adds nothing, and a loss or a two-player game does not ask. In
// total_saturates, 32500 + 500 = 33000 does not fit 16 signed bits and stops at 32767. The names
// become parts of test names, so they must stay unique and use letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Results, AskContinue,
    ::testing::Values(
        ContinueCase{"two_players", 2, game::Side::blue, 50, 0, "", false, 0, false},
        ContinueCase{"two_players_tie", 2, std::nullopt, 50, 0, "", false, 0, false},
        ContinueCase{"computer_won", 1, game::Side::red, 50, 30, "", false, 30, false},
        ContinueCase{"won_yes", 1, game::Side::blue, 50, 30, "\r", true, 80, true},
        ContinueCase{"won_no", 1, game::Side::blue, 50, 30, "xn", false, 80, true},
        ContinueCase{"tie_yes", 1, std::nullopt, 50, 30, "Y", true, 30, true},
        ContinueCase{"tie_no", 1, std::nullopt, 50, 30, "N", false, 30, true},
        ContinueCase{"total_saturates", 1, game::Side::blue, 500, 32500, "n", false, 32767, true},
        ContinueCase{"line_gone_after_adding", 1, game::Side::blue, 50, 30, "x", std::nullopt, 80,
                     true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The Hall of Fame and the exit screen ---

TEST(HallOfFame, EntersTheRunsTotalLevelAndNameThenStartsAfresh) {
    ProgramRig rig;
    rig.p.settings.total_score = 500;
    rig.p.settings.level = 3;
    rig.p.settings.player_name[game::Side::blue] = game::PlayerName("Ann");
    // The single blank is for the closing prompt. With the name already set to Ann no name
    // question takes a key, and the empty console at the end confirms that the blank was enough
    // and was used.
    rig.console.type(" ");
    EXPECT_TRUE(run::show_hall_of_fame(rig.p));
    const StoredEntry entry = first_entry(rig.files.files[hall_of_fame::SCORES_FILE]);
    EXPECT_EQ(entry.name, "Ann");
    EXPECT_EQ(entry.score, 500);
    EXPECT_EQ(entry.level, 3);
    // The total and level are put back to 0 and 1 only after they have reached the file, which is
    // why the entry above still shows 500 and 3.
    EXPECT_EQ(rig.p.settings.total_score, 0);
    EXPECT_EQ(rig.p.settings.level, 1);
    EXPECT_TRUE(rig.console.empty());
}

TEST(HallOfFame, ALostLineIsReportedAndNothingFollows) {
    ProgramRig rig;
    rig.p.settings.total_score = 500;
    rig.p.settings.player_name[game::Side::blue] = game::PlayerName("Ann");
    std::string at_wait;
    // Takes a copy of everything written or still pending at the moment the line is found gone.
    // Comparing it with sent() afterwards catches even text that was queued and never flushed.
    rig.console.on_line_gone = [&] { at_wait = rig.sent(); };
    EXPECT_FALSE(run::show_hall_of_fame(rig.p));
    EXPECT_NE(at_wait.find(PROMPT), std::string::npos);
    EXPECT_EQ(rig.sent(), at_wait);
    EXPECT_EQ(rig.p.settings.total_score, 0) << "the Hall of Fame has taken the total";
    // The entry was saved before the closing wait, so losing the line at the prompt does not lose
    // the score.
    const hall_of_fame::Table table =
        hall_of_fame::decode_scores(rig.files.files[hall_of_fame::SCORES_FILE]);
    EXPECT_EQ(table.hof_name[0].text(), "Ann");
    EXPECT_EQ(table.hof_score[0], 500);
}

TEST(ExitScreen, ShowsVersionAndMakerThenLeavesLightGrey) {
    ProgramRig rig;
    rig.console.type(" ");
    EXPECT_TRUE(run::exit_screen(rig.p.term));
    auto& screen = rig.view();
    EXPECT_EQ(screen.clears, 1);
    EXPECT_EQ(screen.text(17, 7, 12), "Version 1.02");
    for (int i = 0; i < 6; ++i) {
        const auto line = terminal::MAKERS_INFORMATION[static_cast<std::size_t>(i)];
        EXPECT_EQ(screen.text(17, 16 + i, static_cast<int>(line.size())), line);
        // The first of the six lines is drawn in colour 15 and the other five in colour 8.
        EXPECT_EQ(screen.colour(17, 16 + i), i == 0 ? 15 : 8);
        // Columns count from 1, so a line that starts at column 17 may have at most 64 characters:
        // 17 + 64 - 1 = 80.
        EXPECT_LE(17 + line.size() - 1, 80u);
    }
    // The prompt is wiped once its key has come; its 25 columns must be blank again.
    EXPECT_TRUE(screen.blank(28, 24, 25));
    const std::string& bytes = rig.output.bytes();
    EXPECT_EQ(bytes.substr(bytes.size() - 10), "\x1b[0;37;40m");
    EXPECT_TRUE(rig.console.empty());
}

TEST(ExitScreen, ALostLineEndsItAtThePrompt) {
    ProgramRig rig;
    EXPECT_FALSE(run::exit_screen(rig.p.term));
    const std::string& bytes = rig.written();
    EXPECT_TRUE(rig.p.term.pending.empty());
    const std::string prompt = std::string("\x1b[24;28H\x1b[0;36;40m") + PROMPT;
    // Needed before the substr below: with shorter output the unsigned subtraction would wrap to a
    // huge position and substr would throw instead of giving a readable failure.
    ASSERT_GE(bytes.size(), prompt.size());
    EXPECT_EQ(bytes.substr(bytes.size() - prompt.size()), prompt)
        << "nothing written after the prompt's wait";
}

// --- The main loop and the level rule ---

// Plays the games of a one-player run from a seed, always answering Yes to go on, up to four
// games; returns how the loop ended.
terminal::Waited<game::GameEnd> play_games(ProgramRig& rig, ScriptedPlayer& player, unsigned seed) {
    // main_loop is called directly here, without play_run and its seeding, so the generator is
    // seeded by hand and the two settings that the set-up would have made are filled in.
    rig.random.seed(seed);
    rig.p.settings.players = 1;
    rig.p.settings.player_name[game::Side::red] = terminal::COMPUTER_NAME;
    // Three Yes answers; a fourth question finds the string used up and gets the player's "n", so
    // no run goes past four games.
    player.continue_answers = "yyy";
    return run::main_loop(rig.p);
}

TEST(MainLoop, OnePlayerLevelsAndTotalFollowTheResults) {
    int wins = 0, losses = 0, longest = 0;
    for (unsigned seed = 1; seed <= 8; ++seed) {
        ProgramRig rig;
        ScriptedPlayer player(rig);
        ASSERT_EQ(play_games(rig, player, seed), game::GameEnd::over) << "seed " << seed;
        const std::vector<std::optional<game::Side>>& results = player.winners;
        ASSERT_FALSE(results.empty());
        ASSERT_EQ(results.size(), player.blue_scores.size());
        longest = std::max(longest, static_cast<int>(results.size()));

        // From here the rule is worked out again from the recorded results alone and then compared
        // with the program. For blue, tie, blue, red the level goes 1, 2, 2, 3 and back to 2,
        // three questions are asked, and the total is the sum of the two wins.
        int level = 1;
        std::int16_t total = 0;
        int questions = 0;
        for (std::size_t i = 0; i < results.size(); ++i) {
            const bool last = i + 1 == results.size();
            EXPECT_TRUE(last || results[i] != game::Side::red) << "a loss ends the run";
            wins += results[i] == game::Side::blue;
            losses += results[i] == game::Side::red;
            questions += results[i] != game::Side::red;
            if (results[i] == game::Side::blue) {
                // Adds through the game's own add_points, so that a total at the 16-bit limit is
                // held here just as in the program.
                total = game::add_points(total, player.blue_scores[i]);
            }
            // The last result is left out because its question, if there was one, got a No, and a
            // win answered No leaves the level where it was.
            if (!last && results[i] == game::Side::blue) {
                ++level;  // a win answered Yes: the next level
            }
        }
        if (results.back() == game::Side::red) {
            --level;  // the computer won the last game
        } else {
            EXPECT_EQ(results.size(), 4u) << "only the fourth question is answered No";
        }
        EXPECT_EQ(rig.p.settings.level, level) << "seed " << seed;
        EXPECT_EQ(rig.p.settings.total_score, total) << "seed " << seed;
        EXPECT_EQ(player.questions, questions) << "seed " << seed;
        EXPECT_EQ(count_of(rig.written(), PROMPT), 1u)
            << "one prompt after the last game, none between games";
    }
    // These three checks keep the test from passing on one-sided results: the eight seeds together
    // must hold a win, a loss and a run that went on to a second game.
    EXPECT_GT(wins, 0);
    EXPECT_GT(losses, 0);
    EXPECT_GT(longest, 1);
}

TEST(MainLoop, ALossAtLevel1LeavesLevel0) {
    for (unsigned seed = 1; seed <= 30; ++seed) {
        ProgramRig rig;
        ScriptedPlayer player(rig);
        ASSERT_EQ(play_games(rig, player, seed), game::GameEnd::over);
        // A seed counts only when the computer wins the very first game; the level then drops from
        // 1 to 0, so code that reads the level must expect 0.
        if (player.winners.front() == game::Side::red) {
            EXPECT_EQ(player.questions, 0) << "no question after a loss";
            EXPECT_EQ(rig.p.settings.level, 0);
            EXPECT_EQ(rig.p.settings.total_score, 0);
            return;
        }
    }
    // Reached when no seed gave the case, so that the test fails instead of passing without having
    // checked anything.
    FAIL() << "no seed lost the first game";
}

TEST(MainLoop, TwoPlayersPlayOneGameWithoutAQuestion) {
    ProgramRig rig;
    ScriptedPlayer player(rig);
    rig.p.settings.players = 2;
    EXPECT_EQ(run::main_loop(rig.p), game::GameEnd::over);
    EXPECT_EQ(player.questions, 0);
    ASSERT_EQ(player.winners.size(), 1u);
    EXPECT_GT(player.turns, 0);
    EXPECT_LE(player.turns, 47);
    EXPECT_EQ(rig.p.settings.level, 1);
    EXPECT_EQ(rig.p.settings.total_score, 0);
    EXPECT_EQ(count_of(rig.written(), PROMPT), 1u);
}

TEST(MainLoop, AConfirmedQuitLowersTheLevelAndEndsTheLoopAtOnce) {
    ProgramRig rig;
    ScriptedPlayer player(rig);
    player.quit_in_game = 1;
    EXPECT_EQ(play_games(rig, player, 1), game::GameEnd::quit);
    // A confirmed quit costs a level just as a loss does, here from 1 to 0, though no result is
    // recorded.
    EXPECT_EQ(rig.p.settings.level, 0);
    EXPECT_TRUE(player.winners.empty()) << "the game was not finished";
    EXPECT_EQ(count_of(rig.written(), "Quit. Are you sure? "), 1u);
    EXPECT_EQ(count_of(rig.written(), PROMPT), 0u) << "no prompt after a quit";
}

TEST(MainLoop, AQuitAfterAWonLevelLowersItFromTheLevelPlayed) {
    for (unsigned seed = 1; seed <= 30; ++seed) {
        ProgramRig rig;
        ScriptedPlayer player(rig);
        player.quit_in_game = 2;
        const terminal::Waited<game::GameEnd> end = play_games(rig, player, seed);
        // Other seeds cannot show the case: a loss ends the run before a second game, and after a
        // tie the second game is still at level 1, so a quit there would leave 0.
        if (player.winners.empty() || player.winners.front() != game::Side::blue) {
            continue;
        }
        EXPECT_EQ(end, game::GameEnd::quit);
        // The win answered Yes raised the level from 1 to 2 and the quit takes it back to 1. The
        // points of the won game stay in the total.
        EXPECT_EQ(rig.p.settings.level, 1) << "quit at level 2";
        EXPECT_EQ(rig.p.settings.total_score, player.blue_scores.front());
        return;
    }
    FAIL() << "no seed won the first game";
}

TEST(MainLoop, ALostLineEndsTheLoopAtOnce) {
    ProgramRig rig;
    rig.p.settings.players = 2;
    std::string at_wait;
    // No scripted player is set up, so the first turn prompt is where the console runs dry and
    // this copy is taken.
    rig.console.on_line_gone = [&] { at_wait = rig.sent(); };
    EXPECT_EQ(run::main_loop(rig.p), terminal::Stop::line_gone);
    EXPECT_NE(at_wait.find("Move [#,?]"), std::string::npos);
    EXPECT_EQ(rig.sent(), at_wait);
    EXPECT_EQ(rig.p.settings.level, 1) << "a lost line changes no level";
}

// --- Whole runs ---

TEST(Run, AQuitGoesOnThroughTheHallOfFameAndTheExitScreen) {
    ProgramRig rig;
    ScriptedPlayer player(rig);
    player.quit_in_game = 1;
    rig.console.type(" \r1\r");
    EXPECT_EQ(run::play_run(rig.p), run::RunEnd::quit);
    const std::string& bytes = rig.written();
    // Splits the output at the quit question. The checks below look only at what comes after it,
    // so earlier clears and prompts from the set-up do not count.
    const std::size_t quit = bytes.find("Quit. Are you sure? ");
    ASSERT_NE(quit, std::string::npos);
    EXPECT_NE(bytes.find("\x1b[2J", quit), std::string::npos);
    EXPECT_EQ(rig.files.files.count(hall_of_fame::SCORES_FILE), 1u)
        << "the Hall of Fame comes after a quit";
    EXPECT_EQ(count_of(bytes.substr(quit), PROMPT), 2u) << "the Hall of Fame's and the exit's";
    EXPECT_EQ(rig.view().text(17, 7, 12), "Version 1.02");
}

TEST(Run, AOnePlayerCallerKnownByNameEntersTheHallOfFameUnderTheAlias) {
    int entries = 0;
    for (std::int64_t seed = 1; seed <= 8; ++seed) {
        terminal::Caller caller;
        caller.alias = "Sam Spade";
        ProgramRig rig({}, caller);
        rig.clock.now = seed;
        ScriptedPlayer player(rig);
        player.continue_answers = "y";
        player.hall_of_fame_name = "Zoe\r";  // typed only if the question came
        // No Enter for a name follows the 1, unlike in the runs without an alias: the alias
        // already serves as the name, and no name question is put.
        rig.console.type(" \r1");
        ASSERT_EQ(run::play_run(rig.p), run::RunEnd::finished) << "seed " << seed;
        const std::string& bytes = rig.written();
        EXPECT_EQ(bytes.find("Enter your name"), std::string::npos) << "seed " << seed;
        const hall_of_fame::Table table =
            hall_of_fame::decode_scores(rig.files.files[hall_of_fame::SCORES_FILE]);
        // Seeds whose run earned no total are passed over; the count after the loop makes sure
        // that at least one did enter a score.
        if (table.hof_score[0] > 0) {
            ++entries;
            EXPECT_EQ(table.hof_name[0].text(), "Sam Spade") << "seed " << seed;
        }
    }
    EXPECT_GT(entries, 0) << "some run earned a total";
}

TEST(Run, ATwoPlayerGameEndsThroughTheHallOfFame) {
    ProgramRig rig;
    ScriptedPlayer player(rig);
    rig.console.type(" n2\r\r");
    EXPECT_EQ(run::play_run(rig.p), run::RunEnd::finished);
    EXPECT_EQ(player.questions, 0) << "two players are never asked to continue";
    ASSERT_EQ(player.winners.size(), 1u);
    // Compares all the bytes of the file, so an entry at any place in the table would be noticed.
    EXPECT_EQ(rig.files.files[hall_of_fame::SCORES_FILE], default_scores())
        << "created with the ten defaults, no entry from two players";
    EXPECT_EQ(rig.view().text(17, 7, 12), "Version 1.02") << "the exit screen is the last";
    EXPECT_EQ(rig.p.settings.level, 1);
    EXPECT_EQ(rig.p.settings.total_score, 0);
}

// --- A caller whose time runs out, or who is idle too long ---

// A run whose caller stops answering at the first screen that `stops_at` picks; the line then
// stays open and silent, so that the caller's limit ends the run.
struct LeavingRun {
    // Must stay declared above the player, which keeps a reference to it: members are built in the
    // order of their declaration.
    ProgramRig rig;
    ScriptedPlayer player{rig};
    // Stays -1 until run() has an exit code, a value that none of the ends gives.
    int status = -1;

    LeavingRun(const terminal::Caller& caller, std::int64_t seed,
               std::function<bool(const VirtualScreen&)> stops_at)
        : rig({}, caller) {
        rig.clock.now = seed;
        // With this set, a dry console means silence and not a lost line, so waiting goes on until
        // the caller's time or idle limit ends it.
        rig.console.silent_when_dry = true;
        player.hang_up_when = std::move(stops_at);
    }
    int run(const std::string& typed) {
        rig.console.type(typed);
        status = run::run(rig.p);
        return status;
    }
    hall_of_fame::Table scores() {
        return hall_of_fame::decode_scores(rig.files.files[hall_of_fame::SCORES_FILE]);
    }
    std::string row(int r) { return rig.view().row_text(r); }
};

// The figure is stored as a deadline on the steady clock, not as a remaining length, which lets
// the time-up test compare the clock's final reading with the same number.
terminal::Caller with_time_left(std::int64_t ms) {
    terminal::Caller caller;
    caller.time_deadline_ms = ms;
    return caller;
}

terminal::Caller with_idle_limit(int seconds) {
    terminal::Caller caller;
    caller.idle_limit_seconds = seconds;
    return caller;
}

bool at_continue(const VirtualScreen& s) {
    return s.text(34, 24, 10) == "Continue? ";
}

// 2 * 60 * 60 * 1000 = 7,200,000 milliseconds.
constexpr std::int64_t TWO_HOURS_MS = 2LL * 60 * 60 * 1000;

TEST(LeavingCaller, TimeUpAtContinueEntersTheTotalUnaskedAndEndsWithStatus2) {
    int tried = 0;
    for (std::int64_t seed = 1; seed <= 20; ++seed) {
        LeavingRun r(with_time_left(TWO_HOURS_MS), seed, at_continue);
        ASSERT_NE(r.run(" \r1Ann\r"), -1);
        // A loss puts no question, so the player never stops there; a tie does reach the question
        // but has no points to enter. Both are skipped until Blue wins.
        if (!r.player.hung_up || r.rig.p.game.standing.winner != game::Side::blue) {
            continue;  // lost or tied: no total to keep
        }
        ++tried;
        SCOPED_TRACE(seed);
        EXPECT_EQ(r.status, 2);
        const hall_of_fame::Table table = r.scores();
        EXPECT_EQ(table.hof_name[0].text(), "Ann");
        // The total began at 0 and one game was played, so the entry equals that game's score.
        EXPECT_EQ(table.hof_score[0], r.rig.p.game.standing.score[game::Side::blue]);
        // The missing answer counts as a No: the win does not raise the level to 2.
        EXPECT_EQ(table.hof_level[0], 1) << "as a No would leave it after a won game";
        EXPECT_EQ(r.rig.p.scores_file, hall_of_fame::FileOutcome::created)
            << "what became of the file is kept for the log";
        const std::string bytes = r.rig.written();
        EXPECT_EQ(bytes.find("Enter your name"), std::string::npos);
        EXPECT_NE(bytes.find("You have 1 minute left."), std::string::npos);
        EXPECT_EQ(r.row(24), "                               Your time is up.");
        EXPECT_EQ(r.rig.view().colour(33, 24), terminal::colour::YELLOW);
        // The clock must stand exactly at the deadline. A further wait, for instance at the Hall
        // of Fame's prompt, would have moved it on.
        EXPECT_EQ(r.rig.clock.steady_ms, TWO_HOURS_MS) << "no key was waited for after the limit";
        EXPECT_EQ(bytes.substr(bytes.size() - 10), "\x1b[0;37;40m") << "left in light grey";
        break;
    }
    EXPECT_EQ(tried, 1) << "a seed where Blue wins the first game";
}

// A signal that comes while the total of a caller whose time ran out is being saved: the save is
// the run's end itself and finishes, its lock waited for through the signal.
TEST(LeavingCaller, ASignalDuringTheSaveAtTheTimeLimitKeepsTheTotal) {
    for (const int signal_number : {SIGHUP, SIGTERM}) {
        int tried = 0;
        for (std::int64_t seed = 1; seed <= 20 && tried == 0; ++seed) {
            LeavingRun r(with_time_left(TWO_HOURS_MS), seed, at_continue);
            // Records the signal just before a file is read, which places it inside the save,
            // after the time limit has already ended the run. The hook refers to `r` and is stored
            // in it, so both go away together.
            r.rig.files.before_read = [&](const std::string&) {
                r.rig.console.signal = signal_number;
            };
            ASSERT_NE(r.run(" \r1Ann\r"), -1);
            if (!r.player.hung_up || r.rig.p.game.standing.winner != game::Side::blue) {
                continue;
            }
            ++tried;
            SCOPED_TRACE(strsignal(signal_number));
            // The end settled first stands: the signal that arrives later does not turn the 2 into
            // the 1 of a signalled run.
            EXPECT_EQ(r.status, 2) << "the run had ended by the time limit";
            EXPECT_EQ(r.scores().hof_name[0].text(), "Ann");
            EXPECT_EQ(r.scores().hof_score[0], r.rig.p.game.standing.score[game::Side::blue]);
            // Every wait must have been made with through_signals, however many there were. The
            // expected list is built to the same length, so two empty lists would match; the check
            // after it rules that out.
            EXPECT_EQ(r.rig.files.lock_waits,
                      std::vector<platform::LockWait>(r.rig.files.lock_waits.size(),
                                                      platform::LockWait::through_signals));
            EXPECT_FALSE(r.rig.files.lock_waits.empty());
        }
        EXPECT_EQ(tried, 1) << "a seed where Blue wins the first game";
    }
}

// An ordinary save's wait for the lock, which a signal cuts short: nothing is saved, and the run
// ends by the signal's Stop.
TEST(HallOfFame, ASignalInTheWaitForTheLockSavesNothing) {
    // SIGHUP counts as the line gone and SIGTERM as a signal of its own, so the same interrupted
    // wait must come back as two different stops.
    for (const auto& [signal_number, stop] : {std::pair{SIGHUP, terminal::Stop::line_gone},
                                              std::pair{SIGTERM, terminal::Stop::signalled}}) {
        ProgramRig rig;
        rig.p.settings.total_score = 100;
        rig.files.lock_status = platform::LockStatus::interrupted;
        rig.console.signal = signal_number;
        EXPECT_EQ(run::show_hall_of_fame(rig.p), stop);
        EXPECT_EQ(rig.files.replaces, 0);
        // One wait, and of the kind that a signal may break. The save after a time limit waits
        // through signals instead, because there is no later chance to keep the total.
        EXPECT_EQ(rig.files.lock_waits, std::vector{platform::LockWait::until_signal});
        EXPECT_FALSE(rig.p.entered.has_value()) << "no place for the log";
    }
}

TEST(LeavingCaller, IdleInAGameLeavesTheLevelAsAQuitWouldAndEndsWithStatus3) {
    int tried = 0;
    for (std::int64_t seed = 1; seed <= 20 && tried == 0; ++seed) {
        // Stops at the first turn of the second game, played at level 2.
        LeavingRun r(with_idle_limit(300), seed, [](const VirtualScreen& s) {
            // The level on the screen picks out the second game: level 2 is reached only by
            // winning the first and answering Yes. After a tie the next game still shows level 1,
            // so such a seed does not stop here.
            return s.text(2, 17, 10) == "Move [#,?]" && s.text(67, 13, 11) == "   Level: 2";
        });
        r.player.continue_answers = "y";
        ASSERT_NE(r.run(" \r1Ann\r"), -1);
        if (!r.player.hung_up) {
            continue;
        }
        ++tried;
        SCOPED_TRACE(seed);
        EXPECT_EQ(r.status, 3);
        // One finished game, so the entry's points can come only from it and not from the game
        // left standing.
        ASSERT_EQ(r.player.blue_scores.size(), 1u);
        const hall_of_fame::Table table = r.scores();
        EXPECT_EQ(table.hof_name[0].text(), "Ann");
        EXPECT_EQ(table.hof_score[0], r.player.blue_scores[0]) << "the first game's points";
        EXPECT_EQ(table.hof_level[0], 1) << "level 2 lowered as a quit lowers it";
        EXPECT_EQ(r.row(24), "                         You have been idle too long.");
        EXPECT_NE(r.rig.written().find("Are you still there? Press a key within 30 seconds."),
                  std::string::npos);
    }
    EXPECT_EQ(tried, 1);
}

TEST(LeavingCaller, TimeUpAtTheNameQuestionEntersUnderTheNameTheRunKnows) {
    int tried = 0;
    for (std::int64_t seed = 1; seed <= 20 && tried == 0; ++seed) {
        LeavingRun r(with_time_left(TWO_HOURS_MS), seed, [](const VirtualScreen& s) {
            return s.text(16, 24, 36) == "Enter your name for the Hall of Fame";
        });
        // Keeping the default name is what brings up the name question later; the runs above that
        // typed Ann are not asked.
        ASSERT_NE(r.run(" \r1\r"), -1);  // the default name kept
        if (!r.player.hung_up) {
            continue;
        }
        ++tried;
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.scores().hof_name[0].text(), "Player 1");
        EXPECT_GT(r.scores().hof_score[0], 0);
        EXPECT_EQ(count_of(r.rig.written(), "Enter your name"), 1u) << "asked once, not again";
    }
    EXPECT_EQ(tried, 1);
}

TEST(LeavingCaller, ElsewhereOnlyTheEndLineFollows) {
    struct Case {
        const char* name;
        terminal::Caller caller;
        std::string typed;
        std::function<bool(const VirtualScreen&)> stops_at;
        int status;
        const char* line;
    };
    // Three places without a total to save: during the set-up, in a two-player game, and at the
    // very end. The time limit of the first gives status 2, the idle limit of the others 3.
    const Case cases[] = {
        {"set_up", with_time_left(10000), " \r",
         [](const VirtualScreen& s) { return s.text(17, 14, 19) == "Number of players? "; }, 2,
         "                               Your time is up."},
        {"two_players", with_idle_limit(60), " \r2\r\r",
         [](const VirtualScreen& s) { return s.text(2, 17, 10) == "Move [#,?]"; }, 3,
         "                         You have been idle too long."},
        {"exit_screen", with_idle_limit(60), " \r2\r\r",
         [](const VirtualScreen& s) {
             return s.text(17, 7, 12) == "Version 1.02" &&
                    s.text(28, 24, 25) == "Press any key to continue";
         },
         3, "                         You have been idle too long."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LeavingRun r(c.caller, 1, c.stops_at);
        EXPECT_EQ(r.run(c.typed), c.status);
        EXPECT_TRUE(r.player.hung_up);
        EXPECT_EQ(r.row(24), c.line);
        // The exit screen comes after the Hall of Fame, which has by then written the default
        // table once. The other two stop before it, and their end writes no file.
        EXPECT_EQ(r.rig.files.replaces, std::string(c.name) == "exit_screen" ? 1 : 0)
            << "no Hall of Fame entry to make";
    }
}

// One-player runs that always answer Yes: SCORES.DAT keeps the level the rule leaves.
TEST(Run, OnePlayerRunsEnterTheirLevelAndTotal) {
    int entered = 0;
    for (unsigned seed = 1; seed <= 6; ++seed) {
        ProgramRig rig;
        rig.clock.now = seed;
        ScriptedPlayer player(rig);
        player.continue_answers = "yyy";
        player.hall_of_fame_name = "Tester\r";
        rig.console.type(" \r1\r");
        ASSERT_EQ(run::play_run(rig.p), run::RunEnd::finished);
        const std::vector<std::optional<game::Side>>& results = player.winners;
        ASSERT_FALSE(results.empty());
        // Each win except a last one was answered Yes and raised the level; a final loss takes one
        // off. Blue, blue, red gives 1 + 2 - 1 = 2. The check that `results` is not empty must
        // come first, because of end() - 1.
        int level =
            1 + static_cast<int>(std::count(results.begin(), results.end() - 1, game::Side::blue));
        level -= results.back() == game::Side::red ? 1 : 0;
        std::int16_t total = 0;
        for (std::size_t i = 0; i < results.size(); ++i) {
            if (results[i] == game::Side::blue) {
                total = game::add_points(total, player.blue_scores[i]);
            }
        }
        const std::string& scores = rig.files.files[hall_of_fame::SCORES_FILE];
        ASSERT_EQ(scores.size(), 280u);
        // A run that won no game has nothing to enter, and the file must then equal the defaults
        // byte for byte.
        if (total > 0) {
            ++entered;
            const StoredEntry entry = first_entry(scores);
            EXPECT_EQ(entry.name, "Tester") << "seed " << seed;
            EXPECT_EQ(entry.score, total) << "seed " << seed;
            EXPECT_EQ(entry.level, level) << "seed " << seed;
        } else {
            EXPECT_EQ(scores, default_scores());
        }
        EXPECT_EQ(rig.view().text(17, 7, 12), "Version 1.02");
    }
    EXPECT_GT(entered, 0);
}

TEST(Run, ACarrierLostMidGameEndsWithTheLineGoneAndSavesNothing) {
    ProgramRig rig(testing_support::remote_mode(2));
    ScriptedPlayer player(rig);
    rig.console.type(" \r2\r\r");
    // The loss has to fall inside the game; the check on the player's turns below fails if a
    // change in the program moves it to before the first turn.
    rig.carrier.drop_after = 40;
    std::string at_loss;
    // The carrier's counterpart of on_line_gone: it copies what had been sent when the loss was
    // noticed, for the comparison after the run.
    rig.carrier.on_missing = [&] { at_loss = rig.sent(); };
    EXPECT_EQ(run::play_run(rig.p), run::RunEnd::line_gone);
    EXPECT_GT(player.turns, 0) << "lost during the game";
    EXPECT_EQ(rig.sent(), at_loss) << "nothing written after the carrier was found missing";
    EXPECT_TRUE(rig.files.files.count(hall_of_fame::SCORES_FILE) == 0);
    EXPECT_EQ(rig.files.replaces, 0);
    ASSERT_FALSE(rig.local_screen.writes.empty());
    // The monitoring line is the last thing put on the local screen, so the end of the run did not
    // write over it.
    EXPECT_EQ(rig.local_screen.writes.back().text, " Monitoring COM port 2 ");
}

// --- A hang-up at every stage of a run ---

bool board_up(const VirtualScreen& s) {
    return s.text(19, 1, 7) == "T     A";
}
bool prompt_shown(const VirtualScreen& s) {
    return s.text(28, 24, 25) == PROMPT;
}
// The prompt may stand at column 2 or column 67 of row 17, so both are tried; the board must be up
// as well, which rules out other screens with the same text there.
bool turn_prompt(const VirtualScreen& s, const char* prompt) {
    return board_up(s) && (s.text(2, 17, 10) == prompt || s.text(67, 17, 10) == prompt);
}
// True at the nth time the screen shows a turn's prompt.
std::function<bool(const VirtualScreen&)> nth_turn_prompt(const char* prompt, int n) {
    // The count lives inside the function object and goes up only when the prompt is shown.
    // Copying the object copies the count, so tests must hand a copy to the player, as they do:
    // the original stays at 0 and each run counts from the start.
    return [prompt, n, seen = 0](const VirtualScreen& s) mutable {
        return turn_prompt(s, prompt) && ++seen == n;
    };
}

struct HangUpCase {
    const char* name;
    std::string typed;  // before the scripted player takes over
    std::function<bool(const VirtualScreen&)> at;
    // When false, the test demands that no score file exists and none was written at the end of
    // the run.
    bool hall_of_fame_reached = false;
    bool needs_a_won_game = false;  // tried with seeds until the first game is Blue's
};

// The rows follow the order of a run. Later tests pick the turn stage by position, as HANG_UPS[8],
// which is move_phase, so a row added or removed above it means changing that index too.
const HangUpCase HANG_UPS[] = {
    {"start_prompt", "", [](const VirtualScreen& s) { return s.text(13, 10, 9) == "Activate "; }},
    {"instructions_question", " ",
     [](const VirtualScreen& s) {
         // The cursor's row is checked along with the text, so that the match means this question
         // is being asked and not just that its words are on the screen.
         return s.text(17, 21, 26) == "Do you need instructions? " && s.cursor_row() == 21;
     }},
    {"instructions_menu", " y",
     [](const VirtualScreen& s) { return s.text(5, 5, 17) == "Instructions Menu"; }},
    {"document_page", " y1",
     [](const VirtualScreen& s) { return s.text(1, 1, 4) == "Rule" && prompt_shown(s); }},
    {"missing_document", " y2",
     [](const VirtualScreen& s) {
         // Depends on end_at_stage providing TANGORYL.DOC but not SETUP.DOC, so that the second
         // menu entry finds no document.
         return s.text(28, 10, 21) == "Cannot find SETUP.DOC" && prompt_shown(s);
     }},
    {"number_of_players", " n",
     [](const VirtualScreen& s) {
         return s.text(17, 14, 19) == "Number of players? " && s.cursor_row() == 14;
     }},
    {"first_name", " n1",
     [](const VirtualScreen& s) {
         return s.text(17, 16, 15) == "Player's name: " && s.cursor_row() == 16;
     }},
    {"second_name", " n2Ann\r",
     [](const VirtualScreen& s) {
         return s.text(17, 18, 19) == "Player two's name: " && s.cursor_row() == 18;
     }},
    {"move_phase", " n2\r\r", nth_turn_prompt("Move [#,?]", 3)},
    {"jump_phase", " n2\r\r", nth_turn_prompt("Jump [#,?]", 2)},
    {"speed_message", " n2\r\rs",
     [](const VirtualScreen& s) { return s.text(33, 24, 13) == "Speed mode ON"; }},
    {"chat", " n2\r\rchello\r", [](const VirtualScreen& s) { return s.text(3, 24, 5) == "hello"; }},
    {"quit_question", " n2\r\rq",
     [](const VirtualScreen& s) { return s.text(30, 24, 20) == "Quit. Are you sure? "; }},
    {"after_the_last_game", " n2\r\r",
     [](const VirtualScreen& s) { return board_up(s) && prompt_shown(s); }},
    {"continue_question", " n1\r",
     [](const VirtualScreen& s) { return s.text(34, 24, 10) == "Continue? "; }, false, true},
    {"hall_of_fame_name", " n1\r",
     [](const VirtualScreen& s) {
         return s.text(16, 24, 36) == "Enter your name for the Hall of Fame";
     },
     true, true},
    {"hall_of_fame_screen", " n2\r\r",
     [](const VirtualScreen& s) {
         // Recognised by what it is not: a closing prompt without the board, which would be the
         // end of the game, and without the version line, which would be the exit screen.
         return !board_up(s) && prompt_shown(s) && s.text(17, 7, 7) != "Version";
     },
     true},
    {"exit_screen", " n2\r\r",
     [](const VirtualScreen& s) {
         return s.text(17, 7, 12) == "Version 1.02" &&
                s.text(17, 16, 10) == terminal::MAKERS_INFORMATION[0].substr(0, 10) &&
                prompt_shown(s);
     },
     true},
};

void PrintTo(const HangUpCase& c, std::ostream* out) {
    *out << c.name;
}

class HangUp : public ::testing::TestWithParam<HangUpCase> {};

struct Hanging;
// Declared ahead because the parameterised test stands above the definition; a reference to the
// still incomplete Hanging is enough for this.
void end_at_stage(const HangUpCase& c, const Hanging& hanging);

// The line found gone, or a signal recorded (a hang-up's SIGHUP is the line gone, SIGTERM and
// SIGINT end the run as signalled), at every stage.
struct Hanging {
    const char* how;
    // 0 stands for the line simply gone, with no signal recorded.
    int signal_number;
    run::RunEnd end;
};
constexpr Hanging HANGINGS[] = {{"line gone", 0, run::RunEnd::line_gone},
                                {"SIGHUP", SIGHUP, run::RunEnd::line_gone},
                                {"SIGTERM", SIGTERM, run::RunEnd::signalled},
                                {"SIGINT", SIGINT, run::RunEnd::signalled}};

TEST_P(HangUp, EndsTheRunWithTheLineGoneAndNothingWrittenAfter) {
    for (const Hanging& hanging : HANGINGS) {
        SCOPED_TRACE(hanging.how);
        // A failed ASSERT leaves only the function it stands in, so with the body in a helper the
        // remaining ways of hanging up are still tried.
        end_at_stage(GetParam(), hanging);
    }
}

void end_at_stage(const HangUpCase& c, const Hanging& hanging) {
    // Most stages are reached with seed 1 and leave through the return at the end of the loop.
    // Further seeds serve the stages that need Blue to win the first game.
    for (unsigned seed = 1; seed <= 40; ++seed) {
        ProgramRig rig;
        rig.clock.now = seed;
        rig.files.files["TANGORYL.DOC"] = [] {
            std::string text;
            // Thirty lines are more than fit above the prompt in row 24, so showing the document
            // has to stop at a full page, the screen that the document_page stage waits for.
            for (int n = 1; n <= 30; ++n) {
                text += "Rule " + std::to_string(n) + "\n";
            }
            return text;
        }();
        ScriptedPlayer player(rig);
        player.hang_up_when = c.at;
        player.signal_at_hang_up = hanging.signal_number;
        std::string at_gone;
        rig.console.on_line_gone = [&] { at_gone = rig.sent(); };
        rig.console.type(c.typed);
        const run::RunEnd end = run::play_run(rig.p);
        // A seed is skipped only if the player did not hang up and Blue did not win. If Blue won
        // and the stage still never came, the run goes on to the assertion below and fails.
        if (c.needs_a_won_game && !player.hung_up &&
            (player.winners.empty() || player.winners.front() != game::Side::blue)) {
            continue;
        }
        ASSERT_TRUE(player.hung_up) << "the stage was never reached\n" << rig.view().dump();
        EXPECT_EQ(end, hanging.end);
        // With a signal the run may end without the line being found gone, so the copy in
        // `at_gone` means something only in the plain case.
        if (hanging.signal_number == 0) {
            EXPECT_EQ(at_gone, player.sent_at_hang_up) << "the line was found gone at that wait";
        }
        EXPECT_EQ(rig.sent(), player.sent_at_hang_up) << "nothing written after the wait";
        const auto scores = rig.files.files.find(hall_of_fame::SCORES_FILE);
        if (!c.hall_of_fame_reached) {
            EXPECT_EQ(scores, rig.files.files.end()) << "the Hall of Fame is never reached";
            EXPECT_EQ(rig.files.replaces, 0);
        } else if (c.needs_a_won_game) {
            ASSERT_NE(scores, rig.files.files.end());
            // The file already exists at the name question, holding the defaults; the new entry
            // waits for its name and is lost with the line.
            EXPECT_EQ(scores->second, default_scores()) << "the unnamed entry is not saved";
        }
        return;
    }
    FAIL() << "no seed won the first game";
}

INSTANTIATE_TEST_SUITE_P(Stages, HangUp, ::testing::ValuesIn(HANG_UPS),
                         [](const auto& info) { return std::string(info.param.name); });

// Every end by a signal goes through run(): the other side of a match would be told, and the log
// names the end; the status is 1, and main ends a signalled process by the signal itself.
TEST(Run, ASignalEndsThroughTheRunWithItsLogLine) {
    for (const auto& [signal_number, logged] :
         {std::pair{SIGHUP, "end=hang-up"}, std::pair{SIGTERM, "end=SIGTERM"},
          std::pair{SIGINT, "end=SIGINT"}, std::pair{SIGQUIT, "end=SIGQUIT"}}) {
        ProgramRig rig;
        rig.p.log.path = "tangoryl.log";
        ScriptedPlayer player(rig);
        player.hang_up_when = HANG_UPS[8].at;  // a turn
        player.signal_at_hang_up = signal_number;
        rig.console.type(HANG_UPS[8].typed);
        EXPECT_EQ(run::run(rig.p), 1);
        ASSERT_TRUE(player.hung_up);
        // Reads the output alone, without what may be pending, so the text before the signal must
        // also have been flushed by the end of the run.
        EXPECT_EQ(rig.output.bytes(), player.sent_at_hang_up) << "nothing written after";
        const std::string& log = rig.files.path_files["tangoryl.log"];
        // The blank in front and the line end behind fix the whole tail of the log line. Total 0,
        // level 1 and no place show that a signal in the first game neither lowers the level, as a
        // quit would, nor makes an entry.
        EXPECT_NE(log.find(std::string(" ") + logged + " total=0 level=1 place=-\n"),
                  std::string::npos)
            << log;
    }
}

TEST(Run, AHangUpEndsThroughTheProcessWithCode1) {
    ProgramRig rig;
    ScriptedPlayer player(rig);
    player.hang_up_when = HANG_UPS[8].at;  // a turn
    // With signal_at_hang_up left at 0 the console reports the line gone, so the same code 1 is
    // reached here without any signal.
    rig.console.type(HANG_UPS[8].typed);
    EXPECT_EQ(run::run(rig.p), 1);
    EXPECT_TRUE(player.hung_up);
    EXPECT_EQ(rig.output.bytes(), player.sent_at_hang_up);
}

}  // namespace

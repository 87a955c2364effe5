// The real program on a board with a league, its league folder made by the test with the
// league's own functions: a one-player game won and ended writes its signed record, and the
// league table with its entry follows the Hall of Fame; a caller who hangs up mid-game leaves a
// short record.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "../league/league_support.h"
#include "e2e_support.h"
#include "game/board.h"
#include "game/computer.h"
#include "league/deal_seed.h"
#include "league/league_board.h"
#include "league/record.h"
#include "league/replay.h"
#include "platform/linux_folders.h"
#include "platform/random.h"
#include "pty_runner.h"

namespace {

namespace fs = std::filesystem;
using e2e::Ending;
using e2e::file_content;
using e2e::PtyRun;
using e2e::RunOptions;
using e2e::type_first_jump;
using e2e::WAIT_MS;
using e2e::wait_until;
using e2e::why;

constexpr int BOARD = 2;

// Whether Blue wins the first game of a deal from `seed` at level 1, always taking the first
// legal jump in board order as the test types it.
bool first_jumps_win(std::uint32_t seed) {
    platform::LcgRandom random;
    random.seed(seed);
    game::Board board = game::deal_board(random).board;
    game::PerSide<std::int16_t> score{};
    game::Side mover = game::Side::blue;
    while (!game::game_is_over(board)) {
        const game::Move move = mover == game::Side::blue ? game::legal_jumps(board, mover).front()
                                                          : game::computer_move(board, 1, random);
        score[mover] =
            game::add_points(score[mover], game::apply_jump(board, move, mover, 1).points);
        mover = game::opponent_of(mover);
    }
    return game::count_pieces(board, score, 1).winner == game::Side::blue;
}

// A game folder with the documents and the league folder of board 2 of a league of three.
class LeagueBoard : public ::testing::Test {
  protected:
    void SetUp() override {
        e2e::copy_documents(directory);
        league.set_up(folders, league_folder().string(), BOARD);
    }
    RunOptions options() const {
        RunOptions o;
        o.directory = directory.string();
        return o;
    }
    fs::path league_folder() const { return directory / "league"; }
    std::optional<league::SignedRecord> record(std::uint64_t sequence) const {
        const std::string bytes =
            file_content(league_folder() / "records" / league::record_file_name(BOARD, sequence));
        return league::read_record(bytes);
    }

    e2e::TemporaryFolder folder{"tangoryl-league"};
    const fs::path& directory = folder.path();
    platform::LinuxFolders folders;
    league_testing::TestLeague league{3};
};

TEST_F(LeagueBoard, AWonGameWritesItsRecordAndTheLeagueTableFollowsTheHallOfFame) {
    // The board's next record number is one whose deal the typed jumps win.
    std::uint64_t number = 1;
    while (!first_jumps_win(league::deal_seed(league.roster.season_value, BOARD, number))) {
        ASSERT_LT(++number, 100u);
    }
    const std::optional<league::LeagueBoard> board =
        league::open_league(folders, league_folder().string()).board;
    ASSERT_TRUE(board);
    league::LeagueState state;
    state.season = league.roster.season;
    state.next_own = number;
    ASSERT_TRUE(league::write_state(folders, *board, state));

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
    ASSERT_EQ(run.screen().text(3, 15, 7), "Winner!") << why(run);
    run.type("n");
    ASSERT_TRUE(run.wait_for_text("Press any key to continue", WAIT_MS)) << why(run);
    run.type(" ");
    ASSERT_TRUE(run.wait_for_text("Enter your name for the Hall of Fame:", WAIT_MS)) << why(run);
    run.type("Winner\r");
    ASSERT_TRUE(run.wait_for_text("Press any key to continue", WAIT_MS)) << why(run);
    run.type(" ");
    // The league table, in the Hall of Fame's frame, with the run's entry blinking.
    ASSERT_TRUE(wait_until(
        run,
        [&] {
            return run.screen().row_text(21).find("└─────") != std::string::npos &&
                   run.screen().text(28, 24, 25) == "Press any key to continue";
        },
        WAIT_MS))
        << why(run);
    run.read_output(100);
    EXPECT_EQ(run.screen().text(26, 9, 9), "Winner@B2") << why(run);
    EXPECT_EQ(run.screen().colour(26, 9), 31) << "the new entry blinks white on blue";
    run.type(" ");
    ASSERT_TRUE(run.wait_for_text("Thank you for playing Tangoryl!", WAIT_MS)) << why(run);
    run.type(" ");
    const Ending ending = run.wait_for_exit(WAIT_MS);
    ASSERT_TRUE(ending.finished);
    EXPECT_EQ(ending.exit_code, 0);

    const std::optional<league::SignedRecord> read = record(number);
    ASSERT_TRUE(read) << "the record of the run's number";
    EXPECT_TRUE(league::signed_by(*read, league.keys[BOARD - 1].public_key));
    const league::Record& r = read->record;
    EXPECT_EQ(r.seed, league::deal_seed(league.roster.season_value, BOARD, number));
    EXPECT_EQ(r.alias, "Winner");
    EXPECT_GT(r.total, 0);
    const league::Replayed replayed = league::replay(r.seed, r.answers);
    EXPECT_TRUE(replayed.valid);
    EXPECT_EQ(replayed.total, r.total);
    EXPECT_EQ(replayed.level, 1) << "a won game answered No";
    EXPECT_EQ(r.level, 1);
    EXPECT_EQ(r.answers.back().kind, league::AnswerKind::stop);
    const std::vector<league::TableEntry> table =
        league::read_table(folders, league_folder().string());
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].sequence, number);
}

TEST_F(LeagueBoard, ACallerWhoHangsUpMidGameLeavesAShortRecord) {
    PtyRun run(options());
    ASSERT_TRUE(run.wait_for_text("to begin.", WAIT_MS)) << why(run);
    run.type(" \r1\r");
    ASSERT_TRUE(run.wait_for_text("Move [#,?]", WAIT_MS)) << why(run);
    ASSERT_TRUE(type_first_jump(run, 'B', 0, 0)) << why(run);
    ASSERT_TRUE(wait_until(
        run, [&] { return run.screen().text(2, 17, 10) == "Move [#,?]"; }, WAIT_MS));
    run.hang_up();
    const Ending ending = run.wait_for_exit(WAIT_MS);
    ASSERT_TRUE(ending.finished);
    EXPECT_EQ(ending.exit_code, 1);
    const std::optional<league::SignedRecord> read = record(1);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->record.total, 0);
    EXPECT_TRUE(read->record.answers.empty());
    EXPECT_TRUE(league::signed_by(*read, league.keys[BOARD - 1].public_key));
    EXPECT_EQ(file_content(league_folder() / "table"), "") << "nothing entered";
}

}  // namespace

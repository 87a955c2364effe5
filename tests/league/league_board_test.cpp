// A board's league opened from its folder, the set-ups that cannot serve, and what a run does in
// it: numbers taken once each, records signed and written, the table kept.
#include "league/league_board.h"

#include <gtest/gtest.h>

#include <string>

#include "fakes.h"
#include "league/keys.h"
#include "league_support.h"

namespace {

using league_testing::TestLeague;
using testing_support::FakeFolders;

// Opens a league from a folder and uses it, with the files held in memory by FakeFolders.
// TestLeague writes a complete folder, open_league turns it into a board or a problem text, and
// the later tests work with that board: take_sequence gives a number, own_record starts a record
// with it, and write_own_record signs and stores the record and brings the state and the table up
// to date. The calls are linked by the files under FOLDER and by the board value, so a test
// changes either between calls to reach a case.
const std::string FOLDER = "/games/tangoryl/league";

// An empty setting falls back to "league" below the game folder, and an empty game folder counts
// as the current one. A relative setting gives no folder but a problem, rather than being resolved
// against the game folder.
TEST(LeagueFolder, IsTheSettingWhenAbsoluteElseLeagueInTheGameFolder) {
    std::string problem;
    EXPECT_EQ(league::league_folder("", "/var/games/tangoryl", problem),
              "/var/games/tangoryl/league");
    EXPECT_EQ(league::league_folder("", "", problem), "./league");
    EXPECT_EQ(league::league_folder("/srv/league", ".", problem), "/srv/league");
    EXPECT_FALSE(league::league_folder("srv/league", ".", problem));
    EXPECT_FALSE(problem.empty());
}

TEST(OpenLeague, WithoutAFolderThereIsNoLeagueAndNoProblem) {
    FakeFolders folders;
    const league::LeagueOpened opened = league::open_league(folders, FOLDER);
    EXPECT_FALSE(opened.board);
    EXPECT_TRUE(opened.problem.empty());
    // Looking for a league must leave the disk as it was when there is none.
    EXPECT_EQ(folders.writes, 0);
}

TEST(OpenLeague, FindsTheBoardsEntryAndMakesItsFolders) {
    const TestLeague test(3);
    FakeFolders folders;
    test.set_up(folders, FOLDER, 2);
    const league::LeagueOpened opened = league::open_league(folders, FOLDER);
    ASSERT_TRUE(opened.board) << opened.problem;
    EXPECT_EQ(opened.board->own.number, 2u);
    EXPECT_EQ(opened.board->roster, test.roster);
    // set_up makes none of these four folders, so open_league must have made them.
    for (const char* sub : {"records", "outbound", "inbound", "refused"}) {
        EXPECT_TRUE(folders.is_folder(FOLDER + "/" + sub)) << sub;
    }
}

// Each way a league's folder can be set up wrong: a problem for the log, and no league.
TEST(OpenLeague, ASetUpThatCannotServeIsAProblem) {
    // Both leagues number their boards 1 and 2 but make their own keys, so `other` supplies keys
    // and signatures that are well formed yet foreign to `test`.
    const TestLeague test(2);
    const TestLeague other(2);
    struct Case {
        const char* why;
        std::function<void(FakeFolders&)> spoil;
        const char* said;
    };
    const Case cases[] = {
        {"no coordinator's key", [](FakeFolders& f) { f.remove(FOLDER + "/coordinator.pub"); },
         "coordinator.pub"},
        {"no roster", [](FakeFolders& f) { f.remove(FOLDER + "/roster"); }, "roster"},
        {"a roster signed by another",
         [&](FakeFolders& f) {
             // The roster's content and coordinator.pub stay as they were, so the signature alone
             // is wrong.
             f.write(FOLDER + "/roster",
                     league::signed_roster(test.roster, other.coordinator.secret_key), 0644, true);
         },
         "not the coordinator's"},
        {"a board not in the roster",
         [&](FakeFolders& f) {
             // Both halves of the pair are replaced together. They match each other, which leaves
             // the roster lookup as the step that fails.
             f.write(FOLDER + "/board.pub", league::public_key_text(other.keys[0].public_key), 0644,
                     true);
             f.write(FOLDER + "/board.key", league::secret_key_text(other.keys[0].secret_key), 0600,
                     true);
         },
         "no entry"},
        {"no secret key", [](FakeFolders& f) { f.remove(FOLDER + "/board.key"); },
         "board's key cannot be read"},
        {"a secret key of another board",
         [&](FakeFolders& f) {
             // board.pub is still board 1's, while keys[1] belongs to board 2.
             f.write(FOLDER + "/board.key", league::secret_key_text(test.keys[1].secret_key), 0600,
                     true);
         },
         "not the secret key"},
        {"a secret key that is none",
         [](FakeFolders& f) {
             f.write(FOLDER + "/board.key", "tangoryl league secret key\n00\n", 0600, true);
         },
         "not a key"},
        {"other rules",
         [&](FakeFolders& f) {
             league::Roster changed = test.roster;
             // One flipped bit makes the fingerprint differ. The roster is signed again with the
             // right key, so its signature holds and the rules decide.
             changed.rules[0] ^= 1;
             f.write(FOLDER + "/roster",
                     league::signed_roster(changed, test.coordinator.secret_key), 0644, true);
         },
         "rules"},
    };
    for (const Case& c : cases) {
        FakeFolders folders;
        // Every case starts from a complete folder for board 1 and spoils it once, so the problem
        // has one cause.
        test.set_up(folders, FOLDER, 1);
        c.spoil(folders);
        const league::LeagueOpened opened = league::open_league(folders, FOLDER);
        EXPECT_FALSE(opened.board) << c.why;
        EXPECT_NE(opened.problem.find(c.said), std::string::npos)
            << c.why << ": " << opened.problem;
        // The problem goes to a log, so it must not quote the key file. This text is the first
        // line of the malformed key above.
        EXPECT_EQ(opened.problem.find("tangoryl league secret key"), std::string::npos);
    }
}

// Board 1 of a league of two, opened afresh for each test. `board` is a copy, so a test can alter
// it without touching the files.
struct OpenBoard : ::testing::Test {
    TestLeague test{2};
    FakeFolders folders;
    league::LeagueBoard board;

    void SetUp() override {
        test.set_up(folders, FOLDER, 1);
        league::LeagueOpened opened = league::open_league(folders, FOLDER);
        // A fatal failure in SetUp keeps the test's body from running on a board that was never
        // opened.
        ASSERT_TRUE(opened.board) << opened.problem;
        board = *opened.board;
    }
};

TEST_F(OpenBoard, NumbersAreTakenInTurnUnderTheLock) {
    EXPECT_EQ(league::take_sequence(folders, board), 1u);
    EXPECT_EQ(league::take_sequence(folders, board), 2u);
    EXPECT_FALSE(folders.locked);
    EXPECT_EQ(folders.lock_paths.back(), FOLDER + "/lock");
    // next_own is the number to be given next: 3 after 1 and 2.
    EXPECT_EQ(league::read_state(folders, board)->next_own, 3u);

    // Without the lock there must be no number, since two runs could otherwise take the same one.
    folders.lock_status = platform::LockStatus::timed_out;
    EXPECT_FALSE(league::take_sequence(folders, board));
    folders.lock_status = platform::LockStatus::held;
    // The lock is held again first, so the refusal comes from the state's text alone.
    folders.files[FOLDER + "/state"].bytes = "not a state\n";
    EXPECT_FALSE(league::take_sequence(folders, board)) << "a state spoilt is never restarted";
}

TEST_F(OpenBoard, ANewSeasonStartsTheNumbersAgain) {
    league::take_sequence(folders, board);
    league::take_sequence(folders, board);
    // The league was set up in season 3 and its state has counted past 2. Changing the season in
    // the board value is enough to begin at 1 again.
    board.roster.season = 4;
    EXPECT_EQ(league::take_sequence(folders, board), 1u);
}

TEST_F(OpenBoard, ARecordIsSignedWrittenCountedAndEntered) {
    const std::uint64_t number = *league::take_sequence(folders, board);
    league::Record record = league::own_record(board, number);
    record.alias = "Ann";
    record.total = 420;
    record.level = 2;
    record.date = 1798761600;
    record.seed = league::deal_seed(board.roster.season_value, 1, number);
    record.answers = {league::Answer{league::AnswerKind::stop, {}}};
    ASSERT_TRUE(league::write_own_record(folders, board, record));

    const std::string path = FOLDER + "/records/" + league::record_file_name(1, number);
    // The board's number is padded to five digits and the record's to twelve, so names sort by
    // board and then by number.
    EXPECT_EQ(league::record_file_name(1, number), "00001-000000000001.tlr");
    ASSERT_EQ(folders.files.count(path), 1u);
    const auto read = league::read_record(folders.files[path].bytes);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->record, record);
    EXPECT_TRUE(league::signed_by(*read, test.keys[0].public_key));
    // The same number cannot be written again, even with identical content.
    EXPECT_FALSE(league::write_own_record(folders, board, record)) << "written once only";

    // `taken` is looked up by board number, here 1, and holds the record numbers counted for that
    // board.
    EXPECT_TRUE(league::contains(league::read_state(folders, board)->taken[1], number));
    const std::vector<league::TableEntry> table = league::read_table(folders, FOLDER);
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(league::shown_name(table[0]), "Ann@B1");
    EXPECT_EQ(table[0].total, 420);
}

TEST_F(OpenBoard, ARunThatEarnsNothingWritesAShortRecordAndNoEntry) {
    const std::uint64_t number = *league::take_sequence(folders, board);
    league::Record record = league::own_record(board, number);
    ASSERT_TRUE(league::write_own_record(folders, board, record));
    // The total stays as own_record left it, and such a record gets no line in the table. Its
    // number is still counted as taken below.
    EXPECT_TRUE(league::read_table(folders, FOLDER).empty());
    EXPECT_TRUE(league::contains(league::read_state(folders, board)->taken[1], number));
}

TEST_F(OpenBoard, TheSecretKeyNeverLeavesItsFile) {
    EXPECT_EQ(folders.files[FOLDER + "/board.key"].mode, 0600u);
    const std::string secret = league::to_hex(test.keys[0].secret_key.bytes());
    league::log_league(folders, FOLDER, 0, "a line");
    for (const auto& [path, file] : folders.files) {
        if (path != FOLDER + "/board.key") {
            // Hex has two digits to a byte, so these 64 digits stand for the key's first 32 bytes.
            EXPECT_EQ(file.bytes.find(secret.substr(0, 64)), std::string::npos) << path;
        }
    }
    EXPECT_EQ(folders.files[FOLDER + "/league.log"].bytes, "1970-01-01 00:00:00 a line\n");
}

}  // namespace

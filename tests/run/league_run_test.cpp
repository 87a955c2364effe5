// A run on a board with a league: the deal from the record number, the signed record at every
// end, the league table after the Hall of Fame, and a league set up wrong, which the caller never
// meets.
#include "run/league_run.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../league/league_support.h"
#include "league/deal_seed.h"
#include "league/league_board.h"
#include "league/record.h"
#include "league/replay.h"
#include "program_rig.h"
#include "run/program.h"

namespace {

using testing_support::ProgramRig;
using testing_support::remote_mode;
using testing_support::ScriptedPlayer;
using testing_support::VirtualScreen;

const std::string LOG = "/var/log/tangoryl.log";
const std::string GAME = "/games/tangoryl";
const std::string FOLDER = GAME + "/league";
constexpr int BOARD = 2;

// Sets a name and node 1 and leaves the rest of the caller at its defaults, so no time or idle
// limit is set here; with_limits adds those where a case needs them.
terminal::Caller caller_named(const std::string& alias) {
    terminal::Caller caller;
    caller.alias = alias;
    caller.node = 1;
    return caller;
}

// A run of board 2 of a league of three, whose league folder stands in the game folder.
struct LeagueRig : ProgramRig {
    // The base rig is built before folders and league, which is why the set-up waits for the
    // constructor's body: by then both members exist and p can be given the folders.
    explicit LeagueRig(terminal::Caller caller = caller_named("Sam Spade"), bool set_up = true)
        : ProgramRig(remote_mode(1), std::move(caller)) {
        p.log.path = LOG;
        clock.now = 1797780601;
        process.pid = 4242;
        if (set_up) {
            league.set_up(folders, FOLDER, BOARD);
        }
        // An empty answer means no problem, and it is expected with set_up false as well: a game
        // folder without a league is no error. The call comes before a test can alter the folders,
        // so whatever a test spoils later is met inside the run.
        EXPECT_EQ(run::find_league(p, folders, "", GAME), "");
    }
    // Opens the league anew from the fake folders at each call, so the answer follows what a run
    // or a test has changed in them since.
    std::optional<league::LeagueBoard> board() {
        return league::open_league(folders, FOLDER).board;
    }
    // The record files written, by name.
    std::vector<std::string> records() { return folders.names(FOLDER + "/records"); }
    std::optional<league::SignedRecord> record(std::uint64_t sequence) {
        // Board and number together make the file's name. A run that wrote no such file gives
        // nullopt here and no failure; the ASSERT_TRUE in the test reports it.
        const auto found =
            folders.files.find(FOLDER + "/records/" + league::record_file_name(BOARD, sequence));
        if (found == folders.files.end()) {
            return std::nullopt;
        }
        return league::read_record(found->second.bytes);
    }
    // Lines of the operator's log, from the caller's fields on.
    std::vector<std::string> log_lines() const {
        std::vector<std::string> bare;
        for (const std::string& line : files.appended) {
            // LOG has 21 characters, and with the colon and space after it the search starts at
            // 23. It stops at the space that ends the next field, and the line is kept from behind
            // that space. Were there none, npos + 1 would wrap to 0 and the whole line would stay.
            bare.push_back(line.substr(line.find(' ', LOG.size() + 2) + 1));
        }
        return bare;
    }
    // The next record number the board takes.
    void next_number(std::uint64_t number) {
        // Needs a league that is set up, since *board() is read without a check, and has to come
        // before the run that is to take the number. A failed write ends this helper and not the
        // test, though the failure still counts.
        league::LeagueState state;
        state.season = league.roster.season;
        state.next_own = number;
        ASSERT_TRUE(league::write_state(folders, *board(), state));
    }

    testing_support::FakeFolders folders;
    league_testing::TestLeague league{3};
};

// The league table, with the run's entry (alias@B2) at its top: only the league's table shows a
// board's tag.
bool shows_league_table(const VirtualScreen& s) {
    // The key prompt alone would not do, as it also stands under other screens, a game's result
    // for one. Row 9 is where the table's first place is shown.
    return s.text(28, 24, 25) == "Press any key to continue" &&
           s.row_text(9).find("Sam Spade@B2") != std::string::npos;
}

TEST(LeagueRun, DealsFromItsRecordNumberAndWritesItsSignedRecord) {
    int won = 0;
    // Who wins depends on the deal, and so on the number: 1 to 12 are tried until Blue enters a
    // total. Each pass has a rig of its own, and a pass without a total still checks its short
    // record. The loop stops at the first win, so won ends as 0 or 1.
    for (std::uint64_t number = 1; number <= 12 && won == 0; ++number) {
        LeagueRig rig;
        rig.next_number(number);
        ScriptedPlayer player(rig);
        // The first Continue? gets y and the next n, so a run that is asked twice has gone on to
        // another game, and must still leave a single record file.
        player.continue_answers = "yn";
        rig.console.type(" \r1");
        ASSERT_EQ(run::run(rig.p), 0);
        SCOPED_TRACE(number);
        const std::uint32_t seed = league::deal_seed(rig.league.roster.season_value, BOARD, number);
        // The first seeding is the one a run without a league makes too; the second is the
        // record's. It has to be the last, or the deals would not follow from the number that the
        // record carries.
        ASSERT_EQ(rig.random.seeds.size(), 2u);
        EXPECT_EQ(rig.random.seeds.back(), seed) << "the deals come from the record's number";
        ASSERT_EQ(rig.records().size(), 1u);
        const std::optional<league::SignedRecord> read = rig.record(number);
        ASSERT_TRUE(read);
        EXPECT_TRUE(league::signed_by(*read, rig.league.keys[BOARD - 1].public_key));
        const league::Record& record = read->record;
        EXPECT_EQ(record.board, static_cast<std::uint32_t>(BOARD));
        EXPECT_EQ(record.sequence, number);
        EXPECT_EQ(record.seed, seed);
        EXPECT_EQ(record.alias, "Sam Spade");
        EXPECT_EQ(record.date, rig.clock.now);
        ASSERT_TRUE(rig.p.entered);
        EXPECT_TRUE(league::accounts_for(record.seed, record.total, record.level, record.answers));
        // A league that no longer opens gives 0 here, which cannot equal number + 1 (at least 2),
        // so the check fails and an empty board is not dereferenced.
        EXPECT_EQ(rig.board() ? league::read_state(rig.folders, *rig.board())->next_own : 0,
                  number + 1);
        // A total of 0 means the run had nothing to enter. Its record still uses up the number and
        // carries the seed, and the search goes on with the next number.
        if (rig.p.entered->total == 0) {
            EXPECT_TRUE(record.answers.empty()) << "a short record";
            EXPECT_EQ(record.total, 0);
            continue;
        }
        ++won;
        EXPECT_EQ(record.total, rig.p.entered->total);
        EXPECT_EQ(record.level, rig.p.entered->level);
        EXPECT_FALSE(record.answers.empty());
        const std::vector<league::TableEntry> table = league::read_table(rig.folders, FOLDER);
        ASSERT_EQ(table.size(), 1u);
        EXPECT_EQ(league::shown_name(table[0]), "Sam Spade@B2");
        EXPECT_EQ(table[0].total, record.total);
        EXPECT_EQ(rig.log_lines().back().find("problem"), std::string::npos);
    }
    EXPECT_EQ(won, 1) << "a record number whose deal Blue won";
}

// How a caller leaves, at which screen; and the limits the caller came with.
struct LeavingCase {
    const char* name;
    bool totals;  // whether the run can enter a total before it ends so
    terminal::Caller caller;
    // Asked by ScriptedPlayer before it chooses a key. Left empty, it lets the caller stay until
    // the run ends in its own way.
    std::function<bool(const VirtualScreen&)> leaves_at;
    // Given to the console once leaves_at holds: 0 is a plain hang-up, SIGTERM a run ended by a
    // signal.
    int signal = 0;
    // With true, the line stays open but quiet when the keys run out, so that the time or idle
    // limit is what ends the run and not a hang-up.
    bool silent = false;
    std::string continue_answers = "n";
    // Counts games from 1: the player quits at a move prompt of that game. With 0 he does not
    // quit.
    int quit_in_game = 0;
};

terminal::Caller with_limits(bool time, bool idle) {
    terminal::Caller caller = caller_named("Sam Spade");
    if (time) {
        // Two hours, 7,200,000 ms. The first factor is a long long, so the whole product is worked
        // out in at least 64 bits.
        caller.time_deadline_ms = 2LL * 60 * 60 * 1000;
    }
    if (idle) {
        caller.idle_limit_seconds = 300;
    }
    return caller;
}

bool at_continue(const VirtualScreen& s) {
    return s.text(34, 24, 10) == "Continue? ";
}
bool at_first_move(const VirtualScreen& s) {
    // Column 2 is Blue's side; Red's prompt stands at column 67. Any move of Blue's would match,
    // but a caller who leaves at the first match leaves at his first move.
    return s.text(2, 17, 10) == "Move [#,?]";
}
bool at_exit_screen(const VirtualScreen& s) {
    return s.text(17, 7, 12) == "Version 1.02";
}

// Every end of a league run writes its record, whose replay gives what the run entered; a run
// that entered nothing writes a short one. Each way is tried on the first record numbers until
// one run entered a total and one did not (where a total can be entered at all).
TEST(LeagueRun, EveryEndWritesTheRecord) {
    // The totals column holds a rule of the program: a caller who hangs up at Continue? enters
    // nothing, while one let go at the same prompt by the time or idle limit still has his total
    // entered.
    const LeavingCase cases[] = {
        {"played out", true, with_limits(false, false), nullptr},
        {"quit", false, with_limits(false, false), nullptr, 0, false, "n", 1},
        {"hang-up in a game", false, with_limits(false, false), at_first_move},
        {"hang-up at Continue?", false, with_limits(false, false), at_continue},
        {"hang-up at the exit screen", true, with_limits(false, false), at_exit_screen},
        {"signal in a game", false, with_limits(false, false), at_first_move, SIGTERM},
        {"signal at the league table", true, with_limits(false, false), shows_league_table,
         SIGTERM},
        {"time up at Continue?", true, with_limits(true, false), at_continue, 0, true},
        {"idle in a game", false, with_limits(false, true), at_first_move, 0, true},
        {"idle at Continue?", true, with_limits(false, true), at_continue, 0, true},
    };
    for (const LeavingCase& c : cases) {
        SCOPED_TRACE(c.name);
        bool with_total = false, without = false;
        // Ends as soon as both kinds of run have been seen. A case that cannot enter a total goes
        // through all 20 numbers, which gives the check on with_total after the loop its weight.
        for (std::uint64_t number = 1; number <= 20 && !(with_total && without); ++number) {
            LeagueRig rig(c.caller);
            rig.next_number(number);
            rig.console.silent_when_dry = c.silent;
            ScriptedPlayer player(rig);
            player.continue_answers = c.continue_answers;
            player.quit_in_game = c.quit_in_game;
            player.hang_up_when = c.leaves_at;
            player.signal_at_hang_up = c.signal;
            rig.console.type(" \r1");
            // The exit code is left aside because it differs with the way out: 0 for a run played
            // to its end, 1 for a hang-up.
            run::run(rig.p);
            const std::optional<league::SignedRecord> read = rig.record(number);
            ASSERT_TRUE(read) << number;
            const league::Record& record = read->record;
            // A run that ended before it entered anything has no p.entered and counts as 0, just
            // like an entry of 0.
            const int entered = rig.p.entered ? rig.p.entered->total : 0;
            EXPECT_EQ(record.total, entered) << number;
            // Checked both ways: a total must come with the answers that a replay needs, and a run
            // without a total must not carry any.
            EXPECT_EQ(record.answers.empty(), entered == 0) << number;
            EXPECT_TRUE(
                league::accounts_for(record.seed, record.total, record.level, record.answers))
                << number;
            EXPECT_EQ(rig.records().size(), 1u);
            (entered > 0 ? with_total : without) = true;
        }
        EXPECT_TRUE(without);
        // Being an equality, this also fails a case marked false if one of its runs did enter a
        // total.
        EXPECT_EQ(with_total, c.totals);
    }
}

// A league's table after the Hall of Fame, in its look: best first, names with their board's
// tag, the run's own entry blinking.
TEST(LeagueRun, TheLeagueTableFollowsTheHallOfFame) {
    LeagueRig rig;
    // The run's 500 falls between 900 and 120, so it has to take place 2 and move the other
    // board's Sam Spade to place 3. Those two names differ by their tag alone.
    std::vector<league::TableEntry> table{{1, "B1", 4, "Ann", 900, 4, 1797700000},
                                          {3, "B3", 9, "Sam Spade", 120, 1, 1797700000}};
    ASSERT_TRUE(league::write_table(rig.folders, FOLDER, table));
    // One player is what makes join_league set league_run; with two it stays empty. The set-up
    // screens are skipped here, so the settings they would fill are given by hand.
    rig.p.settings.players = 1;
    rig.p.settings.player_name[game::Side::blue] =
        game::PlayerName("Sam Spade");  // as the set-up names him
    EXPECT_EQ(run::join_league(rig.p), "");
    ASSERT_TRUE(rig.p.league_run);
    rig.p.settings.total_score = 500;
    rig.p.settings.level = 3;
    rig.console.type("  ");
    ASSERT_TRUE(run::show_hall_of_fame(rig.p));
    const VirtualScreen& s = rig.view();
    EXPECT_EQ(s.row_text(9), "                  │   1  Ann@B1                   900    4  │");
    EXPECT_EQ(s.row_text(11), "                  │   2  Sam Spade@B2             500    3  │");
    EXPECT_EQ(s.row_text(12), "                  │   3  Sam Spade@B3             120    1  │");
    EXPECT_EQ(s.row_text(13), "                  │                                         │");
    // The same column in two neighbouring rows that both say Sam Spade: the blink has to go by the
    // board as well as the alias.
    EXPECT_EQ(s.colour(25, 11), terminal::colour::WHITE + terminal::colour::BLINK);
    EXPECT_EQ(s.colour(25, 12), terminal::colour::CYAN);
    EXPECT_EQ(s.row_text(21), "                  └─────────────────────────────────────────┘");
    EXPECT_EQ(s.row_text(22), "                     Copyright (C) 1994 Quorin Software");
    EXPECT_TRUE(rig.console.empty()) << "a key for each of the two screens";
}

// What the caller sees in a run on a board without a league: every byte as in a run whose board
// has none, the league set up wrong only logged.
std::string bytes_of_a_run(LeagueRig& rig) {
    // The console's hook points at this local player, so the rig must not ask for more keys once
    // the function has returned. Its log, folders and seeds can still be read.
    ScriptedPlayer player(rig);
    player.continue_answers = "yn";
    // The same keys and answers serve each rig, so a difference between two results can be put
    // down to the league.
    rig.console.type(" \r1");
    EXPECT_EQ(run::run(rig.p), 0);
    return rig.written();
}

TEST(LeagueRun, ALeagueSetUpWrongIsLoggedAndTheRunPlaysWithoutIt) {
    // The measure for the cases below: no league folder at all. Such a run must leave the fake
    // folders without a file or a write.
    LeagueRig plain(caller_named("Sam Spade"), false);
    const std::string without_league = bytes_of_a_run(plain);
    EXPECT_TRUE(plain.folders.files.empty());
    EXPECT_EQ(plain.folders.writes, 0);
    EXPECT_EQ(plain.log_lines().size(), 2u) << "SCORES.DAT made anew, and the end";

    struct Wrong {
        const char* name;
        // Applied after the rig has set up a good league and find_league has found no problem, so
        // the fault comes to light when the run itself opens the league.
        std::function<void(LeagueRig&)> spoil;
        const char* problem;
    };
    const Wrong wrongs[] = {
        {"a roster signed by another key",
         [](LeagueRig& rig) {
             // The roster's content stays as it was and coordinator.pub still holds the set-up's
             // key, so it is the signature that does not fit.
             const league::KeyPair other = league::make_key_pair();
             rig.folders.files[FOLDER + "/roster"].bytes =
                 league::signed_roster(rig.league.roster, other.secret_key);
         },
         "roster"},
        {"no entry of the board's key",
         [](LeagueRig& rig) {
             // Both halves of the key are replaced, so the pair still matches. What is wrong is
             // that the roster, left as it was, has no entry for it.
             const league::KeyPair other = league::make_key_pair();
             rig.folders.files[FOLDER + "/board.key"].bytes =
                 league::secret_key_text(other.secret_key);
             rig.folders.files[FOLDER + "/board.pub"].bytes =
                 league::public_key_text(other.public_key);
         },
         "no entry"},
        {"an unreadable key",
         [](LeagueRig& rig) { rig.folders.files[FOLDER + "/board.key"].bytes = "garbage\n"; },
         "the board's key"},
        {"no coordinator's key",
         [](LeagueRig& rig) { rig.folders.files.erase(FOLDER + "/coordinator.pub"); },
         "coordinator"},
    };
    for (const Wrong& wrong : wrongs) {
        SCOPED_TRACE(wrong.name);
        LeagueRig rig;
        wrong.spoil(rig);
        EXPECT_EQ(bytes_of_a_run(rig), without_league);
        EXPECT_TRUE(rig.records().empty());
        EXPECT_EQ(rig.random.seeds.size(), 1u) << "dealt as without a league";
        const std::vector<std::string> lines = rig.log_lines();
        ASSERT_EQ(lines.size(), 3u) << "the league's problem, SCORES.DAT's and the end";
        // The league's problem comes first because it is met before SCORES.DAT is read.
        EXPECT_NE(lines[0].find("problem=\"league " + FOLDER + ": "), std::string::npos)
            << lines[0];
        EXPECT_NE(lines[0].find(wrong.problem), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("the run plays without its league"), std::string::npos);
    }
}

// Without its record number a run cannot be a league run: it plays as without a league.
TEST(LeagueRun, ALockNotHadForTheRecordNumberIsLoggedAndTheRunPlaysWithoutTheLeague) {
    LeagueRig plain(caller_named("Sam Spade"), false);
    const std::string without_league = bytes_of_a_run(plain);
    LeagueRig rig;
    // Set after the rig is built: the league is in order, and it is the taking of a number that
    // fails. The run must then go on as if no league were there, without a word to the caller.
    rig.folders.lock_status = platform::LockStatus::timed_out;
    rig.folders.problem = "Resource temporarily unavailable";
    EXPECT_EQ(bytes_of_a_run(rig), without_league);
    EXPECT_TRUE(rig.records().empty());
    EXPECT_EQ(rig.random.seeds.size(), 1u);
    // With no record to write at the end, the run gathers no answers either.
    EXPECT_FALSE(rig.p.answers);
    ASSERT_FALSE(rig.log_lines().empty());
    EXPECT_NE(rig.log_lines()[0].find("no record number could be had"), std::string::npos)
        << rig.log_lines()[0];
}

TEST(LeagueRun, ALeagueSettingThatIsNotAbsoluteIsLogged) {
    LeagueRig rig(caller_named("Sam Spade"), false);
    // The third argument is the setting, here a relative path; the constructor passed an empty
    // one. The refusal leaves p without folders, so the run has no league to join.
    const std::string problem = run::find_league(rig.p, rig.folders, "league", GAME);
    EXPECT_EQ(rig.p.folders, nullptr);
    EXPECT_EQ(problem,
              "TANGORYL_LEAGUE_DIR must be an absolute path; the run plays without its league");
}

TEST(LeagueRun, ATwoPlayerRunTakesNoNumberAndShowsTheTable) {
    LeagueRig rig;
    ASSERT_TRUE(
        league::write_table(rig.folders, FOLDER, {{1, "B1", 4, "Ann", 900, 4, 1797700000}}));
    // With two players the league is still joined, for the sake of its table, but no number is
    // taken and no answers are kept. write_league_record then has nothing to write and reports no
    // problem.
    rig.p.settings.players = 2;
    EXPECT_EQ(run::join_league(rig.p), "");
    EXPECT_TRUE(rig.p.league);
    EXPECT_FALSE(rig.p.league_run);
    EXPECT_FALSE(rig.p.answers);
    EXPECT_EQ(rig.folders.files.count(FOLDER + "/state"), 0u) << "no number taken";
    rig.console.type("  ");
    ASSERT_TRUE(run::show_hall_of_fame(rig.p));
    EXPECT_EQ(rig.view().row_text(9),
              "                  │   1  Ann@B1                   900    4  │");
    EXPECT_EQ(run::write_league_record(rig.p), "");
    EXPECT_TRUE(rig.records().empty());
}

}  // namespace

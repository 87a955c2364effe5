// A league of three boards over their binkd, end to end, as the operator's guide sets one up: a
// coordinator's key and signed roster, each board's keys, one-player runs of the real game on
// each board as callers of its door, then scan, polls and toss; afterwards every board's league
// table holds every board's entries, each record replays to its total, and the game shows the
// table after its Hall of Fame. Then what a board's mail may bring that must be refused: a
// forged total, a record changed after signing, a packet sent twice, one cut short.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "game/board.h"
#include "game/side.h"
#include "league/keys.h"
#include "league/packet.h"
#include "league/record.h"
#include "league/replay.h"
#include "mail_network.h"
#include "pty_runner.h"

namespace {

namespace fs = std::filesystem;
using e2e::file_content;
using e2e::PtyRun;
using e2e::RunOptions;
using e2e::WAIT_MS;
using e2e::wait_until;
using e2e::why;
using league_mail::Finished;
using league_mail::MailBoard;
using league_mail::MailNetwork;

constexpr int BOARDS = 3;
constexpr int MOST_RUNS = 16;      // a board's runs until one is won: 0.4 to the 16th fails
constexpr int COMMAND_MS = 60000;  // generous: a toss replays every record it takes
const fs::path LEAGUE_PROGRAM = TANGORYL_TEST_LEAGUE_PROGRAM;

// The boards of the guide's league, and their callers: an alias on two boards stays two names.
struct BoardSetUp {
    const char* tag;
    const char* name;
    const char* caller;
};
constexpr BoardSetUp SET_UP[BOARDS] = {
    {"BLUE", "The Blue Board", "Ada"},
    {"RED", "Red Hill BBS", "Ada"},
    {"GREEN", "Green Acres", "Cy"},
};

void write_file(const fs::path& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    ASSERT_TRUE(file.flush()) << path;
}

std::vector<fs::path> files_in(const fs::path& folder, const std::string& suffix = {}) {
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && (suffix.empty() || name.ends_with(suffix))) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string hex_of_random(std::size_t bytes) {
    std::ifstream random("/dev/urandom", std::ios::binary);
    std::string text;
    for (std::size_t i = 0; i < bytes; ++i) {
        const int b = random.get();
        static const char DIGITS[] = "0123456789abcdef";
        text += DIGITS[(b >> 4) & 0xF];
        text += DIGITS[b & 0xF];
    }
    return text;
}

// The key of a board.pub, in hex as the roster names it.
std::string public_key_of(const fs::path& file) {
    const auto key = league::parse_public_key(file_content(file));
    return key ? league::to_hex(*key) : std::string("(no key in " + file.string() + ")");
}

// The board as the screen shows it.
game::Board board_on_screen(PtyRun& run) {
    game::Board board;
    for (int col = 0; col < game::BOARD_COLS; ++col) {
        for (int row = 0; row < game::BOARD_ROWS; ++row) {
            const char piece = e2e::cell_on_screen(run, col, row);
            if (piece != '.') {
                board.set({col, row}, piece == 'B' ? game::Side::blue : game::Side::red);
            }
        }
    }
    return board;
}

// Blue's jump that converts the most pieces, the first of those in the rules' order: against
// the computer's first level it wins more than half of the deals.
std::optional<game::Move> greedy_jump(const game::Board& board) {
    std::optional<game::Move> best;
    std::size_t most = 0;
    for (const game::Move& move : game::legal_jumps(board, game::Side::blue)) {
        const std::size_t converted =
            game::cells_converted(board, game::Side::blue, move.to).size();
        if (!best || converted > most) {
            best = move;
            most = converted;
        }
    }
    return best;
}

// Types a jump from the cursor's cell: the cursor keys to its piece, Enter, the keypad digit of
// its direction and Enter. The cursor stands on the target afterwards.
void type_jump(PtyRun& run, const game::Move& move, game::Cell& cursor) {
    std::string keys;
    for (int k = 0; k < (move.from.col - cursor.col + game::BOARD_COLS) % game::BOARD_COLS; ++k) {
        keys += "\x1b[C";
    }
    for (int k = 0; k < (move.from.row - cursor.row + game::BOARD_ROWS) % game::BOARD_ROWS; ++k) {
        keys += "\x1bOB";
    }
    static const char* const DIGITS[3] = {"789", "456", "123"};
    keys += "\r";
    keys += DIGITS[move.to.row - move.from.row + 1][move.to.col - move.from.col + 1];
    keys += "\r";
    run.type(keys);
    cursor = move.to;
}

// Plays one game of a one-player run as a caller of the board's door, the greedy jump at every
// turn of Blue, "n" at "Continue?", and a key at every screen after, out through the exit
// screen. The caller's alias comes from the drop file. `won` tells whether Blue won; `screens`
// gets each screen after the game as it stood when it was left.
void play_one_game(PtyRun& run, bool& won, std::vector<std::string>* screens = nullptr) {
    ASSERT_TRUE(run.wait_for_text("to begin.", WAIT_MS)) << why(run);
    run.type(" n1");
    ASSERT_TRUE(run.wait_for_text("Move [#,?]", WAIT_MS)) << why(run);
    run.type("S");
    ASSERT_TRUE(run.wait_for_text("Speed mode ON", WAIT_MS)) << why(run);
    game::Cell cursor{0, 0};
    int turns = 0;
    for (;;) {
        ASSERT_TRUE(wait_until(
            run,
            [&] { return e2e::blue_turns_begun(run) > turns || e2e::game_is_over_on_screen(run); },
            WAIT_MS))
            << why(run);
        if (e2e::game_is_over_on_screen(run)) {
            break;
        }
        ASSERT_LT(++turns, 25) << "Blue moves at most 24 times in a game\n" << why(run);
        run.read_output(20);
        const std::optional<game::Move> jump = greedy_jump(board_on_screen(run));
        ASSERT_TRUE(jump) << why(run);
        type_jump(run, *jump, cursor);
    }
    won = run.screen().text(3, 15, 7) == "Winner!";
    ASSERT_TRUE(wait_until(
        run,
        [&] {
            return run.screen().text(34, 24, 9) == "Continue?" ||
                   run.screen().text(28, 24, 25) == "Press any key to continue";
        },
        WAIT_MS))
        << why(run);
    if (run.screen().text(34, 24, 9) == "Continue?") {
        run.type("n");
    }
    // The Hall of Fame, the league's table and the exit screen, each left with a key once it
    // stands: a key goes only after the last one has changed the screen and the run is quiet.
    for (int step = 0; step < 6; ++step) {
        ASSERT_TRUE(wait_until(
            run,
            [&] {
                return run.screen().text(28, 24, 25) == "Press any key to continue" ||
                       run.wait_for_text("Thank you for playing Tangoryl!", 0);
            },
            WAIT_MS))
            << why(run);
        run.read_output(200);
        if (screens != nullptr) {
            screens->push_back(run.screen().dump());
        }
        const bool exit_screen = run.wait_for_text("Thank you for playing Tangoryl!", 0);
        const std::size_t before = run.output().size();
        run.type(" ");
        if (exit_screen) {
            const e2e::Ending ending = run.wait_for_exit(WAIT_MS);
            ASSERT_TRUE(ending.finished) << why(run);
            EXPECT_EQ(ending.exit_code, 0) << why(run);
            return;
        }
        ASSERT_TRUE(wait_until(
            run, [&] { return run.output().size() > before; }, WAIT_MS))
            << why(run);
    }
    FAIL() << "the run did not reach its exit screen\n" << why(run);
}

// Three boards with binkd, a coordinator and a signed roster naming the three boards' keys.
class LeagueOverMail : public ::testing::Test {
  protected:
    void SetUp() override {
        if (league_mail::binkd_program().empty()) {
            GTEST_SKIP() << "binkd is not installed: the league's mail is not tried (Debian "
                            "package binkd; scripts/bootstrap tests installs it)";
        }
        const std::string config = league_mail::guide_binkd_config(
            file_content(fs::path(TANGORYL_TEST_SOURCE_DIR) / "docs/OPERATORS.md"));
        ASSERT_FALSE(config.empty());
        network.emplace(folder.path() / "boards", BOARDS, config);
        std::string problem;
        ASSERT_TRUE(network->start_servers(problem)) << problem;
        ASSERT_NO_FATAL_FAILURE(set_up_league());
    }

    // A run of tangoryl-league on a board's league folder (or another folder).
    Finished league(const fs::path& league_folder, std::vector<std::string> arguments) {
        std::vector<std::string> argv = {LEAGUE_PROGRAM.string(), "--league",
                                         league_folder.string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return league_mail::run_to_end(argv, COMMAND_MS);
    }
    Finished on_board(int n, std::vector<std::string> arguments) {
        return league(network->board(n).league, std::move(arguments));
    }

    // What a failure shows: the boards' league logs and status, and binkd's logs.
    std::string report() {
        std::string text;
        for (int n = 1; n <= BOARDS; ++n) {
            const MailBoard& board = network->board(n);
            text += "--- league of board " + std::to_string(n) + " ---\nleague.log:\n" +
                    file_content(board.league / "league.log") + "status:\n" +
                    on_board(n, {"status"}).out;
        }
        return text + network->report();
    }

    void set_up_league() {
        // The coordinator's key, in a folder of its own.
        const fs::path coordinator = folder.path() / "coordinator";
        fs::create_directories(coordinator);
        const Finished made = league(coordinator, {"keys"});
        ASSERT_EQ(made.exit_code, 0) << made.out;

        // Each board's keys, and the roster of the three.
        std::ostringstream roster;
        roster << "tangoryl league roster\n"
               << "league 7\n"
               << "name The Three Boards League\n"
               << "season 1\n"
               << "season-value " << hex_of_random(32) << "\n"
               << "rules " << rules_fingerprint() << "\n";
        for (int n = 1; n <= BOARDS; ++n) {
            const MailBoard& board = network->board(n);
            fs::create_directories(board.league);
            const Finished keys = on_board(n, {"keys"});
            ASSERT_EQ(keys.exit_code, 0) << keys.out;
            roster << "board " << n << " " << SET_UP[n - 1].tag << " " << board.address << " "
                   << public_key_of(board.league / "board.pub") << " " << SET_UP[n - 1].name
                   << "\n";
        }
        ASSERT_NO_FATAL_FAILURE(write_file(folder.path() / "roster.txt", roster.str()));
        // Signed into the coordinator's folder, and checked there, as the guide does it.
        const Finished signed_roster =
            league(coordinator, {"roster-sign", (folder.path() / "roster.txt").string(),
                                 (coordinator / "board.key").string()});
        ASSERT_EQ(signed_roster.exit_code, 0) << signed_roster.out;
        EXPECT_EQ(signed_roster.out.find("not this version's"), std::string::npos)
            << signed_roster.out;
        fs::copy_file(coordinator / "board.pub", coordinator / "coordinator.pub");
        const Finished coordinator_check = league(coordinator, {"roster-check"});
        ASSERT_EQ(coordinator_check.exit_code, 0) << coordinator_check.out;
        const std::string roster_file = file_content(coordinator / "roster");
        ASSERT_FALSE(roster_file.empty());
        for (int n = 1; n <= BOARDS; ++n) {
            const MailBoard& board = network->board(n);
            ASSERT_NO_FATAL_FAILURE(write_file(board.league / "roster", roster_file));
            fs::copy_file(coordinator / "board.pub", board.league / "coordinator.pub");
            const Finished checked = on_board(n, {"roster-check"});
            ASSERT_EQ(checked.exit_code, 0) << checked.out;
            const Finished status = on_board(n, {"status"});
            ASSERT_EQ(status.exit_code, 0) << status.out;
            EXPECT_NE(status.out.find("this board is " + std::to_string(n) + " (" +
                                      SET_UP[n - 1].tag + ")"),
                      std::string::npos)
                << status.out;
        }
    }

    std::string rules_fingerprint() {
        const Finished version = league(folder.path(), {"--version"});
        // "rules <64 hex digits>" on a line of its own.
        const std::size_t at = version.out.find("rules ");
        return at == std::string::npos ? std::string() : version.out.substr(at + 6, 64);
    }

    // One-player games on a board, played as its caller through the door's drop file, until
    // one is won (most are: the first of a few at the most). Every run is a record. `screens`
    // gets the screens after the last game.
    void play_to_a_win_on(int n, std::vector<std::string>* screens = nullptr) {
        const MailBoard& board = network->board(n);
        if (!fs::exists(board.game / "TANGORYL.DOC")) {
            e2e::copy_documents(board.game);
        }
        ASSERT_NO_FATAL_FAILURE(
            write_file(board.game / "DOOR.SYS", e2e::door_sys(1, SET_UP[n - 1].caller, 3600)));
        RunOptions options;
        options.directory = board.game.string();
        options.arguments = {"P1"};
        options.environment = {{"TANGORYL_DROP_FILE", (board.game / "DOOR.SYS").string()},
                               {"TANGORYL_LOG", (board.game / "tangoryl.log").string()}};
        for (int runs = 0; runs < MOST_RUNS; ++runs) {
            PtyRun run(options);
            bool won = false;
            if (screens != nullptr) {
                screens->clear();
            }
            ASSERT_NO_FATAL_FAILURE(play_one_game(run, won, screens));
            if (won) {
                return;
            }
        }
        FAIL() << "no game of " << MOST_RUNS << " was won on board " << n;
    }

    void scan_poll_toss() {
        for (int n = 1; n <= BOARDS; ++n) {
            const Finished scanned =
                on_board(n, {"scan", "--bso", network->board(n).outbound.string()});
            ASSERT_EQ(scanned.exit_code, 0) << scanned.out << report();
        }
        std::string problem;
        ASSERT_TRUE(network->poll_every_pair(problem)) << problem << report();
        toss_all();
    }

    void toss_all() {
        for (int n = 1; n <= BOARDS; ++n) {
            const Finished tossed =
                on_board(n, {"toss", "--inbound", network->board(n).inbound.string()});
            ASSERT_EQ(tossed.exit_code, 0) << tossed.out << report();
        }
    }

    // The board's own records, read back.
    std::vector<league::SignedRecord> own_records(int n) {
        std::vector<league::SignedRecord> records;
        for (const fs::path& file : files_in(network->board(n).league / "records")) {
            const auto record = league::read_record(file_content(file));
            EXPECT_TRUE(record) << file;
            if (record) {
                records.push_back(*record);
            }
        }
        return records;
    }

    std::string table(int n) { return on_board(n, {"table", "--plain"}).out; }

    e2e::TemporaryFolder folder{"tangoryl-league"};
    std::optional<MailNetwork> network;
};

TEST_F(LeagueOverMail, EveryBoardsTableHoldsEveryBoardsEntriesAndEachReplaysToItsTotal) {
    for (int n = 1; n <= BOARDS; ++n) {
        ASSERT_NO_FATAL_FAILURE(play_to_a_win_on(n));
    }
    ASSERT_NO_FATAL_FAILURE(scan_poll_toss());

    const std::vector<std::string> tables = {table(1), table(2), table(3)};
    for (int from = 1; from <= BOARDS; ++from) {
        const std::vector<league::SignedRecord> records = own_records(from);
        ASSERT_FALSE(records.empty()) << report();
        bool entered = false;
        for (const league::SignedRecord& signed_record : records) {
            const league::Record& record = signed_record.record;
            const league::Replayed replayed = league::replay(record.seed, record.answers);
            EXPECT_TRUE(replayed.valid) << "record " << record.sequence << " of board " << from;
            EXPECT_EQ(replayed.total, record.total);
            if (record.total == 0) {
                continue;  // a lost game earns nothing and enters no table
            }
            EXPECT_EQ(replayed.level, record.level);
            entered = true;
            // Each name as alias@TAG with its total, on every board's table.
            const std::string name =
                std::string(SET_UP[from - 1].caller) + "@" + SET_UP[from - 1].tag;
            for (int on = 1; on <= BOARDS; ++on) {
                const std::string& shown = tables[static_cast<std::size_t>(on - 1)];
                const std::size_t at = shown.find(name);
                ASSERT_NE(at, std::string::npos) << name << " on the table of board " << on << ":\n"
                                                 << shown << report();
                const std::size_t line_end = shown.find('\n', at);
                EXPECT_NE(shown.substr(at, line_end - at).find(std::to_string(record.total)),
                          std::string::npos)
                    << shown;
            }
        }
        EXPECT_TRUE(entered) << "board " << from << " won a game";
    }
    for (int n = 1; n <= BOARDS; ++n) {
        // Every member's line of the status: nothing refused, no gaps.
        std::istringstream status(on_board(n, {"status"}).out);
        int members = 0;
        for (std::string line; std::getline(status, line);) {
            if (line.ends_with("  none")) {
                ++members;
                EXPECT_NE(line.find(" 0  none"), std::string::npos) << line;
            }
        }
        EXPECT_EQ(members, BOARDS) << report();
        EXPECT_TRUE(files_in(network->board(n).league / "refused").empty()) << report();
        EXPECT_TRUE(files_in(network->board(n).inbound).empty()) << "every packet taken\n"
                                                                 << report();
    }

    // The game itself shows the league's table after its Hall of Fame, with every board's:
    // the screen after the Hall of Fame's, whose names are alias@TAG.
    std::vector<std::string> screens;
    ASSERT_NO_FATAL_FAILURE(play_to_a_win_on(3, &screens));
    const auto league_screen = std::find_if(screens.begin(), screens.end(), [](const auto& s) {
        return s.find("@GREEN") != std::string::npos;
    });
    ASSERT_NE(league_screen, screens.end()) << "no league table after the game\n"
                                            << testing::PrintToString(screens);
    ASSERT_NE(league_screen, screens.begin());
    EXPECT_NE(std::prev(league_screen)->find("Cy"), std::string::npos) << "the Hall of Fame first";
    for (const BoardSetUp& board : SET_UP) {
        EXPECT_NE(league_screen->find(std::string(board.caller) + "@" + board.tag),
                  std::string::npos)
            << *league_screen;
    }
}

// A board's packets as scan leaves them in its league outbound, kept aside before the mail takes
// them: copies that a test can send again, whole or cut.
std::vector<fs::path> keep_packets(const MailBoard& board, const fs::path& aside) {
    fs::create_directories(aside);
    std::vector<fs::path> kept;
    for (const fs::path& packet : files_in(board.league / "outbound", ".tlp")) {
        fs::copy_file(packet, aside / packet.filename(), fs::copy_options::overwrite_existing);
        kept.push_back(aside / packet.filename());
    }
    return kept;
}

// What arrives again, or arrives cut short, is refused and logged, and changes no table.
TEST_F(LeagueOverMail, APacketSentTwiceAndOneCutShortAreRefusedAndLogged) {
    ASSERT_NO_FATAL_FAILURE(play_to_a_win_on(1));
    const Finished scanned = on_board(1, {"scan", "--bso", network->board(1).outbound.string()});
    ASSERT_EQ(scanned.exit_code, 0) << scanned.out << report();
    const std::vector<fs::path> kept = keep_packets(network->board(1), folder.path() / "kept");
    ASSERT_EQ(kept.size(), 2U) << "one packet for each other board\n" << report();
    std::string problem;
    ASSERT_TRUE(network->poll_every_pair(problem)) << problem << report();
    ASSERT_NO_FATAL_FAILURE(toss_all());
    const std::string table_before = table(2);
    ASSERT_NE(table_before.find("Ada@BLUE"), std::string::npos) << table_before << report();
    const std::string log_before = file_content(network->board(2).league / "league.log");

    // Board 1's packet for board 2 comes again: once as it was, once cut short.
    std::optional<fs::path> for_two;
    for (const fs::path& packet : kept) {
        std::string problem;
        const auto read = league::read_packet(file_content(packet), problem);
        ASSERT_TRUE(read) << packet << ": " << problem;
        if (read->header.to == 2) {
            for_two = packet;
        }
    }
    ASSERT_TRUE(for_two) << report();
    const fs::path resent = folder.path() / "resent";
    fs::create_directories(resent);
    const fs::path again = resent / for_two->filename();
    fs::copy_file(*for_two, again);
    const std::string whole = file_content(*for_two);
    const fs::path cut = resent / ("cut-" + for_two->filename().string());
    ASSERT_NO_FATAL_FAILURE(write_file(cut, whole.substr(0, whole.size() / 2)));
    network->attach(1, 2, again);
    network->attach(1, 2, cut);
    ASSERT_TRUE(network->poll(1, 2, problem)) << problem << report();
    ASSERT_TRUE(fs::exists(network->board(2).inbound / cut.filename())) << report();
    ASSERT_NO_FATAL_FAILURE(toss_all());

    EXPECT_EQ(table(2), table_before) << report();
    const std::string log = file_content(network->board(2).league / "league.log");
    ASSERT_GT(log.size(), log_before.size()) << report();
    EXPECT_EQ(files_in(network->board(2).league / "refused").size(), 2U) << report();
    EXPECT_TRUE(files_in(network->board(2).inbound).empty()) << report();
    // Each with its reason.
    const std::string added = log.substr(log_before.size());
    EXPECT_NE(added.find(again.filename().string() + ": number 1 of board 1 came before"),
              std::string::npos)
        << added;
    EXPECT_NE(added.find(cut.filename().string() + ": cut short"), std::string::npos) << added;
}

// A board holds its own key and can sign anything: its sysop raises a record's total and signs
// it again before the scan. The other boards play it again and refuse it. A packet with a record
// changed after it was signed, dropped into a board's inbound by anybody, is refused too, and
// takes nothing from the packet as it was signed, which comes after it.
TEST_F(LeagueOverMail, AForgedTotalAndAChangedRecordAreRefusedOverTheMail) {
    ASSERT_NO_FATAL_FAILURE(play_to_a_win_on(2));
    const MailBoard& cheat = network->board(2);
    const auto key = league::parse_secret_key(file_content(cheat.league / "board.key"));
    ASSERT_TRUE(key);
    for (const fs::path& file : files_in(cheat.league / "records")) {
        auto record = league::read_record(file_content(file));
        ASSERT_TRUE(record) << file;
        record->record.total = static_cast<std::int16_t>(record->record.total + 100);
        const auto forged = league::signed_record_bytes(record->record, *key);
        ASSERT_TRUE(forged);
        ASSERT_NO_FATAL_FAILURE(write_file(file, *forged));
    }
    ASSERT_NO_FATAL_FAILURE(scan_poll_toss());
    for (int on : {1, 3}) {
        const std::string shown = table(on);
        EXPECT_EQ(shown.find("Ada@RED"), std::string::npos) << shown << report();
        EXPECT_FALSE(files_in(network->board(on).league / "refused").empty()) << report();
        // The total it claims, and the one its answers give.
        const std::string log = file_content(network->board(on).league / "league.log");
        EXPECT_NE(log.find("its answers give"), std::string::npos) << report();
    }

    // Board 2's next run, its packet for board 3 changed by a byte in its last record (an
    // answer) and dropped straight into board 3's inbound, and the same packet whole after it.
    ASSERT_NO_FATAL_FAILURE(play_to_a_win_on(2));
    const Finished scanned = on_board(2, {"scan"});
    ASSERT_EQ(scanned.exit_code, 0) << scanned.out << report();
    std::optional<fs::path> for_three;
    for (const fs::path& packet : files_in(cheat.league / "outbound", ".tlp")) {
        std::string problem;
        const auto read = league::read_packet(file_content(packet), problem);
        ASSERT_TRUE(read) << packet << ": " << problem;
        if (read->header.to == 3) {
            for_three = packet;
        }
    }
    ASSERT_TRUE(for_three) << report();
    std::string changed = file_content(*for_three);
    // A byte of the last record, 65 bytes before the packet's end mark: within what its
    // board signed, or its signature.
    const std::size_t answer_byte =
        changed.size() - league::PACKET_END_BYTES - league::RECORD_SIGNATURE_BYTES - 1;
    changed[answer_byte] = static_cast<char>(changed[answer_byte] ^ 0x01);
    const fs::path dropped = network->board(3).inbound / for_three->filename();
    ASSERT_NO_FATAL_FAILURE(write_file(dropped, changed));
    const std::string log_before = file_content(network->board(3).league / "league.log");
    const Finished tossed = on_board(3, {"toss", "--inbound", network->board(3).inbound.string()});
    ASSERT_EQ(tossed.exit_code, 0) << tossed.out << report();
    EXPECT_GT(file_content(network->board(3).league / "league.log").size(), log_before.size())
        << report();
    EXPECT_EQ(table(3).find("Ada@RED"), std::string::npos) << table(3) << report();

    // The packet as board 2 wrote it still counts: a changed copy took nothing from it.
    network->attach(2, 3, *for_three);
    std::string problem;
    ASSERT_TRUE(network->poll(2, 3, problem)) << problem << report();
    ASSERT_NO_FATAL_FAILURE(toss_all());
    EXPECT_NE(table(3).find("Ada@RED"), std::string::npos) << table(3) << report();
    const std::string log = file_content(network->board(3).league / "league.log");
    EXPECT_NE(log.find("not signed by the key of board 2"), std::string::npos) << log;
}

}  // namespace

// tangoryl-league's command line, and each command carried out on folders in memory.
#include "commands/league_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes.h"
#include "league/deal_seed.h"
#include "league/keys.h"
#include "league/league_board.h"
#include "league/packet.h"
#include "league/roster.h"
#include "league/rules_fingerprint.h"

namespace {

using commands::LeagueAction;
using commands::LeagueCommand;
using testing_support::FakeFolders;

// Puts the program's name in front, as argv[0] is. The words are taken by value, so the insertion
// leaves the caller's case as it was. Unlike main's argv, the array has no null after its last
// word: the count alone bounds it.
std::variant<LeagueCommand, std::string> parse(std::vector<const char*> words) {
    words.insert(words.begin(), "tangoryl-league");
    return commands::parse_league_command(static_cast<int>(words.size()), words.data());
}

TEST(LeagueCommandLine, NamesOneCommandAndItsOwnOptions) {
    struct Case {
        std::vector<const char*> words;
        LeagueAction action;
    };
    // An option may stand before or after the command's word, roster-check takes one argument or
    // none, and --help wins over the command named beside it: status --help parses as help.
    for (const Case& c : {Case{{"keys"}, LeagueAction::keys},
                          Case{{"--league", "/l", "status"}, LeagueAction::status},
                          Case{{"roster-sign", "r.txt", "c.key"}, LeagueAction::roster_sign},
                          Case{{"roster-check"}, LeagueAction::roster_check},
                          Case{{"roster-check", "other"}, LeagueAction::roster_check},
                          Case{{"scan", "--bso", "/out"}, LeagueAction::scan},
                          Case{{"toss", "--inbound", "/in"}, LeagueAction::toss},
                          Case{{"table", "--utf8"}, LeagueAction::table},
                          Case{{"status", "--help"}, LeagueAction::help},
                          Case{{"--version"}, LeagueAction::version}}) {
        const auto parsed = parse(c.words);
        ASSERT_TRUE(std::holds_alternative<LeagueCommand>(parsed)) << c.words[0];
        EXPECT_EQ(std::get<LeagueCommand>(parsed).action, c.action) << c.words[0];
    }
    const LeagueCommand scan =
        std::get<LeagueCommand>(parse({"--league", "/l", "scan", "--bso", "/o"}));
    EXPECT_EQ(scan.league, "/l");
    EXPECT_EQ(scan.bso, "/o");
    EXPECT_EQ(std::get<LeagueCommand>(parse({"table", "--ansi"})).format,
              hall_of_fame::BulletinFormat::ansi);
    // The first entry spells out its type because the list's element type is deduced from it; the
    // bare braces after it only convert to that type. Among the refused are an option of another
    // command (--inbound is toss's, not scan's), an option without its value, and a command named
    // twice.
    for (const std::vector<const char*>& bad : {std::vector<const char*>{},
                                                {"play"},
                                                {"keys", "extra"},
                                                {"roster-sign", "one"},
                                                {"roster-check", "a", "b"},
                                                {"scan", "--inbound", "/in"},
                                                {"toss", "--bso"},
                                                {"table", "--html"},
                                                {"--league"},
                                                {"status", "status"}}) {
        EXPECT_TRUE(std::holds_alternative<std::string>(parse(bad)))
            << (bad.empty() ? "nothing" : bad[0]);
    }
}

// A league of two boards set up by hand as the guide says, run through the commands.
struct LeagueCommands : ::testing::Test {
    FakeFolders folders;
    // Initialised from folders, so it must stay declared after it: members are built in the order
    // they are declared.
    commands::LeagueMachine machine{folders, 1798761600, "/home/board", nullptr};

    // Uses EXPECT since a fatal assertion cannot stand in a function that returns a value; words
    // that do not parse then make std::get throw, which fails the test.
    commands::LeagueResult run(std::vector<const char*> words, const std::string& folder) {
        const auto parsed = parse(std::move(words));
        EXPECT_TRUE(std::holds_alternative<LeagueCommand>(parsed));
        return commands::run_league_command(std::get<LeagueCommand>(parsed), folder, machine);
    }
    // Takes the 64 characters after the file's first 27. For a missing file operator[] makes an
    // empty entry, and substr throws as 27 lies past its end, so the keys command must have run in
    // this folder.
    std::string public_key(const std::string& folder) {
        return folders.files[folder + "/board.pub"].bytes.substr(27, 64);
    }
    // The coordinator's keys in /coord, a board's in /one and /two, the roster signed and put
    // beside each board's keys with coordinator.pub.
    void set_up() {
        // Keys come first, as the roster text below quotes both boards' public keys. A failed
        // ASSERT leaves only this function, and the test that called it goes on.
        for (const char* folder : {"/coord", "/one", "/two"}) {
            ASSERT_EQ(run({"keys"}, folder).status, 0);
        }
        folders.make_folder("/home");
        folders.files["/home/roster.txt"].bytes =
            "tangoryl league roster\nleague 7\nname Test\nseason 1\nseason-value " +
            std::string(64, 'a') + "\nrules " + league::to_hex(league::RULES_FINGERPRINT) +
            "\nboard 1 ONE 21:1/101 " + public_key("/one") + " Board One\nboard 2 TWO 2:5/7 " +
            public_key("/two") + " Board Two\n";
        const auto signed_roster =
            run({"roster-sign", "/home/roster.txt", "/coord/board.key"}, "/coord");
        ASSERT_EQ(signed_roster.status, 0) << signed_roster.err;
        for (const char* folder : {"/one", "/two"}) {
            folders.files[std::string(folder) + "/roster"] = folders.files["/coord/roster"];
            folders.files[std::string(folder) + "/coordinator.pub"] =
                folders.files["/coord/board.pub"];
        }
    }
};

TEST_F(LeagueCommands, KeysAreMadeOnceAndOnlyThePublicOneIsShown) {
    const auto made = run({"keys"}, "/b");
    EXPECT_EQ(made.status, 0);
    EXPECT_EQ(folders.files["/b/board.key"].mode, 0600u);
    EXPECT_NE(made.out.find("public key " + public_key("/b")), std::string::npos) << made.out;
    // The secret is the 128 characters after a heading of the same 27. Looking for its first 32
    // also catches a print that is cut short after them.
    const std::string secret = folders.files["/b/board.key"].bytes.substr(27, 128);
    EXPECT_EQ(made.out.find(secret.substr(0, 32)), std::string::npos);
    const std::string before = folders.files["/b/board.key"].bytes;
    // The second run must fail and leave the key byte for byte as it was: a roster carries the
    // board's public key, and a new pair would not match it.
    const auto again = run({"keys"}, "/b");
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("kept"), std::string::npos);
    EXPECT_EQ(folders.files["/b/board.key"].bytes, before);
}

TEST_F(LeagueCommands, TheRosterIsSignedAndCheckedByTheCoordinatorsKeyOnly) {
    set_up();
    const auto checked = run({"roster-check"}, "/one");
    EXPECT_EQ(checked.status, 0) << checked.err;
    EXPECT_NE(checked.out.find("board 2 TWO 2:5/7"), std::string::npos);
    // Board two's public key in the coordinator's place: the roster itself is unchanged, but its
    // signature was made with another key.
    folders.files["/one/coordinator.pub"] = folders.files["/two/board.pub"];
    const auto refused = run({"roster-check"}, "/one");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("not the coordinator's"), std::string::npos) << refused.err;
    EXPECT_EQ(run({"status"}, "/one").status, 1) << "a board does not serve with it";
}

TEST_F(LeagueCommands, ScanAttachesEachPacketToTheMembersFlowFile) {
    set_up();
    const league::LeagueBoard board = *league::open_league(folders, "/one").board;
    const std::uint64_t number = *league::take_sequence(folders, board);
    league::Record record = league::own_record(board, number);
    record.seed = league::deal_seed(board.roster.season_value, 1, number);
    ASSERT_TRUE(league::write_own_record(folders, board, record));
    // TWO's address is 2:5/7, and its zone, 2, gives the .002 added to the folder that --bso
    // names.
    folders.make_folder("/bso.002");
    const auto scanned = run({"scan", "--bso", "/bso"}, "/one");
    EXPECT_EQ(scanned.status, 0) << scanned.err;
    EXPECT_EQ(scanned.out, "Packed 1 record into 1 packet.\n");
    // Net 5 and node 7 become four hexadecimal digits each, 0005 and 0007; the zone is in the
    // folder's name instead.
    EXPECT_EQ(commands::flow_file_name({2, 5, 7}), "00050007.flo");
    // In a flow file the ^ before a path tells the mailer to delete the file once it is sent.
    EXPECT_EQ(folders.files["/bso.002/00050007.flo"].bytes,
              "^/one/outbound/00001-00002-000000000001.tlp\n");

    const auto relative = run({"status"}, "/one");
    EXPECT_NE(relative.out.find("    1 ONE      21:1/101                1        1        0  none"),
              std::string::npos)
        << relative.out;
}

TEST_F(LeagueCommands, TossReportsWhatItRefusedAndStillSucceeds) {
    set_up();
    // Three bytes make no packet, so the refusal counts 1 packet and 0 records; the reason goes to
    // league.log and not into the output.
    folders.files["/two/inbound/bad.tlp"] = {"cut", 0640};
    folders.make_folder("/two/inbound");
    const auto tossed = run({"toss"}, "/two");
    EXPECT_EQ(tossed.status, 0) << tossed.err;
    EXPECT_EQ(tossed.out,
              "Took 0 packets, 0 records; refused 1 packet, 0 records.\nleague.log says why "
              "each was refused.\n");
    EXPECT_NE(folders.files["/two/league.log"].bytes.find("refused packet bad.tlp: not a packet"),
              std::string::npos);
}

TEST_F(LeagueCommands, TheTablePrintsAliasAtTagInTheHallOfFamesLook) {
    set_up();
    const league::LeagueBoard board = *league::open_league(folders, "/one").board;
    league::Record record = league::own_record(board, *league::take_sequence(folders, board));
    record.alias = "Ann";
    record.total = 640;
    record.level = 3;
    ASSERT_TRUE(league::write_own_record(folders, board, record));
    const auto printed = run({"table"}, "/one");
    EXPECT_EQ(printed.status, 0);
    // The row joins the record's alias and the board's tag, Ann and ONE, before total 640 and
    // level 3. The spaces are matched too, which pins the columns.
    EXPECT_NE(printed.out.find("|   1  Ann@ONE                  640    3  |"), std::string::npos)
        << printed.out;
    EXPECT_NE(printed.out.find("| L | | E | | A | | G | | U | | E |"), std::string::npos);
    EXPECT_EQ(run({"table"}, "/nowhere").status, 1);
}

}  // namespace

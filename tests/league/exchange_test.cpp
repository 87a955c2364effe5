// Packets between boards: their bytes and bounds, scan's packets for every other member, and
// toss's checks, each refusal kept out of the table and logged with its reason.
#include "league/exchange.h"

#include <gtest/gtest.h>

#include <string>

#include "fakes.h"
#include "league/deal_seed.h"
#include "league/league_board.h"
#include "league/packet.h"
#include "league/replay.h"
#include "league_support.h"

namespace {

using league::Answer;
using league::AnswerKind;
using league_testing::TestLeague;
using testing_support::FakeFolders;

// Both boards live in one fake file tree and are kept apart only by these roots, so handing a
// packet over is a matter of putting its bytes under the other root.
const std::string RECEIVER = "/one/league";
const std::string SENDER = "/two/league";

// A stand-in for the replay: a total that the seed and every move change, a level from the
// "Continue?" answers, nothing without a move, and no run that goes on after a quit.
league::ReplayedTotal stub_replay(std::uint32_t seed, std::span<const Answer> answers) {
    // A replay starts valid, with total 0 and level 1, and that is what an empty list of answers
    // gives back.
    league::ReplayedTotal replayed{true, 0, 1};
    bool quit = false;
    for (const Answer& answer : answers) {
        if (quit) {
            // The loop runs on after this, so total and level still change; only the flag says
            // that something followed the quit.
            replayed.valid = false;
        }
        switch (answer.kind) {
            case AnswerKind::move:
                // The sum is worked out in int and cast back to 16 bits. A move from 1,1 to 2,2
                // adds 1 + seed % 7 + 3 + 10, so 14 to 20 depending on the seed. Changing the
                // column moved from, the row moved to or the seed's remainder therefore shows in
                // the total.
                replayed.total =
                    static_cast<std::int16_t>(replayed.total + 1 + static_cast<int>(seed % 7) +
                                              answer.move.from.col * 3 + answer.move.to.row * 5);
                break;
            case AnswerKind::go_on:
                ++replayed.level;
                break;
            case AnswerKind::stop:
                break;
            case AnswerKind::quit:
                quit = true;
                break;
        }
    }
    return replayed;
}

// The defaults make a packet from board 2 to board 1, the fixture's sender and receiver, with
// season 3 in its header. A toss by the receiver accepts that header, so a test that wants a
// refusal changes just the one field it is about.
league::Packet packet_of(const std::vector<std::string>& records, std::uint32_t from = 2,
                         std::uint32_t to = 1) {
    league::Packet packet;
    packet.header = {7, 3, league::RULES_FINGERPRINT, from, to};
    packet.records = records;
    return packet;
}

TEST(Packet, ReadsBackAndIsRefusedWholeWhenCutOrGrown) {
    // The three records cover a short one, one longer than a single byte could count, and an empty
    // one, which must also come back as a record.
    const league::Packet packet = packet_of({"first", std::string(300, 'x'), ""});
    const std::string bytes = *league::packet_bytes(packet);
    std::string problem;
    EXPECT_EQ(league::read_packet(bytes, problem), packet);
    // Every proper prefix is tried, from no bytes to one byte short, so a cut inside the header, a
    // length or a record is refused alike.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        EXPECT_FALSE(league::read_packet(bytes.substr(0, size), problem)) << size;
    }
    EXPECT_FALSE(league::read_packet(bytes + "x", problem));
    EXPECT_FALSE(league::read_packet(std::string(league::MAX_PACKET_BYTES + 1, 'T'), problem));
    // The text belongs to the last call, the one with a byte more than the bound, since each
    // refusal before it was given the same string.
    EXPECT_EQ(problem, "larger than a packet may be");
}

TEST(Packet, BoundsItsRecordsBeforeReadingThem) {
    std::string bytes = *league::packet_bytes(packet_of({"first"}));
    std::string problem;
    // The count says more records than a packet holds.
    std::string many = bytes;
    // The record count sits in bytes 50 and 51 of the header. With both set to 0xFF it is 65535
    // whichever byte comes first. A change to the header's layout must move these offsets too.
    many[50] = static_cast<char>(0xFF);
    many[51] = static_cast<char>(0xFF);
    EXPECT_FALSE(league::read_packet(many, problem));
    EXPECT_EQ(problem, "more records than a packet holds");
    // A record's length beyond a record's bound.
    std::string long_record = bytes;
    // The first record's length follows straight after the header, and this raises one of its
    // bytes. The reader must refuse on the length itself, before it looks for that many bytes, or
    // the reason would be a packet cut short.
    long_record[league::PACKET_HEADER_BYTES + 2] = 0x7F;
    EXPECT_FALSE(league::read_packet(long_record, problem));
    EXPECT_EQ(problem, "a record larger than a record may be");
    // The writer keeps the same bounds as the reader: one record too many, or one byte too many in
    // a record, gives no bytes at all.
    EXPECT_FALSE(league::packet_bytes(
        packet_of(std::vector<std::string>(league::MAX_PACKET_RECORDS + 1, "r"))));
    EXPECT_FALSE(league::packet_bytes(packet_of({std::string(league::MAX_RECORD_BYTES + 1, 'r')})));
}

// A league of three members in which board 1 receives and board 2 sends, both over the same fake
// folders. GoogleTest builds the fixture afresh for each test, so run numbers start at 1 and the
// log and table start empty.
struct Exchange : ::testing::Test {
    TestLeague test{3};
    FakeFolders folders;
    league::LeagueBoard receiver;
    league::LeagueBoard sender;

    void SetUp() override {
        test.set_up(folders, RECEIVER, 1);
        test.set_up(folders, SENDER, 2);
        // A board is opened from the files that set_up has just laid down, so both set_up calls
        // come first. The result is dereferenced unchecked: a league that fails to open is a
        // broken fixture, not a test result.
        receiver = *league::open_league(folders, RECEIVER).board;
        sender = *league::open_league(folders, SENDER).board;
    }

    // A run of the sender's as its run writes it: the next number, its deal, answers and the
    // total they give.
    league::Record run_record(std::vector<Answer> answers) {
        // Each call uses up a number, whether or not the record is ever written or sent. Tests
        // rely on this to get distinct runs and, by holding records back, gaps.
        const std::uint64_t number = *league::take_sequence(folders, sender);
        league::Record record = league::own_record(sender, number);
        // The seed has to be set before the replay below, which reads it. It comes from the
        // season's value, the board and the run's number, and toss refuses a record whose seed is
        // not the one these give.
        record.seed = league::deal_seed(sender.roster.season_value, 2, number);
        record.answers = std::move(answers);
        const league::ReplayedTotal replayed = stub_replay(record.seed, record.answers);
        record.total = replayed.total;
        record.level = static_cast<std::int16_t>(replayed.level);
        record.alias = "Ann";
        record.date = 1798761600 + static_cast<std::int64_t>(number);
        return record;
    }
    static std::vector<Answer> some_answers() {
        return {Answer{AnswerKind::move, {{1, 1}, {2, 2}}}, Answer{AnswerKind::go_on, {}},
                Answer{AnswerKind::move, {{3, 0}, {3, 1}}}, Answer{AnswerKind::stop, {}}};
    }
    std::string signed_by(const league::Record& record, int board) {
        // Keys are stored from index 0 and boards count from 1, so board 2 signs with keys[1]. The
        // key is chosen apart from record.board, which lets a test sign one board's record with
        // another's key.
        return *league::signed_record_bytes(
            record, test.keys[static_cast<std::size_t>(board - 1)].secret_key);
    }
    void arrive(const std::string& name, const std::string& bytes) {
        // Stands in for the mailer by placing the file directly in the receiver's inbound folder.
        // A name used twice replaces the earlier file, so tests give each packet its own.
        folders.files[RECEIVER + "/inbound/" + name] = {bytes, 0640};
    }
    league::TossOutcome toss() {
        // The replay is handed to toss as an argument, so these tests check totals against the
        // stub, the same one that run_record used to fill them in.
        return league::toss(folders, receiver, RECEIVER + "/inbound", stub_replay, 1798800000);
    }
    std::string log() { return folders.files[RECEIVER + "/league.log"].bytes; }
    static std::string refused_path(const std::string& name) {
        std::string path = RECEIVER;
        path += "/refused/";
        path += name;
        return path;
    }
    std::vector<league::TableEntry> table() { return league::read_table(folders, RECEIVER); }
};

TEST_F(Exchange, ScanWritesOnePacketPerOtherMemberAndSendsEachRecordOnce) {
    const league::Record first = run_record(some_answers());
    ASSERT_TRUE(league::write_own_record(folders, sender, first));
    const league::ScanOutcome scanned = league::scan(folders, sender, 0);
    ASSERT_TRUE(scanned.done);
    // One record went into two packets and still counts once. The packets are ordered by receiving
    // board, 1 then 3, and the sender's own number 2 is skipped.
    EXPECT_EQ(scanned.records, 1u);
    ASSERT_EQ(scanned.packets.size(), 2u);
    EXPECT_EQ(scanned.packets[0].to, 1u);
    EXPECT_EQ(scanned.packets[1].to, 3u);
    // The name is built from the sending board and the receiving board in five digits each, then a
    // number in twelve.
    EXPECT_EQ(scanned.packets[0].path, SENDER + "/outbound/00002-00001-000000000001.tlp");
    EXPECT_EQ(league::scan(folders, sender, 0).records, 0u) << "sent once";

    const league::Record second = run_record(some_answers());
    ASSERT_TRUE(league::write_own_record(folders, sender, second));
    const league::ScanOutcome again = league::scan(folders, sender, 0);
    EXPECT_EQ(again.records, 1u);
    std::string problem;
    // The packet is read back from the folders to show that the second scan packed only the new
    // record and not the first one again.
    const auto packet = league::read_packet(folders.files[again.packets[0].path].bytes, problem);
    ASSERT_TRUE(packet) << problem;
    ASSERT_EQ(packet->records.size(), 1u);
    EXPECT_EQ(league::read_record(packet->records[0])->record, second);
}

TEST_F(Exchange, TossTakesWhatPassesEveryCheck) {
    ASSERT_TRUE(league::write_own_record(folders, sender, run_record(some_answers())));
    league::Record short_record = run_record({});  // a hang-up: nothing entered
    // With no answers the stub gives level 1, yet this record says 4 and must still be taken.
    short_record.level = 4;
    ASSERT_TRUE(league::write_own_record(folders, sender, short_record));
    const league::ScanOutcome scanned = league::scan(folders, sender, 0);
    const std::string name = "00002-00001-000000000001.tlp";
    ASSERT_TRUE(folders.move(scanned.packets[0].path, RECEIVER + "/inbound/" + name));

    const league::TossOutcome tossed = toss();
    EXPECT_TRUE(tossed.done);
    EXPECT_EQ(tossed.packets_taken, 1u);
    EXPECT_EQ(tossed.records_taken, 2u);
    EXPECT_EQ(tossed.records_refused, 0u);
    EXPECT_EQ(folders.files.count(RECEIVER + "/inbound/" + name), 0u) << "removed once taken";
    // Two records were taken but the table shows one entry, so its size is no count of records.
    ASSERT_EQ(table().size(), 1u);
    EXPECT_EQ(league::shown_name(table()[0]), "Ann@B2");
    EXPECT_EQ(log(), "");

    const auto lines = *league::status(folders, receiver);
    // Status lines follow the roster, so index 1 is board 2. Its runs 1 and 2 both came, which
    // leaves no gap.
    EXPECT_EQ(lines[1].taken, 2u);
    EXPECT_TRUE(lines[1].gaps.empty());
}

// Each record a board must not get into another board's table: refused, logged with its
// reason, and out of the table.
TEST_F(Exchange, EveryForgedOrMisplacedRecordIsRefusedAndLogged) {
    const league::KeyPair outsider = league::make_key_pair();
    struct Case {
        const char* name;
        // A function rather than ready bytes, so that each record is made when its turn comes, on
        // the fixture of the running test, with the next run number. A repeated number would be
        // refused for that and hide the reason under test.
        std::function<std::string(Exchange&)> record_bytes;
        const char* logged;
    };
    const Case cases[] = {
        {"a forged total",
         [](Exchange& x) {
             league::Record r = x.run_record(some_answers());
             // The total is changed before signing, so the signature holds and only the replay can
             // tell that the answers give 10 less.
             r.total = static_cast<std::int16_t>(r.total + 10);
             return x.signed_by(r, 2);
         },
         "its answers give"},
        {"one changed move",
         [](Exchange& x) {
             league::Record r = x.run_record(some_answers());
             // Index 2 is the second move, after the "Continue?" answer. The record keeps the
             // total of the old move, while each column of difference shifts the replayed one by
             // 3.
             r.answers[2].move.from.col = 4;
             return x.signed_by(r, 2);
         },
         "its answers give"},
        {"answers no run gives",
         [](Exchange& x) {
             // A move after a quit makes the stub report the answers as invalid, so the refusal is
             // about the run itself and not its total.
             league::Record r = x.run_record(
                 {Answer{AnswerKind::quit, {}}, Answer{AnswerKind::move, {{0, 0}, {1, 1}}}});
             return x.signed_by(r, 2);
         },
         "not those of a run"},
        {"a deal from a seed the board chose",
         [](Exchange& x) {
             league::Record r = x.run_record(some_answers());
             r.seed = 12345;
             const league::ReplayedTotal replayed = stub_replay(r.seed, r.answers);
             // The total is worked out again for the new seed: 12345 % 7 is 4, so the first move
             // now adds 18. With total and signature both fitting, only the check of the deal is
             // left to refuse it.
             r.total = replayed.total;
             return x.signed_by(r, 2);
         },
         "its deal is not the one"},
        {"a board not in the roster",
         [&](Exchange& x) {
             league::Record r = x.run_record(some_answers());
             r.board = 9;
             // Board 9 has no key in the league, so a key pair from outside signs. The packet
             // still says it is from board 2, which leaves the record's own board number as the
             // reason.
             return *league::signed_record_bytes(r, outsider.secret_key);
         },
         "board 9 is not in the roster"},
        {"a record signed by another key",
         [](Exchange& x) { return x.signed_by(x.run_record(some_answers()), 3); },
         "not signed by the key of board 2"},
        {"another season",
         [](Exchange& x) {
             league::Record r = x.run_record(some_answers());
             // Only the record's season changes. The packet's header still says 3, so this reaches
             // the check made on each record and not the one on the packet.
             r.season = 2;
             return x.signed_by(r, 2);
         },
         "of season 2, not season 3"},
        {"other rules",
         [](Exchange& x) {
             league::Record r = x.run_record(some_answers());
             // Flipping one bit with xor is certain to change the fingerprint, whatever its value.
             r.rules[5] ^= 0x40;
             return x.signed_by(r, 2);
         },
         "played by other rules"},
        {"not a record", [](Exchange&) { return std::string("TLR1 but nothing more"); },
         "not a record"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "case-" + std::to_string(++n) + ".tlp";
        arrive(name, *league::packet_bytes(packet_of({c.record_bytes(*this)})));
        const league::TossOutcome tossed = toss();
        EXPECT_EQ(tossed.records_refused, 1u) << c.name;
        EXPECT_EQ(tossed.records_taken, 0u) << c.name;
        const std::string logged = log();
        // The log grows over all the cases, so the search first finds this packet's name, unique
        // by its number, and then looks for the reason from there on. An earlier case with the
        // same reason cannot satisfy it.
        const std::size_t line = logged.find("in packet " + name);
        ASSERT_NE(line, std::string::npos) << c.name << "\n" << logged;
        EXPECT_NE(logged.find(c.logged, line), std::string::npos) << c.name << "\n" << logged;
        EXPECT_EQ(folders.files.count(refused_path(name)), 1u) << c.name;
    }
    EXPECT_TRUE(table().empty());
}

TEST_F(Exchange, APacketSentTwiceEntersOnce) {
    const std::string bytes =
        *league::packet_bytes(packet_of({signed_by(run_record(some_answers()), 2)}));
    arrive("first.tlp", bytes);
    EXPECT_EQ(toss().records_taken, 1u);
    // Same bytes under a new file name: what counts as a repeat is the board and run number in the
    // record, not the name of the packet.
    arrive("again.tlp", bytes);
    const league::TossOutcome again = toss();
    EXPECT_EQ(again.records_taken, 0u);
    EXPECT_EQ(again.records_refused, 1u);
    EXPECT_NE(log().find("refused board 2 number 1 in packet again.tlp: number 1 of board 2 "
                         "came before"),
              std::string::npos)
        << log();
    EXPECT_EQ(table().size(), 1u);
    EXPECT_EQ((*league::status(folders, receiver))[1].refused, 1u);
}

// Packets kept out whole: their records are not read at all.
TEST_F(Exchange, APacketCutShortTooLargeOrNotForThisBoardIsRefusedWhole) {
    // One good record goes into every packet built here, so a refusal can only come from the
    // packet around it.
    const std::string good = signed_by(run_record(some_answers()), 2);
    const std::string bytes = *league::packet_bytes(packet_of({good}));
    league::Packet other_season = packet_of({good});
    other_season.header.season = 4;
    league::Packet other_rules = packet_of({good});
    other_rules.header.rules[0] ^= 1;
    struct Case {
        const char* name;
        std::string bytes;
        const char* logged;
    };
    const Case cases[] = {
        {"truncated.tlp", bytes.substr(0, bytes.size() - 10), "cut short"},
        {"oversized.tlp", bytes + std::string(league::MAX_PACKET_BYTES, '\0'),
         "larger than a packet may be"},
        {"season.tlp", *league::packet_bytes(other_season), "of season 4, not season 3"},
        {"rules.tlp", *league::packet_bytes(other_rules), "played by other rules"},
        {"stranger.tlp", *league::packet_bytes(packet_of({good}, 9, 1)),
         "from board 9, which is not in the roster"},
        {"elsewhere.tlp", *league::packet_bytes(packet_of({good}, 2, 3)),
         "for board 3, not this board"},
        {"garbage.tlp", "hello", "not a packet"},
    };
    for (const Case& c : cases) {
        arrive(c.name, c.bytes);
    }
    // A single toss meets all the packets at once, so one refusal must not keep it from going on
    // to the next.
    const league::TossOutcome tossed = toss();
    EXPECT_EQ(tossed.packets_refused, std::size(cases));
    EXPECT_EQ(tossed.records_taken, 0u);
    for (const Case& c : cases) {
        EXPECT_NE(log().find(std::string("refused packet ") + c.name + ": " + c.logged),
                  std::string::npos)
            << c.name << "\n"
            << log();
        EXPECT_EQ(folders.files.count(refused_path(c.name)), 1u) << c.name;
    }
    EXPECT_TRUE(table().empty());
    // The good record still enters when it comes whole.
    arrive("whole.tlp", bytes);
    // The record's number was not used up by the refused packets; otherwise it would now be turned
    // away as one that came before.
    EXPECT_EQ(toss().records_taken, 1u);
}

TEST_F(Exchange, StatusShowsTheGapsOfABoardThatKeepsRunsBack) {
    std::vector<std::string> records;
    records.reserve(5);
    for (int i = 0; i < 5; ++i) {
        records.push_back(signed_by(run_record(some_answers()), 2));
    }
    // Runs 1, 2 and 5 are sent. Number 5 shows that 3 and 4 exist, so they are listed as the range
    // "3-4".
    arrive("some.tlp", *league::packet_bytes(packet_of({records[0], records[1], records[4]})));
    toss();
    const auto lines = *league::status(folders, receiver);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].taken, 3u);
    EXPECT_EQ(league::ranges_text(lines[1].gaps), "3-4");
    EXPECT_EQ(lines[2].taken, 0u);
}

TEST_F(Exchange, NothingIsTakenWithoutTheLock) {
    arrive("first.tlp",
           *league::packet_bytes(packet_of({signed_by(run_record(some_answers()), 2)})));
    // The lock fails only now, after run_record has taken its number through the same folders. The
    // packet must then stay in the inbound folder, where a later toss can find it.
    folders.lock_status = platform::LockStatus::timed_out;
    EXPECT_FALSE(toss().done);
    EXPECT_EQ(folders.files.count(RECEIVER + "/inbound/first.tlp"), 1u);
    EXPECT_FALSE(league::scan(folders, sender, 0).done);
}

// The rules' own replay in the toss: a run's answers give its total, and another total is
// refused.
TEST_F(Exchange, TheRulesReplayDecidesWhatEnters) {
    // Fits the result of the real replay to the type toss expects, which carries just validity,
    // total and level.
    const auto real_replay = [](std::uint32_t seed, std::span<const Answer> answers) {
        const league::Replayed replayed = league::replay(seed, answers);
        return league::ReplayedTotal{replayed.valid, replayed.total, replayed.level};
    };
    league::Record quit = run_record({Answer{AnswerKind::quit, {}}});
    const league::Replayed replayed = league::replay(quit.seed, quit.answers);
    // run_record filled in the stub's total and level, so both are replaced by what the real
    // replay gives for this seed.
    quit.total = replayed.total;
    quit.level = static_cast<std::int16_t>(replayed.level);
    league::Record forged = run_record({Answer{AnswerKind::quit, {}}});
    forged.total = 500;
    forged.level = 0;
    // Both records travel in one packet and are judged one by one: the first enters although the
    // second is refused.
    arrive("real.tlp",
           *league::packet_bytes(packet_of({signed_by(quit, 2), signed_by(forged, 2)})));
    const league::TossOutcome tossed =
        league::toss(folders, receiver, RECEIVER + "/inbound", real_replay, 0);
    EXPECT_EQ(tossed.records_taken, 1u);
    EXPECT_EQ(tossed.records_refused, 1u);
    EXPECT_NE(log().find("refused board 2 number 2 in packet real.tlp: it says a total of 500"),
              std::string::npos)
        << log();
}

// The mailer names the files that come; a name that would act on the operator's terminal is
// logged in printable ASCII.
TEST_F(Exchange, APacketsNameIsLoggedPrintable) {
    arrive("bad\x1b[2J.tlp", "not a packet");
    EXPECT_EQ(toss().packets_refused, 1u);
    EXPECT_NE(log().find("refused packet bad?[2J.tlp: not a packet"), std::string::npos) << log();
    EXPECT_EQ(log().find('\x1b'), std::string::npos);
    // Only the log's copy of the name is altered, with "?" for the escape byte. The file itself is
    // kept under the exact name it came with.
    EXPECT_EQ(folders.files.count(refused_path("bad\x1b[2J.tlp")), 1u);
}

}  // namespace

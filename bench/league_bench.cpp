// Time of the league's own work: a record replayed with the rules and the computer player, and
// a toss of 10,000 records, each read, checked against its board's key and replayed, in packets
// of a real league folder on disk.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "game/board.h"
#include "game/computer.h"
#include "league/deal_seed.h"
#include "league/exchange.h"
#include "league/league_board.h"
#include "league/packet.h"
#include "league/record.h"
#include "league/replay.h"
#include "league/rules_fingerprint.h"
#include "platform/linux_folders.h"
#include "platform/random.h"

namespace {

using league::Answer;
using league::AnswerKind;

// The answers of a player who always takes the jump that converts the most, from `seed`, for
// as long as the run goes on winning, at most `games` games: a record as long as good runs are.
std::vector<Answer> good_run(std::uint32_t seed, int games) {
    // One generator both deals the boards and feeds Red's moves, and it runs on from game to game.
    // A replay is given just the seed and the answers, so an extra, missing or reordered draw here
    // would lead it to other boards and other Red moves than the ones answered.
    platform::LcgRandom random;
    random.seed(seed);
    std::vector<Answer> answers;
    int level = 1;
    for (int played = 0; played < games; ++played) {
        game::Board board = game::deal_board(random).board;
        game::PerSide<std::int16_t> score{};
        game::Side mover = game::Side::blue;
        while (!game::game_is_over(board)) {
            game::Move move;
            if (mover == game::Side::blue) {
                // The comparison below is strict, so of equal jumps the first in the order of
                // legal_jumps is kept: with 2, 4 and 4 cells converted, the second jump is taken.
                std::size_t best = 0;
                for (const game::Move& jump : game::legal_jumps(board, mover)) {
                    const std::size_t converted =
                        game::cells_converted(board, mover, jump.to).size();
                    if (converted > best) {
                        best = converted;
                        move = jump;
                    }
                }
                // Blue's moves alone are recorded; Red's come again from the generator and the
                // level.
                answers.push_back({AnswerKind::move, move});
            } else {
                move = game::computer_move(board, level, random);
            }
            const game::Jump jump = game::apply_jump(board, move, mover, level);
            score[mover] = game::add_points(score[mover], jump.points);
            mover = game::opponent_of(mover);
        }
        const game::Tally tally = game::count_pieces(board, score, level);
        // A game lost to Red ends the run with no go_on or stop after it, so the last answer is
        // then Blue's last move.
        if (tally.winner == game::Side::red) {
            return answers;
        }
        // With games = 3, the first two games that are not lost are followed by go_on and the
        // third by stop.
        answers.push_back({played + 1 == games ? AnswerKind::stop : AnswerKind::go_on, {}});
        // A game won by neither side goes on at the same level: win, draw, win plays at levels 1,
        // 1 and 2.
        if (tally.winner == game::Side::blue) {
            ++level;
        }
    }
    return answers;
}

void BM_ReplayOneRecord(benchmark::State& state) {
    const std::uint32_t seed = 4;
    const std::vector<Answer> answers = good_run(seed, 5);
    // Checked once before the timed loop, so that the time of a replay that breaks off at a bad
    // answer is never reported.
    const league::Replayed check = league::replay(seed, answers);
    if (!check.valid) {
        state.SkipWithError("the run's answers do not replay");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(league::replay(seed, answers));
    }
    state.counters["answers"] = static_cast<double>(answers.size());
    state.counters["total"] = check.total;
}
BENCHMARK(BM_ReplayOneRecord)->Unit(benchmark::kMicrosecond);

// A league of two boards in a temporary folder: board 2's records, in packets, wait in board
// 1's inbound folder for each toss.
struct TossFixture {
    std::string root;
    league::KeyPair coordinator = league::make_key_pair();
    league::KeyPair one = league::make_key_pair();
    league::KeyPair two = league::make_key_pair();
    league::LeagueBoard board;
    std::vector<std::string> packets;  // their bytes

    explicit TossFixture(int records) {
        const char* temporary = std::getenv("TMPDIR");
        std::string pattern = temporary != nullptr && *temporary != '\0' ? temporary : "/tmp";
        pattern += "/tangoryl-league-bench-XXXXXX";
        // mkdtemp writes the folder's real name over the six X's, so it needs the string's own
        // writable buffer.
        root = mkdtemp(pattern.data());
        league::Roster roster;
        roster.league = 7;
        roster.name = "Bench";
        roster.season = 1;
        roster.rules = league::RULES_FINGERPRINT;
        roster.boards = {{1, "ONE", {21, 1, 1}, one.public_key, "One"},
                         {2, "TWO", {21, 1, 2}, two.public_key, "Two"}};
        board = league::LeagueBoard{root, roster, roster.boards[0], one.secret_key};
        league::Packet packet;
        // Set once for all packets: starting a new one clears the records and leaves this header
        // in place.
        packet.header = {7, 1, league::RULES_FINGERPRINT, 2, 1};
        // Running size of the open packet: the header, then for each record its length field and
        // its signed bytes.
        std::size_t bytes = league::PACKET_HEADER_BYTES;
        for (int i = 1; i <= records; ++i) {
            league::Record record;
            record.league = 7;
            record.season = 1;
            record.rules = league::RULES_FINGERPRINT;
            record.board = 2;
            record.sequence = static_cast<std::uint64_t>(i);
            record.seed = league::deal_seed(roster.season_value, 2, record.sequence);
            record.answers = good_run(record.seed, 3);
            // The record has to state the total and level its answers lead to, so they are taken
            // from a replay rather than counted in good_run.
            const league::Replayed replayed = league::replay(record.seed, record.answers);
            record.total = replayed.total;
            record.level = static_cast<std::int16_t>(replayed.level);
            // A hundred aliases in turn: record 100 is Caller0 and record 101 is Caller1.
            record.alias = "Caller" + std::to_string(i % 100);
            // Signed with the secret half of the key pair whose public half the roster lists for
            // board 2.
            const std::string signed_bytes = *league::signed_record_bytes(record, two.secret_key);
            // Asked before the record is added: one that does not fit closes the open packet and
            // becomes the first of the next.
            if (!league::fits(bytes, packet.records.size(), signed_bytes.size())) {
                packets.push_back(*league::packet_bytes(packet));
                packet.records.clear();
                bytes = league::PACKET_HEADER_BYTES;
            }
            packet.records.push_back(signed_bytes);
            bytes += league::RECORD_LENGTH_BYTES + signed_bytes.size();
        }
        // The loop closes a packet only when another record needs room, so the last one is still
        // open here.
        packets.push_back(*league::packet_bytes(packet));
    }
    ~TossFixture() { std::filesystem::remove_all(root); }
    // A copy would share the folder, and the first of the two destroyed would delete it under the
    // other.
    TossFixture(const TossFixture&) = delete;
    TossFixture& operator=(const TossFixture&) = delete;

    // A league folder as it stands before the first toss, the packets in its inbound folder.
    void fresh(platform::Folders& folders) {
        // Clears whatever an earlier toss left behind, so that each iteration starts from the same
        // state.
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root + "/inbound");
        std::filesystem::create_directories(root + "/refused");
        for (std::size_t i = 0; i < packets.size(); ++i) {
            folders.write(root + "/inbound/" + std::to_string(i) + ".tlp", packets[i], 0640, true);
        }
    }
};

// Passed to the toss as its replay function; it cuts the result down to validity, total and level.
league::ReplayedTotal replay_record(std::uint32_t seed, std::span<const Answer> answers) {
    const league::Replayed replayed = league::replay(seed, answers);
    return {replayed.valid, replayed.total, replayed.level};
}

void BM_Toss10000Records(benchmark::State& state) {
    // Static, so that playing and signing 10,000 records happens once even if the library calls
    // this function again; the folder is removed at exit.
    static TossFixture fixture(10000);
    platform::LinuxFolders folders;
    std::uint64_t taken = 0;
    for (auto _ : state) {
        // Rebuilding the folder is kept out of the measured time.
        state.PauseTiming();
        fixture.fresh(folders);
        state.ResumeTiming();
        const league::TossOutcome outcome =
            league::toss(folders, fixture.board, fixture.root + "/inbound", replay_record, 0);
        taken = outcome.records_taken;
    }
    // Looks at the last iteration's count; a toss that took fewer records would otherwise pass for
    // a fast one.
    if (taken != 10000) {
        state.SkipWithError("not every record was taken");
    }
    state.counters["packets"] = static_cast<double>(fixture.packets.size());
    std::size_t bytes = 0;
    for (const std::string& packet : fixture.packets) {
        bytes += packet.size();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
// The count is fixed at 3, so the library does not search for one by running more of these long
// iterations.
BENCHMARK(BM_Toss10000Records)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

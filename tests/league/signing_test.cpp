// Signatures, digests and the deal's seed against values computed apart from libsodium's use
// here, and the rules' fingerprint held to the rules it names.
#include "league/signing.h"

#include <gtest/gtest.h>

#include <string>

#include "game/board.h"
#include "game/computer.h"
#include "league/deal_seed.h"
#include "league/rules_fingerprint.h"
#include "platform/random.h"

namespace {

using league::blake2b_256;
using league::to_hex;

TEST(Digest, IsBlake2bOf256Bits) {
    EXPECT_EQ(to_hex(blake2b_256("abc")),
              "bddd813c634239723171ef3fee98579b94964e3bb1cb3e427262c8c068d52319");
}

TEST(Hex, ReadsBackWhatItWritesAndRefusesAnythingElse) {
    const std::array<std::uint8_t, 3> bytes{0x00, 0xAB, 0xFF};
    EXPECT_EQ(to_hex(bytes), "00abff");
    EXPECT_EQ(league::from_hex<3>("00abff"), bytes);
    EXPECT_EQ(league::from_hex<3>("00ABFF"), bytes);
    for (const char* bad : {"", "00abf", "00abff0", "00abfg", " 0abff", "-1abff"}) {
        EXPECT_FALSE(league::from_hex<3>(bad)) << bad;
    }
}

TEST(Signature, VerifiesOnlyTheSignedBytesUnderTheSignersKey) {
    const league::KeyPair pair = league::make_key_pair();
    const league::KeyPair other = league::make_key_pair();
    const league::Signature signature = league::sign(pair.secret_key, "a record");
    EXPECT_TRUE(league::verify(pair.public_key, "a record", signature));
    EXPECT_FALSE(league::verify(pair.public_key, "a recorD", signature));
    EXPECT_FALSE(league::verify(other.public_key, "a record", signature));
    EXPECT_EQ(pair.secret_key.public_key(), pair.public_key);
}

TEST(DealSeed, IsTheFirstFourBytesOfTheDigestOfValueBoardAndNumber) {
    league::SeasonValue value{};
    for (std::size_t i = 0; i < value.size(); ++i) {
        value[i] = static_cast<std::uint8_t>(i);
    }
    struct Case {
        std::uint32_t board;
        std::uint64_t sequence;
        std::uint32_t seed;
    };
    // Computed with another BLAKE2b implementation.
    for (const Case& c : {Case{1, 1, 3297780305u}, Case{7, 123456789, 3629154146u},
                          Case{65535, (1ULL << 40) + 5, 1874302558u}}) {
        EXPECT_EQ(league::deal_seed(value, c.board, c.sequence), c.seed) << c.board;
    }
}

// Games played by the rules and the computer player from fixed seeds, every level, Blue taking
// the jumps in turn: what they did, as text.
std::string games_played() {
    std::string games;
    for (unsigned seed = 1; seed <= 6; ++seed) {
        for (int level = 1; level <= 6; ++level) {
            platform::LcgRandom random;
            random.seed(seed);
            game::Board board = game::deal_board(random).board;
            game::PerSide<std::int16_t> score{};
            game::Side side = game::Side::blue;
            int turn = 0;
            while (!game::game_is_over(board)) {
                game::Move move{};
                if (side == game::Side::blue) {
                    const std::vector<game::Move> jumps = game::legal_jumps(board, side);
                    move = jumps[static_cast<std::size_t>(turn) % jumps.size()];
                } else {
                    move = game::computer_move(board, level, random);
                }
                const game::Jump jump = game::apply_jump(board, move, side, level);
                score[side] = game::add_points(score[side], jump.points);
                games += std::to_string(move.from.col) + std::to_string(move.from.row) +
                         std::to_string(move.to.col) + std::to_string(move.to.row);
                side = side == game::Side::blue ? game::Side::red : game::Side::blue;
                ++turn;
            }
            const game::Tally tally = game::count_pieces(board, score, level);
            games += ' ';
            games += std::to_string(tally.score[game::Side::blue]);
            games += ':';
            games += std::to_string(tally.score[game::Side::red]);
            games += '\n';
        }
    }
    return games;
}

// Two boards whose rules differ must not share a league: a change to what the rules or the
// computer player compute fails here until game::RULES_IDENTITY says so too, and both digests
// below are written anew.
TEST(RulesFingerprint, ChangesWithTheRules) {
    EXPECT_EQ(to_hex(blake2b_256(games_played())),
              "2fbc3f9feca295b9aae075edf9aac37f0a3a28821a80b5e348d54b8ec8d144bc")
        << "the rules play differently: give game::RULES_IDENTITY a new text";
    EXPECT_EQ(to_hex(league::RULES_FINGERPRINT),
              "db9637bbfab95cd286f3952d06962446f95b45a14a9bc75653b7fc92243b0276");
}

}  // namespace

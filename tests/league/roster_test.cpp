// The roster's text, its reader's refusals, and the coordinator's signature over its bytes.
#include "league/roster.h"

#include <gtest/gtest.h>

#include <string>

#include "league_support.h"

namespace {

using league::check_roster;
using league::parse_roster;
using league_testing::TestLeague;

TEST(Roster, ReadsBackItsText) {
    const TestLeague test(3);
    std::string problem;
    const auto read = parse_roster(league::roster_text(test.roster), problem);
    ASSERT_TRUE(read) << problem;
    EXPECT_EQ(*read, test.roster);
    // The vector counts from 0 and board numbers from 1, so boards[1] is board 2, and keys[2]
    // below belongs to board 3.
    EXPECT_EQ(league::address_text(read->boards[1].address), "21:1/102");
    EXPECT_EQ(league::find_board(*read, 2)->tag, "B2");
    EXPECT_EQ(league::find_board_by_key(*read, test.keys[2].public_key)->number, 3u);
    // A number that no board has gives a null pointer, so a caller has to test the result before
    // using it.
    EXPECT_EQ(league::find_board(*read, 4), nullptr);
}

// Each line of a good roster replaced by a bad one.
TEST(Roster, RefusesEveryMalformedLine) {
    const TestLeague test(2);
    const std::string good = league::roster_text(test.roster);
    const std::string key = league::to_hex(test.keys[0].public_key);
    const std::string key2 = league::to_hex(test.keys[1].public_key);
    struct Case {
        const char* why;
        std::string from;
        std::string to;
    };
    // Only the first place where from occurs is replaced. The spaces around a tag such as " B1 "
    // and the one after "board 1 " tie the match to a whole field.
    const Case cases[] = {
        {"another first line", "tangoryl league roster", "tangoryl league rooster"},
        {"league 0", "league 7", "league 0"},
        {"league 1000", "league 7", "league 1000"},
        {"league +7", "league 7", "league +7"},
        {"an empty name", "name Test League", "name "},
        {"a control byte in a name", "name Test League", "name Test\tLeague"},
        {"season 0", "season 3", "season 0"},
        {"a short season value", "season-value ", "season-value 0"},
        {"a short fingerprint", "rules ", "rules 0"},
        {"a board 0", "board 1 ", "board 0 "},
        {"a lower-case tag", " B1 ", " b1 "},
        {"a tag of nine", " B1 ", " B12345678 "},
        {"an address without a node", "21:1/101", "21:1"},
        {"a short key", key, key.substr(1)},
        {"a number twice", "board 2 ", "board 1 "},
        {"a tag twice", " B2 ", " B1 "},
        {"a key twice", key2, key},
        {"a line it does not know", "name ", "nick "},
        {"no line end", "Board 2\n", "Board 2"},
    };
    for (const Case& c : cases) {
        // Each case starts from the good text again, so a refusal is due to that one change alone.
        std::string text = good;
        const std::size_t at = text.find(c.from);
        // A case whose text is not in the roster would test nothing, and replace throws when its
        // position is npos, so the test stops here instead.
        ASSERT_NE(at, std::string::npos) << c.why;
        text.replace(at, c.from.size(), c.to);
        std::string problem;
        EXPECT_FALSE(parse_roster(text, problem)) << c.why;
        // A refusal also has to leave its reason in problem.
        EXPECT_FALSE(problem.empty()) << c.why;
    }
    std::string problem;
    // The text is cut where the rules line begins, so every line before it is good and whole.
    EXPECT_FALSE(parse_roster(good.substr(0, good.find("rules ")), problem)) << "no rules line";
}

TEST(Roster, IsCheckedAgainstTheCoordinatorsKeyOverItsExactBytes) {
    const TestLeague test(2);
    const std::string text = test.signed_text();
    std::string problem;
    const auto checked = check_roster(text, test.coordinator.public_key, problem);
    ASSERT_TRUE(checked) << problem;
    // The roster that comes back equals the unsigned one, so the signature line adds nothing to
    // it.
    EXPECT_EQ(*checked, test.roster);

    const league::KeyPair stranger = league::make_key_pair();
    // The signature is good, but the key it is checked against is another's; problem must then say
    // that it is not the coordinator's.
    EXPECT_FALSE(check_roster(text, stranger.public_key, problem));
    EXPECT_NE(problem.find("not the coordinator's"), std::string::npos);
    // parse_roster reads this text without a signature, as the first test shows, but check_roster
    // must not.
    EXPECT_FALSE(
        check_roster(league::roster_text(test.roster), test.coordinator.public_key, problem));
    // One byte changed anywhere before the signature.
    for (std::size_t at = 0; at < text.find("signature "); at += 17) {
        std::string changed = text;
        // Flipping the lowest bit always gives a different byte, so each copy tried really differs
        // from what was signed. The positions are sampled 17 bytes apart.
        changed[at] = static_cast<char>(changed[at] ^ 0x01);
        EXPECT_FALSE(check_roster(changed, test.coordinator.public_key, problem)) << at;
    }
    // Nothing may follow the signature line.
    EXPECT_FALSE(
        check_roster(text + "board 9 B9 21:1/9 " + league::to_hex(stranger.public_key) + " Late\n",
                     test.coordinator.public_key, problem));
}

}  // namespace

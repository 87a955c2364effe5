// The score table as values and its stored form: no terminal, no files.
#include "hall_of_fame/scores.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "hall_of_fame/stored_form.h"
#include "hof_support.h"

namespace {

using hall_of_fame::HOF_NAME_FIELD;
using hall_of_fame::HOF_PLACES;
using hall_of_fame::HofName;
using hall_of_fame::Table;
using testing_support::contender;
using testing_support::DEFAULT_NAME;
using testing_support::default_table;
using testing_support::expect_default_entry;
using testing_support::outcome;
using testing_support::record;
using testing_support::scores_file;
using testing_support::set_entry;
using testing_support::stored_form;

// Exercises the Hall of Fame table in layers: the twelve-byte name, the operations that reset,
// rank, insert and swap entries, and the conversion between a table and its bytes. Each test
// builds its own table, mostly from the default one with a few entries set, so no state passes
// from test to test. Byte forms made by hand are decoded, and encoded tables are compared with
// such forms, so an error made alike in both directions still shows. Parameterised suites carry
// the boundary cases of names, insertion and records cut short.
std::string field_of(const HofName& name) {
    return {name.field().begin(), name.field().end()};
}

// --- The name field ---

struct NameFieldCase {
    // Becomes the end of the test's name, so it must be unique in the suite and hold letters,
    // digits and underscores only.
    const char* what;
    // A std::string rather than a C string, so that a case can hold 0 bytes in its middle.
    std::string given;
    std::string text;   // the name
    std::string field;  // the 12 bytes stored
};

class NameField : public ::testing::TestWithParam<NameFieldCase> {};

// The name is checked through its text, its emptiness and its raw field, since a wrong byte behind
// the first 0 byte would not show in the text alone.
TEST_P(NameField, HoldsTheCharactersBeforeTheFirstZeroByteAtMostTwelve) {
    const NameFieldCase& c = GetParam();
    const HofName name(c.given);
    EXPECT_EQ(name.text(), c.text);
    EXPECT_EQ(name.empty(), c.text.empty());
    EXPECT_EQ(field_of(name), c.field);
    // For "Al\0junk" this compares a name built from seven bytes with one built from "Al", so
    // whatever followed the 0 byte must not count in the comparison.
    EXPECT_EQ(name, HofName(c.text)) << "names are equal when their characters are";
}

// Strings that contain 0 bytes are given with their length: without it the constructor would stop
// at the first 0 byte, and "Ann" would come out as 3 bytes instead of 12.
INSTANTIATE_TEST_SUITE_P(
    HofName, NameField,
    ::testing::Values(
        NameFieldCase{"Short", "Ann", "Ann", std::string("Ann\0\0\0\0\0\0\0\0\0", 12)},
        NameFieldCase{"Empty", "", "", std::string(12, '\0')},
        NameFieldCase{"ElevenCharacters", "ABCDEFGHIJK", "ABCDEFGHIJK",
                      std::string("ABCDEFGHIJK\0", 12)},
        NameFieldCase{"TwelveCharactersWithoutAZeroByte", "ABCDEFGHIJKL", "ABCDEFGHIJKL",
                      "ABCDEFGHIJKL"},
        NameFieldCase{"LongerIsCutAtTwelve", "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKL", "ABCDEFGHIJKL"},
        NameFieldCase{"BytesAfterAZeroByteAreNotKept", std::string("Al\0junk", 7), "Al",
                      std::string("Al\0\0\0\0\0\0\0\0\0\0", 12)},
        NameFieldCase{"ControlAndHighBytesAreCharacters", "\x0D\x0A\x1B\xC4", "\x0D\x0A\x1B\xC4",
                      std::string("\x0D\x0A\x1B\xC4\0\0\0\0\0\0\0\0", 12)}),
    [](const ::testing::TestParamInfo<NameFieldCase>& info) { return info.param.what; });

// The pairs cover a longer name against its own beginning, a full field against one whose last
// byte is 0, and letters that differ only in case.
TEST(HofName, NamesThatDifferInAnyCharacterDiffer) {
    EXPECT_NE(HofName("Ann"), HofName("Anna"));
    EXPECT_NE(HofName("ABCDEFGHIJKL"), HofName("ABCDEFGHIJK"));
    EXPECT_NE(HofName("ann"), HofName("Ann"));
}

// --- The table's operations ---

TEST(ResetScores, SetsEveryEntryToTheDefaultEntry) {
    Table table;
    for (int i = 0; i < HOF_PLACES; ++i) {
        // Every entry is moved away from the default first, so a reset that skipped an entry or
        // one of its three values would be caught below.
        set_entry(table, i, "Someone", 100 + i, 5);
    }
    hall_of_fame::reset_scores(table);
    for (int i = 0; i < HOF_PLACES; ++i) {
        expect_default_entry(table, i);
    }
    // default_table also uses reset_scores, on a fresh table, so equality here shows that the
    // result does not depend on what the table held before. The loop above is what pins the values
    // themselves.
    EXPECT_EQ(table, default_table());
}

TEST(HofPlace, DefaultTableTotalOneMovesToTheTop) {
    Table table = default_table();
    // One is the smallest total that beats a default score of 0, and since all ten places hold 0
    // it passes every one of them.
    EXPECT_EQ(outcome(hall_of_fame::hof_place(table, contender(1, 1, "Ann"))), "place 1");
    EXPECT_EQ(table.hof_name[0].text(), "Ann");
    EXPECT_EQ(table.hof_score[0], 1);
    EXPECT_EQ(table.hof_level[0], 1);
    // The defaults moved down by one look the same as before, so places 2 to 10 must still be
    // plain defaults.
    for (int i = 1; i < HOF_PLACES; ++i) {
        expect_default_entry(table, i);
    }
}

struct InsertCase {
    const char* what;
    // Needs ten values, because the test reads one for each place without checking the length.
    std::vector<int> scores;  // places 1 to 10
    // A run enters only with one player here; the case with two players has the highest possible
    // total and still gets no place.
    int players;
    int total;
    int expected;  // the index of the new entry, -1 for none
};

class Insertion : public ::testing::TestWithParam<InsertCase> {};

// Runs one insertion and compares the table with a copy taken before it. The new entry differs
// from the old ones in name and level as well as in place, so a value left behind by the move is
// seen.
TEST_P(Insertion, LandsBelowEqualScores) {
    const InsertCase& c = GetParam();
    Table table = default_table();
    for (int i = 0; i < HOF_PLACES; ++i) {
        // The names Old0 to Old9 tell entries apart even where their scores are equal, which is
        // what proves the order among ties.
        set_entry(table, i, "Old" + std::to_string(i), c.scores[std::size_t(i)], 1);
    }
    const Table before = table;
    const hall_of_fame::Contender run = contender(c.total, 4, "New", c.players);
    // Asked before hof_place, which changes the table: afterwards the run would be compared with
    // its own entry. Both functions must agree on whether the run gets in.
    EXPECT_EQ(hall_of_fame::hof_qualifies(table, run), c.expected >= 0);
    const hall_of_fame::Place place = hall_of_fame::hof_place(table, run);
    if (c.expected < 0) {
        EXPECT_EQ(outcome(place), "no entry");
        EXPECT_EQ(table, before) << "the table is left as it was";
        return;
    }
    // Stops the test on a mismatch, because the expected index is used below to address the table.
    ASSERT_EQ(place, c.expected);
    // The entries above keep their places, those below move down by one, the tenth drops out.
    const auto e = static_cast<int>(c.expected);
    EXPECT_EQ(table.hof_name[e].text(), "New");
    EXPECT_EQ(table.hof_score[e], c.total);
    EXPECT_EQ(table.hof_level[e], 4);
    for (int i = 0; i < e; ++i) {
        EXPECT_EQ(table.hof_name[i], before.hof_name[i]);
        EXPECT_EQ(table.hof_score[i], before.hof_score[i]);
    }
    // With the new entry at index 3, index 4 must hold what index 3 held, and index 9 what index 8
    // held; the old index 9 is found nowhere.
    for (int i = e + 1; i < HOF_PLACES; ++i) {
        EXPECT_EQ(table.hof_name[i], before.hof_name[i - 1]);
        EXPECT_EQ(table.hof_score[i], before.hof_score[i - 1]);
        EXPECT_EQ(table.hof_level[i], before.hof_level[i - 1]);
    }
}

// Two cases fix the way the place is found. In the unsorted table 30 passes the zeros and 20 but
// stops below 50, giving index 2; a search from the top would have stopped at once above the 5. In
// the signed case 0 beats -100, while an unsigned comparison would read -100 as 65436 and keep the
// run out.
INSTANTIATE_TEST_SUITE_P(
    HofPlace, Insertion,
    ::testing::Values(
        InsertCase{"TieGoesBelowBoth", {500, 400, 400, 300, 0, 0, 0, 0, 0, 0}, 1, 400, 3},
        InsertCase{"AboveAll", {500, 400, 400, 300, 0, 0, 0, 0, 0, 0}, 1, 501, 0},
        InsertCase{"EqualToTheTopGoesSecond", {500, 400, 400, 300, 0, 0, 0, 0, 0, 0}, 1, 500, 1},
        InsertCase{"JustAboveTheTenth", {90, 80, 70, 60, 50, 40, 30, 20, 10, 5}, 1, 6, 9},
        InsertCase{
            "EqualToTheTenthDoesNotEnter", {90, 80, 70, 60, 50, 40, 30, 20, 10, 5}, 1, 5, -1},
        InsertCase{"BelowTheTenth", {90, 80, 70, 60, 50, 40, 30, 20, 10, 5}, 1, 4, -1},
        InsertCase{"ZeroNeverEntersTheDefaults", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 0, -1},
        InsertCase{"NegativeScoresCompareSigned",
                   {-100, -100, -100, -100, -100, -100, -100, -100, -100, -100},
                   1,
                   0,
                   0},
        InsertCase{"NegativeTotalBelowZero", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, -3, -1},
        InsertCase{"TwoPlayersNeverEnter", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 2, 32767, -1},
        // Nothing else sorts the table: a file's own order stays, and only the new entry moves.
        InsertCase{"UnsortedTableKeepsItsOrder", {5, 50, 20, 0, 0, 0, 0, 0, 0, 0}, 1, 30, 2}),
    [](const ::testing::TestParamInfo<InsertCase>& info) { return info.param.what; });

// Twelve characters fill the field with no 0 byte left to end the name, so a copy that relied on
// an ending 0 byte would lose the last character or run on.
TEST(HofPlace, TakesTheRunsNameOfTwelveCharactersWhole) {
    Table table = default_table();
    EXPECT_EQ(outcome(hall_of_fame::hof_place(table, contender(9, 2, "ABCDEFGHIJKL"))), "place 1");
    EXPECT_EQ(table.hof_name[0].text(), "ABCDEFGHIJKL");
}

struct NameCase {
    const char* name;
    // True when the name still begins with the eight characters "Player 1", in exactly that case.
    bool asks;
};

class DefaultName : public ::testing::TestWithParam<NameCase> {};

// Only the beginning counts, so "Player 1234" is asked as well as "Player 1", while "Player" is
// too short and "player 1" differs in its first letter.
TEST_P(DefaultName, OnlyNamesBeginningWithPlayer1AreAsked) {
    EXPECT_EQ(hall_of_fame::asks_for_name(contender(10, 1, GetParam().name)), GetParam().asks);
}

// Turns a player name into a test name, in which gtest accepts only letters, digits and
// underscores. "Player 1 Ann" becomes "Named_Player_1_Ann", and the prefix keeps the empty name
// valid. Names that differ only in punctuation would collide.
std::string name_case_name(const ::testing::TestParamInfo<NameCase>& info) {
    std::string s = "Named_";
    for (const char* c = info.param.name; *c != '\0'; ++c) {
        // The cast matters for bytes from 0x80 up: std::isalnum is undefined for negative values
        // other than EOF.
        s += std::isalnum(static_cast<unsigned char>(*c)) != 0 ? *c : '_';
    }
    return s;
}

INSTANTIATE_TEST_SUITE_P(AsksForName, DefaultName,
                         ::testing::Values(NameCase{"Player 1", true},
                                           NameCase{"Player 1 Ann", true},
                                           NameCase{"Player 1234", true},
                                           NameCase{"Player 2", false}, NameCase{"Player", false},
                                           NameCase{"player 1", false}, NameCase{"Ann", false},
                                           NameCase{"", false}),
                         name_case_name);

TEST(HofSwap, ExchangesNameScoreAndLevelTogether) {
    Table table = default_table();
    set_entry(table, 3, "Upper", 30, 3);
    set_entry(table, 4, "Lower", 40, 4);
    const Table before = table;
    // The index names the lower entry of the pair, so 4 exchanges the entries at 4 and 3. An index
    // of 0 would have no partner above it.
    hall_of_fame::hof_swap(table, 4);
    EXPECT_EQ(table.hof_name[3].text(), "Lower");
    EXPECT_EQ(table.hof_score[3], 40);
    EXPECT_EQ(table.hof_level[3], 4);
    EXPECT_EQ(table.hof_name[4].text(), "Upper");
    EXPECT_EQ(table.hof_score[4], 30);
    EXPECT_EQ(table.hof_level[4], 3);
    hall_of_fame::hof_swap(table, 4);
    EXPECT_EQ(table, before) << "a second swap undoes the first, and nothing else moved";
}

// --- The stored byte form ---

TEST(StoredForm, DefaultTableIsTenRecordsOfElevenLinesAndZeros) {
    const std::string stored = hall_of_fame::encode_scores(default_table());
    // Ten records of 28 bytes. A default record contains no 0x0A, so the stored form is no longer
    // than the data, and the fixed offsets used below hold.
    ASSERT_EQ(stored.size(), 280u);
    for (int i = 0; i < HOF_PLACES; ++i) {
        // Within a record the name takes bytes 0 to 11, the score 12 and 13, the level 24 and 25.
        const std::string r = stored.substr(static_cast<std::size_t>(i) * 28, 28);
        EXPECT_EQ(r.substr(0, 11), DEFAULT_NAME);
        EXPECT_EQ(r[11], '\0') << "the name's 0 byte";
        EXPECT_EQ(r.substr(12, 2), std::string(2, '\0'));
        EXPECT_EQ(r.substr(24, 2), std::string(2, '\0'));
    }
    EXPECT_EQ(hall_of_fame::decode_scores(stored), default_table());
}

TEST(StoredForm, ScoreOfTenIsStoredWithCarriageReturnAndShiftsTheRestByOne) {
    Table table = default_table();
    set_entry(table, 0, "Ten", 10, 2);
    set_entry(table, 1, "Thirteen", 13, 3);
    set_entry(table, 2, "TwentySix", 26, 4);
    const std::string stored = hall_of_fame::encode_scores(table);

    ASSERT_EQ(stored.size(), 281u) << "one byte more for the one 0x0A";
    // The score 10 is the bytes 0A 00 in the record and becomes 0D 0A 00 in the file. The length 3
    // is needed to keep the final 0 byte in the expected string.
    EXPECT_EQ(stored.substr(12, 3), std::string("\x0D\x0A\x00", 3));
    // Everything after the score moves on by one.
    EXPECT_EQ(stored.substr(25, 2), std::string("\x02\x00", 2)) << "level of the first record";
    // The second record begins at 29 instead of 28, and the third at 57 instead of 56, because of
    // the single byte added in the first.
    EXPECT_EQ(stored.substr(29, 8), "Thirteen");
    EXPECT_EQ(stored.substr(29 + 12, 2), std::string("\x0D\x00", 2)) << "13 stays plain";
    EXPECT_EQ(stored.substr(57 + 12, 2), std::string("\x1A\x00", 2)) << "26 stays plain";
    // The same file built by the helpers, which add the 0x0D on their own, so the encoder is not
    // checked only against its own decoder.
    EXPECT_EQ(stored, scores_file({record("Ten", 10, 2), record("Thirteen", 13, 3),
                                   record("TwentySix", 26, 4)}));

    const Table back = hall_of_fame::decode_scores(stored);
    EXPECT_EQ(back.hof_name[0].text(), "Ten");
    EXPECT_EQ(back.hof_score[0], 10);
    EXPECT_EQ(back.hof_level[0], 2);
    EXPECT_EQ(back.hof_name[1].text(), "Thirteen");
    EXPECT_EQ(back.hof_score[1], 13);
    EXPECT_EQ(back.hof_level[1], 3);
    EXPECT_EQ(back.hof_name[2].text(), "TwentySix");
    EXPECT_EQ(back.hof_score[2], 26);
    EXPECT_EQ(back.hof_level[2], 4);
    for (int i = 3; i < HOF_PLACES; ++i) {
        expect_default_entry(back, i);
    }
}

TEST(StoredForm, RoundTripKeepsEveryValueThatLooksLikeALineEnd) {
    // Values whose bytes hold 0x0A, 0x0D or 0x1A, in every order, and the extremes.
    const int scores[HOF_PLACES] = {10, 13, 26, 0x0A0D, 0x0D0A, 0x0A0A, -1, -32768, 32767, 0};
    // The mixed values are the hard ones. 0x0A0D lies in the record as 0D 0A, is stored as 0D 0D
    // 0A, and must come back as 0D 0A: only the 0x0D directly before the 0x0A is dropped.
    const int levels[HOF_PLACES] = {0x0A0A, 10, 13, 26, 0x0D0D, 1, 0x0D0A, 0, -1, 0x0A00};
    Table table = default_table();
    for (int i = 0; i < HOF_PLACES; ++i) {
        // Every second name has twelve characters, so no 0 byte separates it from the score; at
        // index 1 the score's 0x0D follows the last letter directly.
        set_entry(table, i, i % 2 == 0 ? "Name" : "Twelve_chars", scores[i], levels[i]);
    }
    // Replaces the tenth entry, so that the name field too holds a 0x0D 0x0A pair and a lone 0x0D
    // as data.
    set_entry(table, 9, "\x0D\x0A\x0D", 0, 0x0A00);

    const Table back = hall_of_fame::decode_scores(hall_of_fame::encode_scores(table));
    EXPECT_EQ(back, table);
    EXPECT_EQ(back.hof_name[9].text(), "\x0D\x0A\x0D");
}

TEST(StoredForm, LoneCarriageReturnsAndEndMarksAreRecordData) {
    // 0x0D before something other than 0x0A, a 0x0D at the very end, and 0x1A are all data.
    std::string data = record(
                           "A\x0D"
                           "B",
                           0x0D0D, 0x1A1A) +
                       record("C", 0x1A, 0x0D);
    // The third record is cut to its name field plus one byte, 13 bytes in all. The data goes to
    // the decoder as it is, which is possible because it contains no 0x0A.
    data += record("D", 0, 0).substr(0, 12) + "\x0D";
    const Table table = hall_of_fame::decode_scores(data);
    // The literal is split because B is a hexadecimal digit and would otherwise be read as part of
    // the escape before it.
    EXPECT_EQ(table.hof_name[0].text(),
              "A\x0D"
              "B");
    EXPECT_EQ(table.hof_score[0], 0x0D0D);
    // 0x1A closes a text file under DOS, so a reader that honoured it would stop here and leave
    // the later records at their defaults.
    EXPECT_EQ(table.hof_level[0], 0x1A1A);
    EXPECT_EQ(table.hof_score[1], 0x1A);
    EXPECT_EQ(table.hof_level[1], 0x0D);
    EXPECT_EQ(table.hof_name[2].text(), "D");
    EXPECT_EQ(table.hof_score[2], 0x0D) << "a 0x0D that ends the file is the score's low byte";
    expect_default_entry(table, 3);
}

TEST(StoredForm, TwelveCharacterNameWithoutZeroByteIsKeptWholeAndWrittenBackAlike) {
    const std::string stored = scores_file({record("ABCDEFGHIJKL", 7, 1)});
    const Table table = hall_of_fame::decode_scores(stored);
    EXPECT_EQ(table.hof_name[0].text(), "ABCDEFGHIJKL");
    EXPECT_EQ(table.hof_score[0], 7) << "the score right after the name field";
    const std::string again = hall_of_fame::encode_scores(table);
    // The score's low byte 7 stands at offset 12, straight after the L, so no 0 byte was squeezed
    // in between.
    EXPECT_EQ(again.substr(0, 14), std::string("ABCDEFGHIJKL\x07\x00", 14));
    EXPECT_EQ(again, stored);
}

TEST(StoredForm, BytesAfterTheNamesZeroByteAreNotPartOfTheName) {
    // The length 7 carries the 0 byte and the four characters behind it into the record; a plain
    // literal would end at "Al".
    const Table table =
        hall_of_fame::decode_scores(scores_file({record(std::string("Al\0junk", 7), 5, 1)}));
    EXPECT_EQ(table.hof_name[0].text(), "Al");
    // Written back, the bytes of no meaning are 0.
    EXPECT_EQ(hall_of_fame::encode_scores(table).substr(0, HOF_NAME_FIELD),
              std::string("Al\0\0\0\0\0\0\0\0\0\0", 12));
}

TEST(StoredForm, BytesOfNoMeaningAreIgnoredOnReadingAndWrittenAsZero) {
    std::string r = record("Ann", 0x0102, 0x0304);
    // Bytes 14 to 23 lie between score and level, and 26 and 27 after the level. They are filled
    // with non-zero values so that reading from a wrong offset would change the numbers.
    for (std::size_t k = 14; k < 24; ++k) {
        r[k] = '\x55';
    }
    r[26] = '\x66';
    r[27] = '\x77';
    const Table table = hall_of_fame::decode_scores(scores_file({r}));
    EXPECT_EQ(table.hof_score[0], 0x0102);
    EXPECT_EQ(table.hof_level[0], 0x0304);
    // A table has no room for those bytes, so a file read and written again loses them and matches
    // a record made with zeros.
    EXPECT_EQ(hall_of_fame::encode_scores(table), scores_file({record("Ann", 0x0102, 0x0304)}));
}

TEST(StoredForm, HundredByteFileGivesThreeWholeRecordsAndANameAndScore) {
    std::string data = record("First", 300, 3) + record("Second", 200, 2) +
                       record("Third", 100, 1) + record("Fourth", 0x0102, 9);
    // 100 is 3 * 28 + 16: three whole records, then the fourth's name, its score and two bytes of
    // filler. Its level would begin at byte 24.
    data.resize(100);
    // Guards the arithmetic: with a 0x0A in the data, the stored form would be longer and the cut
    // would fall elsewhere.
    ASSERT_EQ(data.find('\x0A'), std::string::npos);

    const Table table = hall_of_fame::decode_scores(data);
    EXPECT_EQ(table.hof_name[0].text(), "First");
    EXPECT_EQ(table.hof_score[0], 300);
    EXPECT_EQ(table.hof_level[0], 3);
    EXPECT_EQ(table.hof_name[1].text(), "Second");
    EXPECT_EQ(table.hof_score[1], 200);
    EXPECT_EQ(table.hof_name[2].text(), "Third");
    EXPECT_EQ(table.hof_level[2], 1);
    EXPECT_EQ(table.hof_name[3].text(), "Fourth");
    EXPECT_EQ(table.hof_score[3], 0x0102);
    EXPECT_EQ(table.hof_level[3], 0) << "the level lies beyond the end of the file";
    for (int i = 4; i < HOF_PLACES; ++i) {
        expect_default_entry(table, i);
    }
}

TEST(StoredForm, EmptyFormGivesTheDefaultTable) {
    // With no bytes to read, every entry stays at its default; a missing record is not an error.
    EXPECT_EQ(hall_of_fame::decode_scores(""), default_table());
}

struct ShortRecordCase {
    const char* what;
    std::size_t length;  // bytes of the first record that the file holds
    std::string name;
    int score;
    int level;
};

class ShortRecord : public ::testing::TestWithParam<ShortRecordCase> {};

// The bytes present act as if laid over a default record, so a cut leaves default bytes behind it,
// even in the middle of a name or a number.
TEST_P(ShortRecord, KeepsTheRestOfTheDefaultRecord) {
    const ShortRecordCase& c = GetParam();
    // The four bytes of score and level all differ, so a result shows which of them were read: 04
    // 03 and 06 05 in file order.
    const std::string full = record("Mallory", 0x0304, 0x0506);
    const Table table = hall_of_fame::decode_scores(full.substr(0, c.length));
    EXPECT_EQ(table.hof_name[0].text(), c.name);
    EXPECT_EQ(table.hof_score[0], c.score);
    EXPECT_EQ(table.hof_level[0], c.level);
    for (int i = 1; i < HOF_PLACES; ++i) {
        expect_default_entry(table, i);
    }
}

// Cut at 4, "Mall" is followed by the default name's bytes 4 to 10, seven of 0xC4. Cut at 9, the
// name's own 0 byte has been read, so the default bytes behind it no longer show. Cut at 13 or 25,
// only the low byte of a number is new and the high byte stays 0.
INSTANTIATE_TEST_SUITE_P(
    StoredForm, ShortRecord,
    ::testing::Values(ShortRecordCase{"inside the name", 4, "Mall" + std::string(7, '\xC4'), 0, 0},
                      ShortRecordCase{"after the name's 0 byte", 9, "Mallory", 0, 0},
                      ShortRecordCase{"after the name field", 12, "Mallory", 0, 0},
                      ShortRecordCase{"inside the score", 13, "Mallory", 0x04, 0},
                      ShortRecordCase{"after the score", 14, "Mallory", 0x0304, 0},
                      ShortRecordCase{"inside the filler", 20, "Mallory", 0x0304, 0},
                      ShortRecordCase{"inside the level", 25, "Mallory", 0x0304, 0x06},
                      ShortRecordCase{"inside the last filler", 27, "Mallory", 0x0304, 0x0506}),
    [](const ::testing::TestParamInfo<ShortRecordCase>& info) {
        // Built from the length, since the descriptions contain spaces and apostrophes that gtest
        // does not accept in a test name. The lengths must therefore differ from case to case.
        return "Cut" + std::to_string(info.param.length);
    });

TEST(StoredForm, ShortRecordLaterInTheFileKeepsTheEntriesBefore) {
    std::string data = record("One", 50, 5) + record("Two", 40, 4);
    // Thirteen bytes end after the score's low byte, so 0x1234 is read as 0x34.
    data += record("Three", 0x1234, 3).substr(0, 13);
    const Table table = hall_of_fame::decode_scores(data);
    EXPECT_EQ(table.hof_name[0].text(), "One");
    EXPECT_EQ(table.hof_name[1].text(), "Two");
    EXPECT_EQ(table.hof_score[1], 40);
    EXPECT_EQ(table.hof_name[2].text(), "Three");
    EXPECT_EQ(table.hof_score[2], 0x34);
    expect_default_entry(table, 3);
}

// A 0x0D 0x0A pair is one byte of data: a record cut right after the pair ends with its 0x0A, and
// one cut between the two bytes ends with a 0x0D.
TEST(StoredForm, ACutBetweenCarriageReturnAndLineFeedLeavesTheCarriageReturnAsData) {
    const std::string stored = stored_form(record("Ten", 10, 1));
    // Makes sure that the pair stands at 12 and 13, where the two cuts below depend on it.
    ASSERT_EQ(stored.substr(12, 2), "\x0D\x0A");
    // The score's high byte is missing in both cuts and stays 0, so the results are 10 with the
    // whole pair and 13 with the 0x0D alone.
    EXPECT_EQ(hall_of_fame::decode_scores(stored.substr(0, 14)).hof_score[0], 0x0A);
    EXPECT_EQ(hall_of_fame::decode_scores(stored.substr(0, 13)).hof_score[0], 0x0D);
}

TEST(StoredForm, DataAfterTheTenthRecordIsIgnored) {
    std::vector<std::string> records;
    for (int i = 0; i < HOF_PLACES; ++i) {
        // Named: g++ 12 at -O3 warns falsely (-Wrestrict) on "literal" + temporary.
        const std::string number = std::to_string(i);
        // Scores run from 100 down to 91 and levels from 0 to 9, so no byte is 0x0A and the stored
        // length stays 280.
        records.push_back(record("P" + number, 100 - i, i));
    }
    const std::string stored = scores_file(records);
    const Table plain = hall_of_fame::decode_scores(stored);
    // Appends a complete eleventh record, with a score above all the others, and four stray bytes.
    // If it were read or sorted in, the tables would differ.
    const Table extended =
        hall_of_fame::decode_scores(stored + record("Eleventh", 999, 9) + "tail");
    EXPECT_EQ(extended, plain);
    EXPECT_EQ(extended.hof_name[9].text(), "P9");
}

TEST(StoredForm, TheLongestFormIsEveryByteALineFeed) {
    // Each of the 280 data bytes gets a 0x0D before it, giving 560, which STORED_MAX must equal
    // for a buffer or read limit of that size to hold any table.
    const std::string longest =
        stored_form(std::string(static_cast<std::size_t>(HOF_PLACES) * 28, '\x0A'));
    ASSERT_EQ(longest.size(), hall_of_fame::STORED_MAX);
    const Table table = hall_of_fame::decode_scores(longest);
    for (int i = 0; i < HOF_PLACES; ++i) {
        // With no 0 byte in the field the name takes all twelve bytes, and each pair must shrink
        // to one byte again or the later entries would drift.
        EXPECT_EQ(table.hof_name[i].text(), std::string(12, '\x0A')) << "entry " << i;
        EXPECT_EQ(table.hof_score[i], 0x0A0A) << "entry " << i;
        EXPECT_EQ(table.hof_level[i], 0x0A0A) << "entry " << i;
    }
}

}  // namespace

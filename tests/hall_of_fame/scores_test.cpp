#include "hall_of_fame/scores.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes.h"
#include "hof_support.h"

namespace {

using hall_of_fame::HOF_PLACES;
using hall_of_fame::LoadResult;
using hall_of_fame::SCORES_FILE;
using hall_of_fame::Table;
using testing_support::DEFAULT_NAME;
using testing_support::default_record;
using testing_support::EndOfRun;
using testing_support::record;
using testing_support::Rig;
using testing_support::scores_file;
using testing_support::stored_form;

Table defaults() {
    Table table;
    hall_of_fame::reset_scores(table);
    return table;
}

void expect_default_entry(const Table& table, int i) {
    EXPECT_EQ(std::string(table.hof_name[i]), DEFAULT_NAME) << "entry " << i;
    EXPECT_EQ(table.hof_score[i], 0) << "entry " << i;
    EXPECT_EQ(table.hof_level[i], 0) << "entry " << i;
}

void set_entry(Table& table, int i, const char* name, int score, int level) {
    std::snprintf(table.hof_name[i], sizeof table.hof_name[i], "%s", name);
    table.hof_score[i] = static_cast<std::int16_t>(score);
    table.hof_level[i] = static_cast<std::int16_t>(level);
}

Table decoded(const std::string& stored) {
    Table table = defaults();
    hall_of_fame::decode_scores(stored, table);
    return table;
}

// --- The stored byte form ---

TEST(ScoresFile, DefaultTableIsTenRecordsOfElevenLinesAndZeros) {
    const std::string stored = hall_of_fame::encode_scores(defaults());
    ASSERT_EQ(stored.size(), 280u);
    for (int i = 0; i < HOF_PLACES; ++i) {
        const std::string r = stored.substr(static_cast<std::size_t>(i) * 28, 28);
        EXPECT_EQ(r.substr(0, 11), DEFAULT_NAME);
        EXPECT_EQ(r[11], '\0') << "the name's 0 byte";
        EXPECT_EQ(r.substr(12, 2), std::string(2, '\0'));
        EXPECT_EQ(r.substr(24, 2), std::string(2, '\0'));
    }
}

TEST(ScoresFile, ScoreOfTenIsStoredWithCarriageReturnAndShiftsTheRestByOne) {
    Table table = defaults();
    set_entry(table, 0, "Ten", 10, 2);
    set_entry(table, 1, "Thirteen", 13, 3);
    set_entry(table, 2, "TwentySix", 26, 4);
    const std::string stored = hall_of_fame::encode_scores(table);

    ASSERT_EQ(stored.size(), 281u) << "one byte more for the one 0x0A";
    EXPECT_EQ(stored.substr(12, 3), std::string("\x0D\x0A\x00", 3));
    // Everything after the score moves on by one.
    EXPECT_EQ(stored.substr(25, 2), std::string("\x02\x00", 2)) << "level of the first record";
    EXPECT_EQ(stored.substr(29, 8), "Thirteen");
    EXPECT_EQ(stored.substr(29 + 12, 2), std::string("\x0D\x00", 2)) << "13 stays plain";
    EXPECT_EQ(stored.substr(57 + 12, 2), std::string("\x1A\x00", 2)) << "26 stays plain";
    EXPECT_EQ(stored, stored_form(record("Ten", 10, 2) + record("Thirteen", 13, 3) +
                                  record("TwentySix", 26, 4) + default_record() + default_record() +
                                  default_record() + default_record() + default_record() +
                                  default_record() + default_record()));

    const Table back = decoded(stored);
    EXPECT_EQ(back.hof_score[0], 10);
    EXPECT_EQ(back.hof_level[0], 2);
    EXPECT_STREQ(back.hof_name[1], "Thirteen");
    EXPECT_EQ(back.hof_score[1], 13);
    EXPECT_EQ(back.hof_level[1], 3);
    EXPECT_STREQ(back.hof_name[2], "TwentySix");
    EXPECT_EQ(back.hof_score[2], 26);
    EXPECT_EQ(back.hof_level[2], 4);
    for (int i = 3; i < HOF_PLACES; ++i) {
        expect_default_entry(back, i);
    }
}

TEST(ScoresFile, RoundTripKeepsEveryValueThatLooksLikeALineEnd) {
    // Values whose bytes hold 0x0A, 0x0D or 0x1A, in every order, and the extremes.
    const int scores[HOF_PLACES] = {10, 13, 26, 0x0A0D, 0x0D0A, 0x0A0A, -1, -32768, 32767, 0};
    const int levels[HOF_PLACES] = {0x0A0A, 10, 13, 26, 0x0D0D, 1, 0x0D0A, 0, -1, 0x0A00};
    Table table = defaults();
    for (int i = 0; i < HOF_PLACES; ++i) {
        set_entry(table, i, i % 2 == 0 ? "Name" : "Twelve_chars", scores[i], levels[i]);
    }
    set_entry(table, 9, "\x0D\x0A\x0D", 0, 0x0A00);

    const Table back = decoded(hall_of_fame::encode_scores(table));
    for (int i = 0; i < HOF_PLACES; ++i) {
        EXPECT_STREQ(back.hof_name[i], table.hof_name[i]) << "entry " << i;
        EXPECT_EQ(back.hof_score[i], table.hof_score[i]) << "entry " << i;
        EXPECT_EQ(back.hof_level[i], table.hof_level[i]) << "entry " << i;
    }
}

TEST(ScoresFile, LoneCarriageReturnsAndEndMarksAreRecordData) {
    // 0x0D before something other than 0x0A, a 0x0D at the very end, and 0x1A are all data.
    std::string data = record(
                           "A\x0D"
                           "B",
                           0x0D0D, 0x1A1A) +
                       record("C", 0x1A, 0x0D);
    data += record("D", 0, 0).substr(0, 12) + "\x0D";
    const Table table = decoded(data);
    EXPECT_STREQ(table.hof_name[0],
                 "A\x0D"
                 "B");
    EXPECT_EQ(table.hof_score[0], 0x0D0D);
    EXPECT_EQ(table.hof_level[0], 0x1A1A);
    EXPECT_EQ(table.hof_score[1], 0x1A);
    EXPECT_EQ(table.hof_level[1], 0x0D);
    EXPECT_STREQ(table.hof_name[2], "D");
    EXPECT_EQ(table.hof_score[2], 0x0D) << "a 0x0D that ends the file is the score's low byte";
    expect_default_entry(table, 3);
}

TEST(ScoresFile, TwelveCharacterNameWithoutZeroByteIsKeptWholeAndWrittenBackAlike) {
    const std::string stored = scores_file({record("ABCDEFGHIJKL", 7, 1)});
    const Table table = decoded(stored);
    EXPECT_STREQ(table.hof_name[0], "ABCDEFGHIJKL");
    EXPECT_EQ(table.hof_score[0], 7) << "the score right after the name field";
    const std::string again = hall_of_fame::encode_scores(table);
    EXPECT_EQ(again.substr(0, 14), std::string("ABCDEFGHIJKL\x07\x00", 14));
}

TEST(ScoresFile, BytesAfterTheNamesZeroByteAreNotPartOfTheName) {
    const Table table = decoded(scores_file({record(std::string("Al\0junk", 7), 5, 1)}));
    EXPECT_STREQ(table.hof_name[0], "Al");
}

TEST(ScoresFile, HundredByteFileGivesThreeWholeRecordsAndANameAndScore) {
    std::string data = record("First", 300, 3) + record("Second", 200, 2) +
                       record("Third", 100, 1) + record("Fourth", 0x0102, 9);
    data.resize(100);
    ASSERT_EQ(data.find('\x0A'), std::string::npos);

    const Table table = decoded(data);
    EXPECT_STREQ(table.hof_name[0], "First");
    EXPECT_EQ(table.hof_score[0], 300);
    EXPECT_EQ(table.hof_level[0], 3);
    EXPECT_STREQ(table.hof_name[2], "Third");
    EXPECT_EQ(table.hof_level[2], 1);
    EXPECT_STREQ(table.hof_name[3], "Fourth");
    EXPECT_EQ(table.hof_score[3], 0x0102);
    EXPECT_EQ(table.hof_level[3], 0) << "the level lies beyond the end of the file";
    for (int i = 4; i < HOF_PLACES; ++i) {
        expect_default_entry(table, i);
    }
}

struct ShortRecordCase {
    const char* what;
    std::size_t length;  // bytes of the first record that the file holds
    std::string name;
    int score;
    int level;
};

class ShortRecord : public ::testing::TestWithParam<ShortRecordCase> {};

TEST_P(ShortRecord, KeepsTheRestOfTheDefaultRecord) {
    const ShortRecordCase& c = GetParam();
    const std::string full = record("Mallory", 0x0304, 0x0506);
    const Table table = decoded(full.substr(0, c.length));
    EXPECT_EQ(std::string(table.hof_name[0]), c.name);
    EXPECT_EQ(table.hof_score[0], c.score);
    EXPECT_EQ(table.hof_level[0], c.level);
    for (int i = 1; i < HOF_PLACES; ++i) {
        expect_default_entry(table, i);
    }
}

INSTANTIATE_TEST_SUITE_P(
    ScoresFile, ShortRecord,
    ::testing::Values(ShortRecordCase{"inside the name", 4, "Mall" + std::string(7, '\xC4'), 0, 0},
                      ShortRecordCase{"after the name's 0 byte", 9, "Mallory", 0, 0},
                      ShortRecordCase{"after the name field", 12, "Mallory", 0, 0},
                      ShortRecordCase{"inside the score", 13, "Mallory", 0x04, 0},
                      ShortRecordCase{"after the score", 14, "Mallory", 0x0304, 0},
                      ShortRecordCase{"inside the filler", 20, "Mallory", 0x0304, 0},
                      ShortRecordCase{"inside the level", 25, "Mallory", 0x0304, 0x06},
                      ShortRecordCase{"inside the last filler", 27, "Mallory", 0x0304, 0x0506}),
    [](const ::testing::TestParamInfo<ShortRecordCase>& info) {
        return "Cut" + std::to_string(info.param.length);
    });

TEST(ScoresFile, ShortRecordLaterInTheFileKeepsTheEntriesBefore) {
    std::string data = record("One", 50, 5) + record("Two", 40, 4);
    data += record("Three", 0x1234, 3).substr(0, 13);
    const Table table = decoded(data);
    EXPECT_STREQ(table.hof_name[1], "Two");
    EXPECT_EQ(table.hof_score[1], 40);
    EXPECT_STREQ(table.hof_name[2], "Three");
    EXPECT_EQ(table.hof_score[2], 0x34);
    expect_default_entry(table, 3);
}

TEST(ScoresFile, DataAfterTheTenthRecordIsIgnored) {
    std::vector<std::string> records;
    for (int i = 0; i < HOF_PLACES; ++i) {
        // Named: g++ 12 at -O3 warns falsely (-Wrestrict) on "literal" + temporary.
        const std::string number = std::to_string(i);
        records.push_back(record("P" + number, 100 - i, i));
    }
    const std::string stored = scores_file(records);
    const Table plain = decoded(stored);
    const Table extended = decoded(stored + record("Eleventh", 999, 9) + "tail");
    for (int i = 0; i < HOF_PLACES; ++i) {
        EXPECT_STREQ(extended.hof_name[i], plain.hof_name[i]);
        EXPECT_EQ(extended.hof_score[i], plain.hof_score[i]);
        EXPECT_EQ(extended.hof_level[i], plain.hof_level[i]);
    }
    EXPECT_STREQ(extended.hof_name[9], "P9");
}

// --- Loading and saving through the files ---

TEST(LoadScores, EmptyFileLeavesTheDefaultsWithoutAMessage) {
    Rig rig;
    rig.files.files[SCORES_FILE] = "";
    Table table = defaults();
    EXPECT_EQ(hall_of_fame::load_scores(rig.term, rig.files, table), LoadResult::loaded);
    for (int i = 0; i < HOF_PLACES; ++i) {
        expect_default_entry(table, i);
    }
    EXPECT_EQ(rig.written(), "");
}

// Every byte of record data a line feed: the longest stored form there is, 560 bytes. It is read
// whole, and nothing beyond it is ever asked for, however large the file.
TEST(LoadScores, ReadsTheLongestStoredFormWholeAndNothingAfterIt) {
    Rig rig;
    const std::string longest =
        stored_form(std::string(static_cast<std::size_t>(HOF_PLACES) * 28, '\x0A'));
    ASSERT_EQ(longest.size(), 560u);
    rig.files.files[SCORES_FILE] = longest + std::string(100000, 'x');
    Table table = defaults();
    EXPECT_EQ(hall_of_fame::load_scores(rig.term, rig.files, table), LoadResult::loaded);
    for (int i = 0; i < HOF_PLACES; ++i) {
        EXPECT_EQ(std::string(table.hof_name[i]), std::string(12, '\x0A')) << "entry " << i;
        EXPECT_EQ(table.hof_score[i], 0x0A0A) << "entry " << i;
        EXPECT_EQ(table.hof_level[i], 0x0A0A) << "entry " << i;
    }
    ASSERT_EQ(rig.files.read_limits.size(), 1u);
    EXPECT_LE(rig.files.read_limits[0], 560u);
}

TEST(LoadScores, FileInNonDescendingOrderKeepsItsOrder) {
    Rig rig;
    rig.files.files[SCORES_FILE] =
        scores_file({record("Low", 5, 1), record("High", 50, 5), record("Mid", 20, 2)});
    Table table = defaults();
    hall_of_fame::load_scores(rig.term, rig.files, table);
    EXPECT_EQ(table.hof_score[0], 5);
    EXPECT_EQ(table.hof_score[1], 50);
    EXPECT_EQ(table.hof_score[2], 20);

    // Only the new entry moves.
    EndOfRun run(30, 3, "New");
    hall_of_fame::Contender c = run.contender();
    EXPECT_EQ(hall_of_fame::hof_insert(rig.term, table, c), 2);
    EXPECT_EQ(table.hof_score[0], 5);
    EXPECT_EQ(table.hof_score[1], 50);
    EXPECT_STREQ(table.hof_name[2], "New");
    EXPECT_EQ(table.hof_score[3], 20);
}

TEST(LoadScores, MissingFileShowsInitializingInYellowAndKeepsTheDefaults) {
    Rig rig;
    Table table = defaults();
    EXPECT_EQ(hall_of_fame::load_scores(rig.term, rig.files, table), LoadResult::missing);
    EXPECT_EQ(rig.screen().text(23, 24, 34), "     Initializing SCORES.DAT      ");
    EXPECT_EQ(rig.screen().colour(28, 24), 14);
    expect_default_entry(table, 0);
}

TEST(SaveScores, WritesTheStoredFormAndBlanksTheMessageWords) {
    Rig rig;
    Table table = defaults();
    set_entry(table, 0, "Ten", 10, 1);
    hall_of_fame::load_scores(rig.term, rig.files, table);  // the Initializing message
    EXPECT_TRUE(hall_of_fame::save_scores(rig.term, rig.files, table));
    EXPECT_EQ(rig.files.files[SCORES_FILE], hall_of_fame::encode_scores(table));
    EXPECT_TRUE(rig.screen().blank(28, 24, 26));
    EXPECT_EQ(rig.screen().colour(28, 24), 0);
    EXPECT_EQ(rig.screen().text(23, 24, 5), "     ");
    EXPECT_EQ(rig.screen().text(54, 24, 3), "   ") << "nothing of the message beyond";
}

TEST(SaveScores, CannotCreateShowsBlinkingLightRedAndKeepsTheOldFileWhole) {
    Rig rig;
    const std::string old = scores_file({record("Old", 77, 7)});
    rig.files.files[SCORES_FILE] = old;
    rig.files.fail_replace = true;
    Table table = defaults();
    EXPECT_FALSE(hall_of_fame::save_scores(rig.term, rig.files, table));
    EXPECT_EQ(rig.files.files[SCORES_FILE], old);
    EXPECT_EQ(rig.screen().text(23, 24, 36), "     Cannot create SCORES.DAT       ");
    EXPECT_EQ(rig.screen().colour(28, 24), 28);
}

// --- Entering a total ---

TEST(HofInsert, DefaultTableTotalOneMovesToTheTop) {
    Rig rig;
    Table table = defaults();
    EndOfRun run(1, 1, "Ann");
    hall_of_fame::Contender c = run.contender();
    EXPECT_EQ(hall_of_fame::hof_insert(rig.term, table, c), 0);
    EXPECT_STREQ(table.hof_name[0], "Ann");
    EXPECT_EQ(table.hof_score[0], 1);
    EXPECT_EQ(table.hof_level[0], 1);
    for (int i = 1; i < HOF_PLACES; ++i) {
        expect_default_entry(table, i);
    }
}

struct InsertCase {
    const char* what;
    std::vector<int> scores;  // places 1 to 10
    int players;
    int total;
    int expected;
};

class Insertion : public ::testing::TestWithParam<InsertCase> {};

TEST_P(Insertion, LandsBelowEqualScores) {
    const InsertCase& c = GetParam();
    Rig rig;
    Table table = defaults();
    for (int i = 0; i < HOF_PLACES; ++i) {
        set_entry(table, i, ("Old" + std::to_string(i)).c_str(), c.scores[std::size_t(i)], 1);
    }
    const Table before = table;
    EndOfRun run(c.total, 4, "New");
    run.players = static_cast<std::int16_t>(c.players);
    hall_of_fame::Contender contender = run.contender();
    EXPECT_EQ(hall_of_fame::hof_insert(rig.term, table, contender), c.expected);
    if (c.expected < 0) {
        for (int i = 0; i < HOF_PLACES; ++i) {
            EXPECT_STREQ(table.hof_name[i], before.hof_name[i]);
            EXPECT_EQ(table.hof_score[i], before.hof_score[i]);
        }
        return;
    }
    // The entries above keep their places, those below move down by one, the tenth drops out.
    const auto e = static_cast<std::size_t>(c.expected);
    EXPECT_STREQ(table.hof_name[e], "New");
    EXPECT_EQ(table.hof_score[e], c.total);
    EXPECT_EQ(table.hof_level[e], 4);
    for (std::size_t i = 0; i < e; ++i) {
        EXPECT_STREQ(table.hof_name[i], before.hof_name[i]);
    }
    for (std::size_t i = e + 1; i < HOF_PLACES; ++i) {
        EXPECT_STREQ(table.hof_name[i], before.hof_name[i - 1]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    HofInsert, Insertion,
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
        InsertCase{"TwoPlayersNeverEnter", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 2, 32767, -1}),
    [](const ::testing::TestParamInfo<InsertCase>& info) { return info.param.what; });

TEST(HofInsert, ATotalThatDoesNotQualifyIsNeverAskedForAName) {
    for (const int players : {1, 2}) {
        Rig rig;
        Table table = defaults();
        EndOfRun run(players == 1 ? 0 : 500, 1, "Player 1");
        run.players = static_cast<std::int16_t>(players);
        hall_of_fame::Contender c = run.contender();
        EXPECT_EQ(hall_of_fame::hof_insert(rig.term, table, c), -1);
        EXPECT_EQ(rig.written(), "") << players << " player(s)";
        EXPECT_EQ(rig.console.reads, 0);
    }
}

struct NameCase {
    const char* name;
    bool asks;
};

class DefaultName : public ::testing::TestWithParam<NameCase> {};

TEST_P(DefaultName, OnlyNamesBeginningWithPlayer1AreAsked) {
    Rig rig;
    rig.console.type("Zed\r");
    Table table = defaults();
    EndOfRun run(10, 1, GetParam().name);
    hall_of_fame::Contender c = run.contender();
    EXPECT_EQ(hall_of_fame::hof_insert(rig.term, table, c), 0);
    EXPECT_STREQ(table.hof_name[0], GetParam().asks ? "Zed" : GetParam().name);
    EXPECT_EQ(rig.console.reads > 0, GetParam().asks);
}

INSTANTIATE_TEST_SUITE_P(HofInsert, DefaultName,
                         ::testing::Values(NameCase{"Player 1", true},
                                           NameCase{"Player 1 Ann", true},
                                           NameCase{"Player 2", false}, NameCase{"Player", false},
                                           NameCase{"player 1", false}, NameCase{"Ann", false}),
                         [](const ::testing::TestParamInfo<NameCase>& info) {
                             std::string s;
                             for (const char* c = info.param.name; *c != '\0'; ++c) {
                                 s += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             }
                             return s;
                         });

TEST(AskHofName, QuestionUnderscoresAndTypedNameOnRow24) {
    Rig rig;
    rig.console.type("Zed\r");
    Table table = defaults();
    EndOfRun run(10, 2, "Player 1");
    hall_of_fame::Contender c = run.contender();
    EXPECT_EQ(hall_of_fame::hof_insert(rig.term, table, c), 0);

    auto& screen = rig.screen();
    EXPECT_EQ(screen.text(16, 24, 38), "Enter your name for the Hall of Fame: ");
    EXPECT_EQ(screen.colour(16, 24), 9);
    EXPECT_EQ(screen.text(54, 24, 11), "Zed________");
    EXPECT_EQ(screen.colour(54, 24), 7) << "the name is echoed in light grey";
    EXPECT_EQ(screen.colour(57, 24), 8) << "the rest of the underscores in dark grey";
    EXPECT_STREQ(run.player_name, "Zed");
    EXPECT_STREQ(table.hof_name[0], "Zed");
    EXPECT_EQ(table.hof_level[0], 2);
}

TEST(AskHofName, NameIsCutAtElevenCharacters) {
    Rig rig;
    rig.console.type("ABCDEFGHIJKLMN\r");
    char name[12] = "Player 1";
    EXPECT_EQ(hall_of_fame::ask_hof_name(rig.term, name), 1);
    EXPECT_STREQ(name, "ABCDEFGHIJK");
}

TEST(AskHofName, EmptyAnswerMakesNoEntryAndLeavesTheNameEmpty) {
    Rig rig;
    rig.console.type("\r");
    Table table = defaults();
    EndOfRun run(10, 1, "Player 1");
    hall_of_fame::Contender c = run.contender();
    EXPECT_EQ(hall_of_fame::hof_insert(rig.term, table, c), -1);
    EXPECT_STREQ(run.player_name, "");
    for (int i = 0; i < HOF_PLACES; ++i) {
        expect_default_entry(table, i);
    }
}

TEST(HofSwap, ExchangesNameScoreAndLevelTogether) {
    Table table = defaults();
    set_entry(table, 3, "Upper", 30, 3);
    set_entry(table, 4, "Lower", 40, 4);
    hall_of_fame::hof_swap(table, 4);
    EXPECT_STREQ(table.hof_name[3], "Lower");
    EXPECT_EQ(table.hof_score[3], 40);
    EXPECT_EQ(table.hof_level[3], 4);
    EXPECT_STREQ(table.hof_name[4], "Upper");
    EXPECT_EQ(table.hof_score[4], 30);
    EXPECT_EQ(table.hof_level[4], 3);
}

}  // namespace

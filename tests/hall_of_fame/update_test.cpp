// SCORES.DAT at the end of a run: reading and saving with their messages, the name question,
// and update_scores: creation, faults, a line lost, and runs that share the file.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fakes.h"
#include "hall_of_fame/score_file.h"
#include "hall_of_fame/stored_form.h"
#include "hof_support.h"

namespace {

using hall_of_fame::Contender;
using hall_of_fame::FileOutcome;
using hall_of_fame::HOF_PLACES;
using hall_of_fame::LoadResult;
using hall_of_fame::SCORES_FILE;
using hall_of_fame::Table;
using platform::LockStatus;
using testing_support::contender;
using testing_support::DEFAULT_NAME;
using testing_support::default_record;
using testing_support::default_table;
using testing_support::expect_default_entry;
using testing_support::outcome;
using testing_support::record;
using testing_support::Rig;
using testing_support::scores_file;
using testing_support::set_entry;
using testing_support::stored_form;

// Whether a text was written anywhere on a row at some time.
bool row_showed(Rig& rig, int row, const std::string& text) {
    // The glyphs are joined in the order they were written and their columns are ignored, so a
    // message is found even after later output blanked or overwrote it. Writes to other rows are
    // skipped, so they don't break up a text. A check of what stands on the screen now needs
    // screen().text or blank instead.
    std::string written;
    for (const auto& w : rig.screen().log) {
        if (w.row == row) {
            written += static_cast<char>(w.glyph);
        }
    }
    return written.find(text) != std::string::npos;
}

// The search restarts one byte after each hit, not after the whole match, so overlapping hits
// count as well: "aa" in "aaa" gives 2. The messages counted here cannot overlap themselves, so
// for them it is the plain number of appearances.
int count_of(const std::string& bytes, const std::string& text) {
    int n = 0;
    for (auto at = bytes.find(text); at != std::string::npos; at = bytes.find(text, at + 1)) {
        ++n;
    }
    return n;
}

// The line goes when the typed keys run out; what had been written when a wait found it gone is
// kept, so that a test sees whether anything was written after that wait.
struct LineGoneWatch {
    // The callback keeps the address of this watch and of the rig, so the watch has to stay in
    // place while the console can still run out of keys. It must also be set up before the call
    // under test, or at_loss stays empty and the comparison with the final output fails.
    explicit LineGoneWatch(Rig& rig) {
        rig.console.on_line_gone = [this, &rig] { at_loss = rig.output.bytes(); };
    }
    std::string at_loss;
};

// --- Reading and saving ---

TEST(LoadScores, EmptyFileLeavesTheDefaultsWithoutAMessage) {
    Rig rig;
    // Assigning an empty string makes the name exist in the fake directory with no bytes. That is
    // a different case from a name that is absent, which gives LoadResult::missing and a message.
    rig.files.files[SCORES_FILE] = "";
    Table table = default_table();
    EXPECT_EQ(hall_of_fame::load_scores(rig.term, rig.files, table), LoadResult::loaded);
    EXPECT_EQ(table, default_table());
    EXPECT_EQ(rig.written(), "");
}

TEST(LoadScores, FileReadGivesItsEntriesWithoutAMessage) {
    Rig rig;
    // The lower score stands first on purpose. Loading keeps the order of the file and does not
    // sort, so "High" is expected at index 1 although 50 beats 5.
    rig.files.files[SCORES_FILE] = scores_file({record("Low", 5, 1), record("High", 50, 5)});
    Table table = default_table();
    EXPECT_EQ(hall_of_fame::load_scores(rig.term, rig.files, table), LoadResult::loaded);
    EXPECT_EQ(table, hall_of_fame::decode_scores(rig.files.files[SCORES_FILE]));
    EXPECT_EQ(table.hof_name[1].text(), "High");
    EXPECT_EQ(rig.written(), "");
}

// Every byte of record data a line feed: the longest stored form there is, 560 bytes. It is read
// whole, and nothing beyond it is ever asked for, however large the file.
TEST(LoadScores, ReadsTheLongestStoredFormWholeAndNothingAfterIt) {
    testing_support::FakeFiles files;
    // Ten records of 28 bytes are 280 bytes of data, and each line feed takes two bytes when
    // stored, which gives the 560. The x bytes appended below would show up in the table or in the
    // read limit if reading went past that point.
    const std::string longest =
        stored_form(std::string(static_cast<std::size_t>(HOF_PLACES) * 28, '\x0A'));
    ASSERT_EQ(longest.size(), 560u);
    files.files[SCORES_FILE] = longest + std::string(100000, 'x');
    Table table = default_table();
    EXPECT_EQ(hall_of_fame::read_scores(files, table), LoadResult::loaded);
    // Checking every entry matters because a limit of 280 stored bytes would cover only five of
    // these records (56 stored bytes each). The later entries would then not hold the line feeds
    // expected here.
    for (int i = 0; i < HOF_PLACES; ++i) {
        EXPECT_EQ(table.hof_name[i].text(), std::string(12, '\x0A')) << "entry " << i;
        EXPECT_EQ(table.hof_score[i], 0x0A0A) << "entry " << i;
        EXPECT_EQ(table.hof_level[i], 0x0A0A) << "entry " << i;
    }
    // The size is asserted first because the next line indexes the list. A single read with a
    // limit of at most 560 shows that the bound is passed to the file layer, not applied after
    // everything has been fetched.
    ASSERT_EQ(files.read_limits.size(), 1u);
    EXPECT_LE(files.read_limits[0], 560u);
}

TEST(LoadScores, MissingFileShowsInitializingInYellowAndKeepsTheTable) {
    Rig rig;
    Table table = default_table();
    // An entry that differs from the defaults tells "table kept" apart from "table reset to
    // defaults"; with a plain default table both would look the same.
    set_entry(table, 0, "Held", 9, 1);
    const Table before = table;
    EXPECT_EQ(hall_of_fame::load_scores(rig.term, rig.files, table), LoadResult::missing);
    EXPECT_EQ(rig.screen().text(23, 24, 34), "     Initializing SCORES.DAT      ");
    // The message is drawn from column 23 and opens with five blanks, so column 28 holds its first
    // letter. The colour is taken there for this reason, here and in the tests below.
    EXPECT_EQ(rig.screen().colour(28, 24), 14);
    EXPECT_EQ(table, before);
}

TEST(LoadScores, UnreadableFileShowsCannotReadInBlinkingLightRedAndKeepsTheTable) {
    Rig rig;
    // The file holds a valid record, so if its bytes reached the table in spite of the read error,
    // "InFile" would appear and the comparison with the defaults would fail.
    rig.files.files[SCORES_FILE] = scores_file({record("InFile", 70, 7)});
    rig.files.unreadable.insert(SCORES_FILE);
    Table table = default_table();
    EXPECT_EQ(hall_of_fame::load_scores(rig.term, rig.files, table), LoadResult::unreadable);
    EXPECT_EQ(rig.screen().text(23, 24, 36), "     Cannot read SCORES.DAT         ");
    // 28 is light red (12) with the blink bit (16) added.
    EXPECT_EQ(rig.screen().colour(28, 24), 28);
    EXPECT_EQ(table, default_table());
}

TEST(SaveScores, WritesTheStoredFormAndBlanksTheMessageWords) {
    Rig rig;
    Table table = default_table();
    // A score of 10 puts a line feed byte (0x0A) into the record, the value that takes more room
    // in the stored form. A save that wrote the raw record bytes would therefore differ from
    // encode_scores.
    set_entry(table, 0, "Ten", 10, 1);
    hall_of_fame::load_scores(rig.term, rig.files, table);  // the Initializing message
    EXPECT_TRUE(hall_of_fame::save_scores(rig.term, rig.files, table));
    EXPECT_EQ(rig.files.files[SCORES_FILE], hall_of_fame::encode_scores(table));
    // The save clears 26 columns from 28, that is 28 to 53, which covers the 23 letters of the
    // message in 28 to 50. Colour 0 shows that the cells were really rewritten, and the blanks on
    // either side come from the message itself.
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
    // The result is false and the table passed in is a temporary, so the old bytes can only
    // survive because the replacement is all or nothing: the fake refuses it and the stored file
    // keeps its former content.
    EXPECT_FALSE(hall_of_fame::save_scores(rig.term, rig.files, default_table()));
    EXPECT_EQ(rig.files.files[SCORES_FILE], old);
    EXPECT_EQ(rig.screen().text(23, 24, 36), "     Cannot create SCORES.DAT       ");
    EXPECT_EQ(rig.screen().colour(28, 24), 28);
}

// --- The name question and entering a total ---

TEST(AskHofName, QuestionUnderscoresAndTypedNameOnRow24) {
    Rig rig;
    rig.console.type("Zed\r");
    Table table = default_table();
    // "Player 1" is a name for which the question is asked; with a name such as "Ann" the typed
    // keys would stay unread. The run is not const because hof_insert writes the answer back into
    // player_name.
    Contender run = contender(10, 2, "Player 1");
    EXPECT_EQ(outcome(hall_of_fame::hof_insert(rig.term, table, run)), "place 1");

    auto& screen = rig.screen();
    EXPECT_EQ(screen.text(16, 24, 38), "Enter your name for the Hall of Fame: ");
    EXPECT_EQ(screen.colour(16, 24), 9);
    // The prompt is 38 characters long and starts at column 16, so the answer field starts at 16 +
    // 38 = 54 and has eleven underscores. "Zed" covers columns 54 to 56, which makes 57 the first
    // underscore left untouched and the place to check the dark grey.
    EXPECT_EQ(screen.text(54, 24, 11), "Zed________");
    EXPECT_EQ(screen.colour(54, 24), 7) << "the name is echoed in light grey";
    EXPECT_EQ(screen.colour(57, 24), 8) << "the rest of the underscores in dark grey";
    EXPECT_EQ(run.player_name.text(), "Zed") << "the name typed becomes the run's";
    EXPECT_EQ(table.hof_name[0].text(), "Zed");
    EXPECT_EQ(table.hof_level[0], 2);
}

TEST(AskHofName, NameIsCutAtElevenCharacters) {
    Rig rig;
    // Fourteen letters are typed and eleven kept. L, M and N must still be taken from the console,
    // since keys left behind would answer the next wait, such as a notice that asks for any key.
    rig.console.type("ABCDEFGHIJKLMN\r");
    const terminal::Waited<hall_of_fame::HofName> name = hall_of_fame::ask_hof_name(rig.term);
    ASSERT_TRUE(name.has_value());
    EXPECT_EQ(name->text(), "ABCDEFGHIJK");
    EXPECT_TRUE(rig.console.empty()) << "the keys after the eleventh are read and dropped";
}

TEST(AskHofName, EmptyAnswerMakesNoEntryAndLeavesTheNameEmpty) {
    Rig rig;
    rig.console.type("\r");
    Table table = default_table();
    Contender run = contender(10, 1, "Player 1");
    EXPECT_EQ(outcome(hall_of_fame::hof_insert(rig.term, table, run)), "no entry");
    // The empty answer replaces the name the run came with, so "Player 1" is gone afterwards even
    // though no entry was made. Code that uses the name after hof_insert must expect it to be
    // empty.
    EXPECT_TRUE(run.player_name.empty());
    EXPECT_EQ(table, default_table());
}

TEST(AskHofName, LineLostAtTheQuestionGivesNothingAndWritesNothingAfter) {
    Rig rig;
    // There is no Enter after the two letters, so the question is still waiting when the keys run
    // out and the line goes. The half-typed name is dropped and does not count as an answer.
    rig.console.type("Ze");
    LineGoneWatch watch(rig);
    EXPECT_EQ(hall_of_fame::ask_hof_name(rig.term), terminal::Stop::line_gone);
    EXPECT_EQ(rig.written(), watch.at_loss);
    // This guards the comparison above: it proves that the snapshot was taken after the question
    // had been drawn, so the two equal outputs are not both empty.
    EXPECT_NE(watch.at_loss.find("Enter your name"), std::string::npos);
}

TEST(HofInsert, LineLostAtTheQuestionMakesNoEntry) {
    Rig rig;
    LineGoneWatch watch(rig);
    Table table = default_table();
    Contender run = contender(10, 1, "Player 1");
    EXPECT_EQ(outcome(hall_of_fame::hof_insert(rig.term, table, run)), "line gone");
    EXPECT_EQ(table, default_table());
    EXPECT_EQ(rig.written(), watch.at_loss);
}

TEST(HofInsert, ATotalThatDoesNotQualifyIsNeverAskedForAName) {
    for (const int players : {1, 2}) {
        Rig rig;
        Table table = default_table();
        // The two passes fail for different reasons. One player with 0 does not beat the default
        // places, while two players make no entry even with 500, a total that would otherwise lead
        // the default table.
        Contender run = contender(players == 1 ? 0 : 500, 1, "Player 1", players);
        EXPECT_EQ(outcome(hall_of_fame::hof_insert(rig.term, table, run)), "no entry");
        EXPECT_EQ(rig.written(), "") << players << " player(s)";
        EXPECT_EQ(rig.console.reads, 0);
    }
}

TEST(HofInsert, OnlyThePlayerWhoKeptTheDefaultNameIsAsked) {
    for (const char* name : {"Player 1", "Player 1 Ann", "Ann", "Player 2"}) {
        Rig rig;
        rig.console.type("Zed\r");
        Table table = default_table();
        Contender run = contender(10, 1, name);
        // The expectation comes from asks_for_name itself, so this test proves that hof_insert
        // follows that decision for each name, not which names the decision picks. When the
        // question is not asked, "Zed" stays unread and the run's own name goes into the table.
        const bool asked = hall_of_fame::asks_for_name(run);
        EXPECT_EQ(outcome(hall_of_fame::hof_insert(rig.term, table, run)), "place 1") << name;
        EXPECT_EQ(table.hof_name[0].text(), asked ? "Zed" : name);
        EXPECT_EQ(rig.console.reads > 0, asked) << name;
        EXPECT_EQ(rig.written().find("Enter your name") != std::string::npos, asked) << name;
    }
}

// --- update_scores ---

struct Update : ::testing::Test {
    Rig rig;
    Table table;

    // Only the place is returned and the file outcome is put aside in file_outcome. Tests that
    // need kept, cause or notice_unread call update_scores directly.
    terminal::Waited<hall_of_fame::Place> update(const Contender& run) {
        const hall_of_fame::ScoresUpdate result =
            hall_of_fame::update_scores(rig.term, rig.files, table, run);
        file_outcome = result.file;
        return result.place;
    }
    hall_of_fame::FileOutcome file_outcome = hall_of_fame::FileOutcome::none;
    // Indexing the map creates the entry if it is absent, so calling file() or file_table() turns
    // a missing file into an empty one, which update_scores treats differently. Tests of a missing
    // file ask has_file() first, which looks without creating.
    std::string& file() { return rig.files.files[SCORES_FILE]; }
    bool has_file() const { return rig.files.files.count(SCORES_FILE) != 0; }
    Table file_table() { return hall_of_fame::decode_scores(file()); }
    bool row24_showed(const std::string& text) { return row_showed(rig, 24, text); }
};

// All ten places get the same score, so that score is both the best and the tenth. One value then
// decides whether a total enters: 40 does not enter a table of 40s, because a tie with the tenth
// place is not enough.
std::string ten_records(int score) {
    std::vector<std::string> records;
    records.reserve(HOF_PLACES);
    for (int i = 0; i < HOF_PLACES; ++i) {
        records.push_back(record("Other" + std::to_string(i), score, 5));
    }
    return scores_file(records);
}

TEST_F(Update, MissingFileIsCreatedWithTenDefaultRecords) {
    // Two players make no entry, so whatever is written here comes from the creation of the file
    // alone and can be compared byte for byte with ten default records.
    EXPECT_EQ(outcome(update(contender(0, 1, "Ann", 2))), "no entry");
    ASSERT_TRUE(has_file());
    std::string defaults;
    for (int i = 0; i < HOF_PLACES; ++i) {
        defaults += default_record();
    }
    EXPECT_EQ(file(), defaults);
    // The two checks look at different things: the first searches all that was ever written on the
    // row, the second the screen as it stands. Together they show that the message appeared and
    // was then wiped by the successful save.
    EXPECT_TRUE(row24_showed("Initializing SCORES.DAT"));
    EXPECT_TRUE(rig.screen().blank(28, 24, 26)) << "the save blanks the message's words";
    EXPECT_EQ(table, default_table());
}

// The file's state is reported once, as the run finds it; the save's failure each time.
TEST_F(Update, AFileThatCannotBeCreatedIsReportedOnceAndEachSaveFails) {
    rig.files.fail_replace = true;
    rig.console.type(" ");  // for the notice that the entry is not kept
    EXPECT_EQ(outcome(update(contender(12, 2, "Ann"))), "place 1");
    const std::string& bytes = rig.written();
    EXPECT_EQ(count_of(bytes, "Initializing SCORES.DAT"), 1);
    // The file is missing, so the run first tries to create it and later tries to save the entry.
    // Each failed save writes the message on row 24, and the notice on row 23 repeats it: 2 + 1 =
    // 3. The second look also finds no file but does not announce "Initializing" again.
    EXPECT_EQ(count_of(bytes, "Cannot create SCORES.DAT"), 3) << "two saves, then the notice";
    EXPECT_FALSE(has_file());
    EXPECT_EQ(table.hof_name[0].text(), "Ann") << "the screen shows the table held in memory";
}

TEST_F(Update, MissingFileWithAQualifyingTotalHoldsTheEntry) {
    EXPECT_EQ(outcome(update(contender(12, 2, "Ann"))), "place 1");
    const Table saved = file_table();
    EXPECT_EQ(saved.hof_name[0].text(), "Ann");
    EXPECT_EQ(saved.hof_score[0], 12);
    EXPECT_EQ(saved.hof_level[0], 2);
    EXPECT_EQ(rig.files.replaces, 2) << "created, then saved with the entry";
}

TEST_F(Update, FileIsNotRewrittenWithoutAnEntry) {
    struct Case {
        const char* what;
        std::string content;
        int total;
    };
    // Each case qualifies for no place for its own reason: 0 against an empty file, 40 against a
    // tenth place of 40, and 0 against a file cut to 20 of a record's 28 bytes. The damaged or
    // empty content must stay as it is, since only an entry or a missing file leads to a write.
    const Case cases[] = {
        {"empty file, total 0", "", 0},
        {"total equal to the tenth", ten_records(40), 40},
        {"a short file", record("Short", 9, 1).substr(0, 20), 0},
    };
    for (const Case& c : cases) {
        Rig local;
        local.files.files[SCORES_FILE] = c.content;
        // The default name: a qualifying total would ask.
        const Contender run = contender(c.total, 1, "Player 1");
        Table t;
        EXPECT_EQ(outcome(hall_of_fame::update_scores(local.term, local.files, t, run).place),
                  "no entry")
            << c.what;
        EXPECT_EQ(local.files.replaces, 0) << c.what;
        EXPECT_EQ(local.files.files[SCORES_FILE], c.content) << c.what;
        EXPECT_EQ(local.console.reads, 0) << c.what << ": no name question";
        EXPECT_EQ(t, hall_of_fame::decode_scores(c.content)) << c.what << ": the file's table";
    }
}

TEST_F(Update, EmptyFileIsRewrittenWhenAnEntryIsMade) {
    file() = "";
    EXPECT_EQ(outcome(update(contender(3, 1, "Ann"))), "place 1");
    // Ten records of 28 bytes make 280. No line feed occurs in this data, so the stored form is no
    // longer than the data; a total of 10, for example, would make the file longer.
    EXPECT_EQ(file().size(), 280u);
    EXPECT_EQ(file_table().hof_name[0].text(), "Ann");
}

TEST_F(Update, EntryGoesIntoTheFileAndTheTableAlike) {
    file() = scores_file({record("Top", 500, 9), record("Next", 100, 3)});
    EXPECT_EQ(outcome(update(contender(200, 4, "Ann"))), "place 2");
    EXPECT_EQ(file_table(), table);
    EXPECT_EQ(table.hof_name[1].text(), "Ann");
    EXPECT_EQ(table.hof_name[2].text(), "Next");
    EXPECT_EQ(rig.written().find("SCORES.DAT"), std::string::npos) << "no message, all went well";
}

TEST_F(Update, EmptyAnswerToTheNameQuestionLeavesTheFileUntouched) {
    const std::string old = scores_file({record("Top", 500, 9)});
    file() = old;
    rig.console.type("\r");
    EXPECT_EQ(outcome(update(contender(200, 4, "Player 1"))), "no entry");
    EXPECT_EQ(rig.files.replaces, 0);
    EXPECT_EQ(file(), old);
    EXPECT_TRUE(row24_showed("Enter your name for the Hall of Fame: "));
}

TEST_F(Update, TypedNameIsEnteredUnderThatName) {
    rig.console.type("Zoe\r");
    EXPECT_EQ(outcome(update(contender(200, 4, "Player 1"))), "place 1");
    EXPECT_EQ(file_table().hof_name[0].text(), "Zoe");
    EXPECT_EQ(table.hof_name[0].text(), "Zoe");
}

TEST_F(Update, ACallerKnownByNameEntersUnderItWithoutTheQuestion) {
    // Even an alias that begins with the default name is the caller's own.
    for (const char* alias : {"Sam Spade", "Player 1"}) {
        SCOPED_TRACE(alias);
        // Each alias has to start from a missing file. Otherwise the second pass would find the
        // first one's entry of 200 in the table and place 1 would no longer be certain.
        rig.files.files.clear();
        rig.console.type("Zoe\r");  // never asked for
        rig.term.caller.alias = alias;
        EXPECT_EQ(outcome(update(contender(200, 4, alias))), "place 1");
        EXPECT_EQ(file_table().hof_name[0].text(), alias);
        EXPECT_FALSE(rig.console.empty()) << "no key was read";
        EXPECT_EQ(rig.written().find("Enter your name"), std::string::npos);
        // The unread "Zoe" and Enter are taken out here, so that they cannot pile up or answer a
        // wait in the next pass.
        while (!rig.console.empty()) {
            (void)rig.console.read(0);
        }
    }
}

TEST_F(Update, LineLostAtTheNameQuestionSavesNothingAndWritesNothingAfter) {
    const std::string old = scores_file({record("Top", 500, 9)});
    file() = old;
    rig.console.type("Zo");
    LineGoneWatch watch(rig);
    EXPECT_EQ(outcome(update(contender(200, 4, "Player 1"))), "line gone");
    EXPECT_EQ(rig.files.replaces, 0);
    EXPECT_EQ(file(), old);
    EXPECT_EQ(rig.written(), watch.at_loss);
    EXPECT_FALSE(rig.files.locked) << "the lock is not held while the player types";
}

TEST_F(Update, UnreadableFileIsNeverReplaced) {
    const std::string old = scores_file({record("Kept", 900, 9)});
    file() = old;
    rig.files.unreadable.insert(SCORES_FILE);
    rig.console.type(" ");  // for the notice that the entry is not kept
    // The file's best score is 900, yet 50 gets place 1. Nothing could be read, so the entry goes
    // into a table of defaults, and the places checked below must hold default entries and nothing
    // from the file.
    EXPECT_EQ(outcome(update(contender(50, 2, "Ann"))), "place 1")
        << "the run's entry is shown in the table of this run";
    EXPECT_EQ(rig.files.replaces, 0);
    EXPECT_EQ(file(), old);
    EXPECT_TRUE(row24_showed("Cannot read SCORES.DAT"));
    // An unreadable file must not be taken for a missing one: "Initializing" would mean that the
    // run had gone on to create a new file over the old scores.
    EXPECT_FALSE(row24_showed("Initializing"));
    EXPECT_EQ(rig.screen().text(23, 23, 36), "     Cannot read SCORES.DAT         ");
    EXPECT_EQ(rig.screen().colour(28, 23), 28) << "blinking light red";
    EXPECT_EQ(table.hof_name[0].text(), "Ann");
    for (int i = 1; i < HOF_PLACES; ++i) {
        expect_default_entry(table, i);
    }
}

TEST_F(Update, UnreadableFileWithoutAnEntryIsNotTouchedEither) {
    file() = "whatever";
    rig.files.unreadable.insert(SCORES_FILE);
    // The notice comes even though this run had no entry to lose, and it waits for a key. Without
    // this key the wait would end with the line gone and the result would not be "no entry".
    rig.console.type(" ");  // the notice's key
    EXPECT_EQ(outcome(update(contender(0, 1, "Ann", 2))), "no entry");
    EXPECT_TRUE(row_showed(rig, 23, "Cannot read SCORES.DAT"));
    EXPECT_EQ(rig.files.replaces, 0);
    EXPECT_EQ(file(), "whatever");
    EXPECT_EQ(table, default_table());
}

TEST_F(Update, CannotCreateKeepsTheOldFileWholeAndShowsTheEntry) {
    const std::string old = scores_file({record("Old", 77, 7)});
    file() = old;
    rig.files.fail_replace = true;
    rig.console.type(" ");  // for the notice that the entry is not kept
    EXPECT_EQ(outcome(update(contender(100, 3, "Ann"))), "place 1");
    // The fake counts attempts, including the refused ones. Since the file exists there is no
    // creation to try, so the save of the entry is the only attempt; a missing file would give
    // two.
    EXPECT_EQ(rig.files.replaces, 1);
    EXPECT_EQ(file(), old);
    EXPECT_TRUE(row24_showed("Cannot create SCORES.DAT"));
    EXPECT_EQ(rig.screen().text(23, 23, 36), "     Cannot create SCORES.DAT       ");
    EXPECT_EQ(rig.screen().colour(28, 23), 28);
    EXPECT_EQ(table.hof_name[0].text(), "Ann");
    EXPECT_EQ(table.hof_name[1].text(), "Old");
}

// Another process holds the lock past its deadline: the run goes on as one that cannot write
// the file. Nothing is written, the entry is shown in the table but reported as not kept, and
// the lock is not waited for a second time.
TEST_F(Update, LockThatTimesOutWritesNothingAndTheEntryIsNotKept) {
    const std::string old = scores_file({record("Old", 77, 7)});
    file() = old;
    rig.files.lock_status = LockStatus::timed_out;
    rig.console.type(" ");  // for the notice that the entry is not kept
    EXPECT_EQ(outcome(update(contender(100, 3, "Ann"))), "place 1");
    EXPECT_EQ(file_outcome, FileOutcome::lock_timed_out);
    EXPECT_EQ(rig.files.locks, 1) << "one wait, not one for each look at the file";
    // No replacement is even attempted, although the player sees the same "Cannot create" text as
    // for a refused one. Writing without the lock could overwrite an entry that its holder is just
    // saving.
    EXPECT_EQ(rig.files.replaces, 0);
    EXPECT_EQ(file(), old);
    EXPECT_TRUE(row24_showed("Cannot create SCORES.DAT"));
    EXPECT_EQ(rig.screen().text(23, 23, 36), "     Cannot create SCORES.DAT       ");
    EXPECT_EQ(rig.screen().colour(28, 23), 28);
    EXPECT_EQ(table.hof_name[0].text(), "Ann");
    EXPECT_EQ(table.hof_name[1].text(), "Old") << "the file's places, read without the lock";
    EXPECT_TRUE(rig.console.empty()) << "the notice waited for its key";
}

// Every case of a lock that times out shows exactly what a file that cannot be written shows.
TEST(UpdateLocking, ALockThatTimesOutLooksLikeAFileThatCannotBeWritten) {
    struct Case {
        const char* what;
        std::optional<std::string> file;
        Contender run;
    };
    const Case cases[] = {
        {"missing file, two players", std::nullopt, contender(50, 1, "Ann", 2)},
        {"missing file, an entry", std::nullopt, contender(50, 1, "Ann")},
        {"an entry", scores_file({record("Old", 77, 7)}), contender(100, 3, "Ann")},
        {"the name question", scores_file({}), contender(100, 3, "Player 1")},
        {"no entry", scores_file({}), contender(0, 1, "Ann", 2)},
    };
    for (const Case& c : cases) {
        Rig timed_out;
        Rig refused;
        timed_out.files.lock_status = LockStatus::timed_out;
        refused.files.fail_replace = true;
        std::string seen[2];
        int index = 0;
        for (Rig* rig : {&timed_out, &refused}) {
            if (c.file) {
                rig->files.files[SCORES_FILE] = *c.file;
            }
            // Both rigs get the same keys, enough for a name and a notice. A case without the
            // question uses the first letter as its key for the notice, and leftover keys are not
            // checked here, so one string serves every case.
            rig->console.type("Zoe\r ");
            Table table;
            seen[index++] =
                outcome(hall_of_fame::update_scores(rig->term, rig->files, table, c.run).place);
        }
        EXPECT_EQ(seen[0], seen[1]) << c.what;
        // The whole output is compared byte by byte, so messages, their order, colours and repeats
        // must all match. The attempts do differ: the refused rig tries its saves, while the
        // timed-out one must make none.
        EXPECT_EQ(timed_out.written(), refused.written()) << c.what;
        EXPECT_EQ(timed_out.files.replaces, 0) << c.what;
        EXPECT_EQ(timed_out.files.files, refused.files.files) << c.what << ": nothing written";
    }
}

// What update_scores tells of the file, for the run's log.
TEST(UpdateOutcome, TellsWhatBecameOfTheFile) {
    struct Case {
        const char* what;
        std::optional<std::string> file;  // nothing: missing
        bool unreadable;
        bool fail_replace;
        LockStatus lock;
        Contender run;
        // The keys must be exactly as many as the run reads. With too few the line goes and the
        // place becomes "line gone"; with too many the check for an empty console at the end of
        // the loop fails. An empty string thus also states that no notice waits for a key.
        std::string keys;
        // The outcome of the file does not depend on the place. When the line goes at the name
        // question, a file created before it is still reported as created, and an unreadable file
        // is reported whether or not the total would enter.
        FileOutcome expected;
        const char* place;
        // It is true only for the two cases in which an entry was saved. A place alone does not
        // mean that: "place 1" also appears where the entry exists just in the table in memory.
        bool kept = false;  // the file holds the entry
    };
    const std::string table = scores_file({record("Old", 77, 7)});
    const Case cases[] = {
        {"read, entry saved", table, false, false, LockStatus::held, contender(100, 1, "Ann"), "",
         FileOutcome::none, "place 1", true},
        {"read, no entry", table, false, false, LockStatus::held, contender(0, 1, "Ann", 2), "",
         FileOutcome::none, "no entry"},
        {"no lock to be had", table, false, false, LockStatus::unavailable,
         contender(100, 1, "Ann"), " ", FileOutcome::lock_unusable, "place 1"},
        {"created", std::nullopt, false, false, LockStatus::held, contender(0, 1, "Ann", 2), "",
         FileOutcome::created, "no entry"},
        {"created with the entry", std::nullopt, false, false, LockStatus::held,
         contender(100, 1, "Ann"), "", FileOutcome::created, "place 1", true},
        {"created, then the line went at the question", std::nullopt, false, false,
         LockStatus::held, contender(100, 1, "Player 1"), "Zo", FileOutcome::created, "line gone"},
        {"unreadable", table, true, false, LockStatus::held, contender(100, 1, "Ann"), " ",
         FileOutcome::unreadable, "place 1"},
        {"unreadable, no entry", table, true, false, LockStatus::held, contender(0, 1, "A", 2), " ",
         FileOutcome::unreadable, "no entry"},
        {"cannot be created", std::nullopt, false, true, LockStatus::held,
         contender(0, 1, "Ann", 2), " ", FileOutcome::cannot_write, "no entry"},
        {"entry cannot be saved", table, false, true, LockStatus::held, contender(100, 1, "Ann"),
         " ", FileOutcome::cannot_write, "place 1"},
        {"lock timed out", table, false, false, LockStatus::timed_out, contender(100, 1, "Ann"),
         " ", FileOutcome::lock_timed_out, "place 1"},
        {"lock timed out, no entry", table, false, false, LockStatus::timed_out,
         contender(0, 1, "Ann", 2), "", FileOutcome::lock_timed_out, "no entry"},
        {"lock timed out on a missing file", std::nullopt, false, false, LockStatus::timed_out,
         contender(0, 1, "Ann", 2), " ", FileOutcome::lock_timed_out, "no entry"},
    };
    for (const Case& c : cases) {
        Rig rig;
        if (c.file) {
            rig.files.files[SCORES_FILE] = *c.file;
        }
        if (c.unreadable) {
            rig.files.unreadable.insert(SCORES_FILE);
        }
        rig.files.fail_replace = c.fail_replace;
        rig.files.lock_status = c.lock;
        rig.console.type(c.keys);
        Table t;
        const hall_of_fame::ScoresUpdate result =
            hall_of_fame::update_scores(rig.term, rig.files, t, c.run);
        EXPECT_EQ(result.file, c.expected) << c.what;
        EXPECT_EQ(outcome(result.place), c.place) << c.what;
        EXPECT_EQ(result.kept, c.kept) << c.what;
        EXPECT_TRUE(rig.console.empty()) << c.what << ": every key was read";
    }
}

TEST_F(Update, LineLostAtTheNoticeThatTheEntryIsNotKeptWritesNothingAfter) {
    rig.files.files[SCORES_FILE] = scores_file({});
    rig.files.fail_replace = true;
    LineGoneWatch watch(rig);
    // The total had reached place 1 in memory, but no key is there for the notice. A line lost at
    // that wait takes precedence over the place, so the caller learns that it must not write any
    // more.
    EXPECT_EQ(outcome(update(contender(100, 3, "Ann"))), "line gone");
    EXPECT_EQ(rig.written(), watch.at_loss);
    EXPECT_NE(watch.at_loss.find("Press any key to continue"), std::string::npos);
}

// The notice stays on row 23, with the cause the machine gave, until a key is pressed, though no
// entry is lost.
TEST_F(Update, MissingFileThatCannotBeCreatedStaysMissingAndIsTold) {
    rig.files.fail_replace = true;
    rig.files.problem = "Permission denied";
    rig.console.type(" ");
    const hall_of_fame::ScoresUpdate result =
        hall_of_fame::update_scores(rig.term, rig.files, table, contender(100, 1, "Ann", 2));
    EXPECT_EQ(outcome(result.place), "no entry");
    EXPECT_FALSE(has_file());
    EXPECT_TRUE(row24_showed("Cannot create SCORES.DAT"));
    EXPECT_TRUE(row_showed(rig, 23, "Cannot create SCORES.DAT: Permission denied"));
    EXPECT_EQ(rig.console.reads, 1) << "the notice waits for a key";
    EXPECT_EQ(result.cause, "Permission denied");
    EXPECT_FALSE(result.notice_unread);
}

// Another run saves its entry between this run's first look at the file and its own save.
TEST_F(Update, EntryOfARunThatSavedMeanwhileIsKept) {
    file() = scores_file({});
    int reads = 0;
    rig.files.before_read = [&](const std::string&) {
        // The hook runs before the bytes are handed over, so content set here is what that read
        // returns. The first read is the look at the start and the second the fresh look before
        // the entry goes in. The first file alone would give Ann place 1; with Bob's 70 above her
        // 50 she must get place 2.
        if (++reads == 2) {
            file() = scores_file({record("Bob", 70, 6)});
        }
    };
    EXPECT_EQ(outcome(update(contender(50, 4, "Ann"))), "place 2");
    const Table saved = file_table();
    EXPECT_EQ(saved.hof_name[0].text(), "Bob");
    EXPECT_EQ(saved.hof_score[0], 70);
    EXPECT_EQ(saved.hof_name[1].text(), "Ann");
    EXPECT_EQ(saved.hof_score[1], 50);
    EXPECT_EQ(table, saved) << "the screen shows what was saved";
}

TEST_F(Update, EntryOfARunThatSavedWhileTheNameWasTypedIsKept) {
    file() = scores_file({record("Cy", 30, 3)});
    // The console calls this when it has no keys left, which is while the question waits for the
    // name. The file changes first and the answer follows, so the save must work from a new read;
    // the table read before the question had no Bob.
    rig.console.on_empty = [&] {
        file() = scores_file({record("Bob", 70, 6), record("Cy", 30, 3)});
        rig.console.type("Zoe\r");
    };
    EXPECT_EQ(outcome(update(contender(50, 4, "Player 1"))), "place 2");
    const Table saved = file_table();
    EXPECT_EQ(saved.hof_name[0].text(), "Bob");
    EXPECT_EQ(saved.hof_name[1].text(), "Zoe");
    EXPECT_EQ(saved.hof_name[2].text(), "Cy");
}

// The file could be read at first, but not when the entry was to go in: the entry is lost, and
// the player is told so.
TEST_F(Update, FileThatTurnsUnreadableMeanwhileIsLeftAloneAndReported) {
    const std::string old = scores_file({record("Cy", 30, 3)});
    file() = old;
    int reads = 0;
    rig.files.before_read = [&](const std::string&) {
        if (++reads == 2) {
            rig.files.unreadable.insert(SCORES_FILE);
        }
    };
    rig.console.type(" ");  // for the notice that the entry is not kept
    EXPECT_EQ(outcome(update(contender(50, 4, "Ann"))), "place 1");
    EXPECT_EQ(rig.files.replaces, 0);
    EXPECT_EQ(file(), old);
    // Row 24 reports the state found at the first look only. The later failure is told by the
    // notice on row 23 alone, which is why the two rows are checked for opposite results.
    EXPECT_FALSE(row24_showed("Cannot read")) << "the first read found the file readable";
    EXPECT_EQ(rig.screen().text(23, 23, 36), "     Cannot read SCORES.DAT         ");
    EXPECT_TRUE(rig.console.empty()) << "the notice waited for its key";
}

TEST_F(Update, TotalPushedOutByOtherRunsMeanwhileMakesNoEntry) {
    file() = scores_file({});
    int reads = 0;
    rig.files.before_read = [&](const std::string&) {
        if (++reads == 2) {
            // A total of 50 qualified at the first look but falls short of ten places at 100 on
            // the second. Qualifying early is therefore no promise of an entry, and without one
            // the other runs' file is not rewritten.
            file() = ten_records(100);
        }
    };
    EXPECT_EQ(outcome(update(contender(50, 4, "Ann"))), "no entry");
    EXPECT_EQ(rig.files.replaces, 0);
    EXPECT_EQ(file(), ten_records(100));
    EXPECT_EQ(table.hof_name[9].text(), "Other9") << "the table shown is the file's";
}

TEST_F(Update, FileRemovedMeanwhileIsCreatedWithTheEntry) {
    file() = scores_file({});
    int reads = 0;
    rig.files.before_read = [&](const std::string&) {
        if (++reads == 2) {
            // Erasing the name makes the second read find the file missing, not empty, so the run
            // goes through creation once more before the entry can be saved.
            rig.files.files.erase(SCORES_FILE);
        }
    };
    EXPECT_EQ(outcome(update(contender(50, 4, "Ann"))), "place 1");
    EXPECT_EQ(file_table().hof_name[0].text(), "Ann");
}

// The total beat the tenth place of the file as the run found it, but not the default places of
// the file that is created in its stead: no entry is made, and the notice tells only that the
// file could not be created.
TEST_F(Update, FileRemovedMeanwhileWhereTheTotalNoLongerEntersTellsOnlyOfTheFile) {
    file() = ten_records(-5);
    rig.files.fail_replace = true;
    int reads = 0;
    rig.files.before_read = [&](const std::string&) {
        if (++reads == 2) {
            rig.files.files.erase(SCORES_FILE);
        }
    };
    rig.console.type(" ");
    // Against the first file -3 beats the tenth place of -5, so the run goes on to a second look.
    // That one finds no file and starts from the default places, which -3 does not beat. Hence one
    // refused creation and no save of an entry.
    EXPECT_EQ(outcome(update(contender(-3, 4, "Ann"))), "no entry");
    EXPECT_EQ(rig.files.replaces, 1) << "the creation was tried";
    EXPECT_EQ(rig.console.reads, 1) << "one notice, one key";
    EXPECT_TRUE(row_showed(rig, 23, "Cannot create SCORES.DAT"));
}

// Records whether the directory lock was held at every read, save and key read.
class WatchedFiles : public testing_support::FakeFiles {
  public:
    bool replace(const std::string& name, std::string_view bytes) override {
        // The state is noted before the base class does its work, so it is the lock as the caller
        // left it when it asked for the save. Reads and key waits are recorded through hooks in
        // the test instead.
        saves_locked.push_back(locked);
        return FakeFiles::replace(name, bytes);
    }
    std::vector<bool> saves_locked;
};

TEST(UpdateLocking, LockIsHeldAroundReadsAndSavesButNeverWhileThePlayerTypes) {
    Rig rig;
    WatchedFiles files;
    std::vector<bool> reads_locked;
    files.before_read = [&](const std::string&) { reads_locked.push_back(files.locked); };
    std::vector<bool> typing_locked;
    rig.console.on_empty = [&] {
        typing_locked.push_back(files.locked);
        rig.console.type("Zoe\r");
    };
    Table table;
    EXPECT_EQ(
        outcome(hall_of_fame::update_scores(rig.term, files, table, contender(50, 4, "Player 1"))
                    .place),
        "place 1");

    // Two reads, two saves and two locks on the same name show the course of the run: lock, read,
    // create, release, ask for the name, lock again, read again, save, release. Holding the lock
    // across the question would make other runs wait for as long as the player thinks.
    EXPECT_EQ(reads_locked, (std::vector<bool>{true, true}));
    EXPECT_EQ(files.lock_names, (std::vector<std::string>{SCORES_FILE, SCORES_FILE}));
    EXPECT_EQ(files.saves_locked, (std::vector<bool>{true, true})) << "creation, then entry";
    EXPECT_EQ(typing_locked, (std::vector<bool>{false}));
    EXPECT_FALSE(files.locked) << "released at the end";
}

class LocklessFiles : public testing_support::FakeFiles {
  public:
    using FakeFiles::lock;
    // It reports that no lock can be had and leaves the inherited locked flag alone. The using
    // declaration above keeps the base class's other lock overloads visible, which this override
    // would otherwise hide.
    platform::LockStatus lock(const std::string&, platform::LockWait) override {
        ++locks;
        return platform::LockStatus::unavailable;
    }
    // Only the calls are counted. A release without a lock held would show up as a number above 0
    // in the test below.
    void unlock() override { ++unlocks; }
    int unlocks = 0;
};

// A run whose lock file cannot be used saves nothing, not even a missing file, and says so and
// why on row 23 until a key; it does not try the lock again, and unlocks nothing.
TEST(UpdateLocking, WithoutALockNothingIsSavedAndTheRunIsTold) {
    for (const bool missing : {true, false}) {
        Rig rig;
        LocklessFiles files;
        files.problem = "Permission denied";
        if (!missing) {
            files.files[SCORES_FILE] = scores_file({});
        }
        // A copy of the whole fake directory is compared afterwards, so any file made under
        // another name would be noticed too, and in the missing case the absence of SCORES.DAT
        // itself is checked.
        const std::map<std::string, std::string> before = files.files;
        rig.console.type(" ");
        Table table;
        const hall_of_fame::ScoresUpdate result =
            hall_of_fame::update_scores(rig.term, files, table, contender(50, 4, "Ann"));
        EXPECT_EQ(outcome(result.place), "place 1") << "the screen shows the entry";
        EXPECT_FALSE(result.kept);
        EXPECT_EQ(result.file, FileOutcome::lock_unusable);
        EXPECT_EQ(result.cause, "Permission denied");
        EXPECT_EQ(files.locks, 1);
        EXPECT_EQ(files.unlocks, 0);
        EXPECT_EQ(files.replaces, 0);
        EXPECT_EQ(files.files, before);
        // A lock that cannot be used has its own text, "Cannot lock", followed by the cause. A
        // lock that times out shows "Cannot create" instead, so the two outcomes can be told apart
        // on the screen.
        EXPECT_TRUE(row_showed(rig, 23, "Cannot lock SCORES.DAT: Permission denied")) << missing;
        EXPECT_TRUE(rig.console.empty()) << "the notice's key was read";
    }
}

// Where no key may be asked, the notice is drawn all the same and the result says that nobody has
// read it yet.
TEST(UpdateLocking, WithoutQuestionsTheNoticeIsLeftUnread) {
    Rig rig;
    LocklessFiles files;
    files.problem = "Permission denied";
    Table table;
    // No keys are queued, so any wait would end with the line gone. Getting "place 1" with no
    // reads shows that Questions::never skips the wait itself, and notice_unread leaves it to the
    // caller to give the player time to read the notice.
    const hall_of_fame::ScoresUpdate result = hall_of_fame::update_scores(
        rig.term, files, table, contender(50, 4, "Ann"), hall_of_fame::Questions::never);
    EXPECT_EQ(outcome(result.place), "place 1");
    EXPECT_TRUE(result.notice_unread);
    EXPECT_EQ(rig.console.reads, 0);
    EXPECT_TRUE(row_showed(rig, 23, "Cannot lock SCORES.DAT: Permission denied"));
}

}  // namespace

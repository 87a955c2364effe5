// Bringing SCORES.DAT up to date at the end of a run: creation, faults, and runs that share it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes.h"
#include "hall_of_fame/scores.h"
#include "hof_support.h"

namespace {

using hall_of_fame::HOF_PLACES;
using hall_of_fame::SCORES_FILE;
using hall_of_fame::Table;
using testing_support::DEFAULT_NAME;
using testing_support::default_record;
using testing_support::EndOfRun;
using testing_support::record;
using testing_support::Rig;
using testing_support::scores_file;

struct Update : ::testing::Test {
    Rig rig;
    Table table;

    int update(EndOfRun& run) {
        hall_of_fame::Contender c = run.contender();
        return hall_of_fame::update_scores(rig.term, rig.files, table, c);
    }
    std::string& file() { return rig.files.files[SCORES_FILE]; }
    bool has_file() const { return rig.files.files.count(SCORES_FILE) != 0; }
    Table file_table() {
        Table t;
        hall_of_fame::reset_scores(t);
        hall_of_fame::decode_scores(file(), t);
        return t;
    }
    // Whether a text was written anywhere on row 24 at some time.
    bool row24_showed(const std::string& text) {
        std::string row;
        for (const auto& w : rig.screen().log) {
            if (w.row == 24) {
                row += static_cast<char>(w.glyph);
            }
        }
        return row.find(text) != std::string::npos;
    }
};

std::string ten_records(int score) {
    std::vector<std::string> records;
    records.reserve(HOF_PLACES);
    for (int i = 0; i < HOF_PLACES; ++i) {
        records.push_back(record("Other" + std::to_string(i), score, 5));
    }
    return scores_file(records);
}

TEST_F(Update, MissingFileIsCreatedWithTenDefaultRecords) {
    EndOfRun run;
    run.players = 2;
    EXPECT_EQ(update(run), -1);
    ASSERT_TRUE(has_file());
    std::string defaults;
    for (int i = 0; i < HOF_PLACES; ++i) {
        defaults += default_record();
    }
    EXPECT_EQ(file(), defaults);
    EXPECT_TRUE(row24_showed("Initializing SCORES.DAT"));
    EXPECT_TRUE(rig.screen().blank(28, 24, 26)) << "the save blanks the message's words";
    EXPECT_EQ(std::string(table.hof_name[0]), DEFAULT_NAME);
}

// The file's state is reported once, as the run finds it; the save's failure each time.
TEST_F(Update, AFileThatCannotBeCreatedIsReportedOnceAndEachSaveFails) {
    rig.files.fail_replace = true;
    rig.console.type(" ");  // for the notice that the entry is not kept
    EndOfRun run(12, 2, "Ann");
    EXPECT_EQ(update(run), 0);
    const std::string& bytes = rig.written();
    auto count = [&](const std::string& text) {
        int n = 0;
        for (auto at = bytes.find(text); at != std::string::npos; at = bytes.find(text, at + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(count("Initializing SCORES.DAT"), 1);
    EXPECT_EQ(count("Cannot create SCORES.DAT"), 3) << "two saves, then the notice";
    EXPECT_FALSE(has_file());
    EXPECT_STREQ(table.hof_name[0], "Ann") << "the screen shows the table held in memory";
}

TEST_F(Update, MissingFileWithAQualifyingTotalHoldsTheEntry) {
    EndOfRun run(12, 2, "Ann");
    EXPECT_EQ(update(run), 0);
    const Table saved = file_table();
    EXPECT_STREQ(saved.hof_name[0], "Ann");
    EXPECT_EQ(saved.hof_score[0], 12);
    EXPECT_EQ(saved.hof_level[0], 2);
}

TEST_F(Update, FileIsNotRewrittenWithoutAnEntry) {
    struct Case {
        const char* what;
        std::string content;
        int total;
    };
    const Case cases[] = {
        {"empty file, total 0", "", 0},
        {"total equal to the tenth", ten_records(40), 40},
        {"a short file", record("Short", 9, 1).substr(0, 20), 0},
    };
    for (const Case& c : cases) {
        Rig local;
        local.files.files[SCORES_FILE] = c.content;
        EndOfRun run(c.total, 1, "Player 1");  // the default name: a qualifying total would ask
        hall_of_fame::Contender contender = run.contender();
        Table t;
        EXPECT_EQ(hall_of_fame::update_scores(local.term, local.files, t, contender), -1) << c.what;
        EXPECT_EQ(local.files.replaces, 0) << c.what;
        EXPECT_EQ(local.files.files[SCORES_FILE], c.content) << c.what;
        EXPECT_EQ(local.console.reads, 0) << c.what << ": no name question";
    }
}

TEST_F(Update, EmptyFileIsRewrittenWhenAnEntryIsMade) {
    file() = "";
    EndOfRun run(3, 1, "Ann");
    EXPECT_EQ(update(run), 0);
    EXPECT_EQ(file().size(), 280u);
    EXPECT_STREQ(file_table().hof_name[0], "Ann");
}

TEST_F(Update, EntryGoesIntoTheFileAndTheTableAlike) {
    file() = scores_file({record("Top", 500, 9), record("Next", 100, 3)});
    EndOfRun run(200, 4, "Ann");
    EXPECT_EQ(update(run), 1);
    const Table saved = file_table();
    for (int i = 0; i < HOF_PLACES; ++i) {
        EXPECT_STREQ(saved.hof_name[i], table.hof_name[i]);
        EXPECT_EQ(saved.hof_score[i], table.hof_score[i]);
        EXPECT_EQ(saved.hof_level[i], table.hof_level[i]);
    }
    EXPECT_STREQ(saved.hof_name[1], "Ann");
    EXPECT_STREQ(saved.hof_name[2], "Next");
}

TEST_F(Update, EmptyAnswerToTheNameQuestionLeavesTheFileUntouched) {
    const std::string old = scores_file({record("Top", 500, 9)});
    file() = old;
    rig.console.type("\r");
    EndOfRun run(200, 4, "Player 1");
    EXPECT_EQ(update(run), -1);
    EXPECT_EQ(rig.files.replaces, 0);
    EXPECT_EQ(file(), old);
    EXPECT_TRUE(row24_showed("Enter your name for the Hall of Fame: "));
}

TEST_F(Update, TypedNameIsEnteredUnderThatName) {
    rig.console.type("Zoe\r");
    EndOfRun run(200, 4, "Player 1");
    EXPECT_EQ(update(run), 0);
    EXPECT_STREQ(file_table().hof_name[0], "Zoe");
    EXPECT_STREQ(run.player_name, "Zoe");
}

TEST_F(Update, UnreadableFileIsNeverReplaced) {
    const std::string old = scores_file({record("Kept", 900, 9)});
    file() = old;
    rig.files.unreadable.insert(SCORES_FILE);
    rig.console.type(" ");  // for the notice that the entry is not kept
    EndOfRun run(50, 2, "Ann");
    EXPECT_EQ(update(run), 0) << "the run's entry is shown in the table of this run";
    EXPECT_EQ(rig.files.replaces, 0);
    EXPECT_EQ(file(), old);
    EXPECT_TRUE(row24_showed("Cannot read SCORES.DAT"));
    EXPECT_FALSE(row24_showed("Initializing"));
    EXPECT_EQ(rig.screen().text(23, 23, 36), "     Cannot read SCORES.DAT         ");
    EXPECT_EQ(rig.screen().colour(28, 23), 28) << "blinking light red";
    EXPECT_STREQ(table.hof_name[0], "Ann");
    EXPECT_EQ(std::string(table.hof_name[1]), DEFAULT_NAME);
}

TEST_F(Update, UnreadableFileWithoutAnEntryIsNotTouchedEither) {
    file() = "whatever";
    rig.files.unreadable.insert(SCORES_FILE);
    EndOfRun run;
    run.players = 2;
    EXPECT_EQ(update(run), -1);
    EXPECT_EQ(rig.files.replaces, 0);
    EXPECT_EQ(file(), "whatever");
}

TEST_F(Update, CannotCreateKeepsTheOldFileWholeAndShowsTheEntry) {
    const std::string old = scores_file({record("Old", 77, 7)});
    file() = old;
    rig.files.fail_replace = true;
    rig.console.type(" ");  // for the notice that the entry is not kept
    EndOfRun run(100, 3, "Ann");
    EXPECT_EQ(update(run), 0);
    EXPECT_EQ(rig.files.replaces, 1);
    EXPECT_EQ(file(), old);
    EXPECT_TRUE(row24_showed("Cannot create SCORES.DAT"));
    EXPECT_EQ(rig.screen().text(23, 23, 36), "     Cannot create SCORES.DAT       ");
    EXPECT_EQ(rig.screen().colour(28, 23), 28);
    EXPECT_STREQ(table.hof_name[0], "Ann");
    EXPECT_STREQ(table.hof_name[1], "Old");
}

TEST_F(Update, MissingFileThatCannotBeCreatedStaysMissing) {
    rig.files.fail_replace = true;
    EndOfRun run;
    run.players = 2;
    EXPECT_EQ(update(run), -1);
    EXPECT_FALSE(has_file());
    EXPECT_TRUE(row24_showed("Cannot create SCORES.DAT"));
}

// Another run saves its entry between this run's first look at the file and its own save.
TEST_F(Update, EntryOfARunThatSavedMeanwhileIsKept) {
    file() = scores_file({});
    int reads = 0;
    rig.files.before_read = [&](const std::string&) {
        if (++reads == 2) {
            file() = scores_file({record("Bob", 70, 6)});
        }
    };
    EndOfRun run(50, 4, "Ann");
    EXPECT_EQ(update(run), 1);
    const Table saved = file_table();
    EXPECT_STREQ(saved.hof_name[0], "Bob");
    EXPECT_EQ(saved.hof_score[0], 70);
    EXPECT_STREQ(saved.hof_name[1], "Ann");
    EXPECT_EQ(saved.hof_score[1], 50);
    EXPECT_STREQ(table.hof_name[0], "Bob") << "the screen shows what was saved";
    EXPECT_STREQ(table.hof_name[1], "Ann");
}

TEST_F(Update, EntryOfARunThatSavedWhileTheNameWasTypedIsKept) {
    file() = scores_file({record("Cy", 30, 3)});
    rig.console.on_empty = [&] {
        file() = scores_file({record("Bob", 70, 6), record("Cy", 30, 3)});
        rig.console.type("Zoe\r");
    };
    EndOfRun run(50, 4, "Player 1");
    EXPECT_EQ(update(run), 1);
    const Table saved = file_table();
    EXPECT_STREQ(saved.hof_name[0], "Bob");
    EXPECT_STREQ(saved.hof_name[1], "Zoe");
    EXPECT_STREQ(saved.hof_name[2], "Cy");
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
    EndOfRun run(50, 4, "Ann");
    EXPECT_EQ(update(run), 0);
    EXPECT_EQ(rig.files.replaces, 0);
    EXPECT_EQ(file(), old);
    EXPECT_FALSE(row24_showed("Cannot read")) << "the first read found the file readable";
    EXPECT_EQ(rig.screen().text(23, 23, 36), "     Cannot read SCORES.DAT         ");
    EXPECT_TRUE(rig.console.empty()) << "the notice waited for its key";
}

TEST_F(Update, TotalPushedOutByOtherRunsMeanwhileMakesNoEntry) {
    file() = scores_file({});
    int reads = 0;
    rig.files.before_read = [&](const std::string&) {
        if (++reads == 2) {
            file() = ten_records(100);
        }
    };
    EndOfRun run(50, 4, "Ann");
    EXPECT_EQ(update(run), -1);
    EXPECT_EQ(rig.files.replaces, 0);
    EXPECT_EQ(file(), ten_records(100));
    EXPECT_STREQ(table.hof_name[9], "Other9") << "the table shown is the file's";
}

TEST_F(Update, FileRemovedMeanwhileIsCreatedWithTheEntry) {
    file() = scores_file({});
    int reads = 0;
    rig.files.before_read = [&](const std::string&) {
        if (++reads == 2) {
            rig.files.files.erase(SCORES_FILE);
        }
    };
    EndOfRun run(50, 4, "Ann");
    EXPECT_EQ(update(run), 0);
    EXPECT_STREQ(file_table().hof_name[0], "Ann");
}

// Records whether the directory lock was held at every read, save and key read.
class WatchedFiles : public testing_support::FakeFiles {
  public:
    bool replace(const std::string& name, std::string_view bytes) override {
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
    EndOfRun run(50, 4, "Player 1");
    Table table;
    hall_of_fame::Contender c = run.contender();
    EXPECT_EQ(hall_of_fame::update_scores(rig.term, files, table, c), 0);

    EXPECT_EQ(reads_locked, (std::vector<bool>{true, true}));
    EXPECT_EQ(files.lock_names, (std::vector<std::string>{SCORES_FILE, SCORES_FILE}));
    EXPECT_EQ(files.saves_locked, (std::vector<bool>{true, true})) << "creation, then entry";
    EXPECT_EQ(typing_locked, (std::vector<bool>{false}));
    EXPECT_FALSE(files.locked) << "released at the end";
}

class LocklessFiles : public testing_support::FakeFiles {
  public:
    bool lock(const std::string&) override {
        ++locks;
        return false;
    }
    void unlock() override { ++unlocks; }
    int unlocks = 0;
};

TEST(UpdateLocking, WithoutALockTheSaveStillHappensAndNothingIsUnlocked) {
    Rig rig;
    LocklessFiles files;
    EndOfRun run(50, 4, "Ann");
    Table table;
    hall_of_fame::Contender c = run.contender();
    EXPECT_EQ(hall_of_fame::update_scores(rig.term, files, table, c), 0);
    EXPECT_EQ(files.locks, 2);
    EXPECT_EQ(files.unlocks, 0);
    ASSERT_EQ(files.files.count(SCORES_FILE), 1u);
}

}  // namespace

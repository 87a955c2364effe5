// tangoryl-scores on the fake files: its command line, a file printed under the game's lock, a
// missing file printed as the default table without a trace, an unreadable one refused, and a
// reset that goes the way of the game's save.
#include "commands/scores_command.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "fakes.h"
#include "hall_of_fame/bulletin.h"
#include "hall_of_fame/scores.h"
#include "hall_of_fame/stored_form.h"
#include "terminal/product.h"

namespace {

using commands::SCORES_USAGE;
using commands::ScoresCommand;
using hall_of_fame::BulletinFormat;

// Gives the parser what main would, with the program's name first; the vector is a copy, so the
// insertion leaves the test's case alone.
std::variant<ScoresCommand, std::string> parse(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "tangoryl-scores");
    return commands::parse_scores_command(static_cast<int>(arguments.size()), arguments.data());
}

// The command a parse should give, built by hand so that it can be compared whole. The default
// file, SCORES.DAT, is also what the parser must supply when none is named; remove and version
// keep the defaults of ScoresCommand.
ScoresCommand command(BulletinFormat format, bool reset, const char* file = "SCORES.DAT",
                      bool help = false) {
    ScoresCommand c;
    c.format = format;
    c.reset = reset;
    c.help = help;
    c.file = file;
    return c;
}

// The place counts from 1, as on the command line, so place 1 is index 0 of the table.
ScoresCommand removing(int place, const char* file = "SCORES.DAT") {
    ScoresCommand c = command(BulletinFormat::plain, false, file);
    c.remove = place;
    return c;
}

// Everything but the flag stays at the defaults of ScoresCommand, its file included, so the
// comparison also requires that --version changes nothing else.
ScoresCommand version() {
    ScoresCommand c;
    c.version = true;
    return c;
}

struct ScoresCommandLineCase {
    std::vector<const char*> arguments;
    std::variant<ScoresCommand, std::string> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of its
// type; without it a failing case would be shown as raw bytes. Each argument is quoted, which
// keeps an empty one visible.
void PrintTo(const ScoresCommandLineCase& c, std::ostream* out) {
    *out << "arguments";
    for (const char* argument : c.arguments) {
        *out << " \"" << argument << '"';
    }
}

class ScoresCommandLineTable : public ::testing::TestWithParam<ScoresCommandLineCase> {};

TEST_P(ScoresCommandLineTable, GivesTheCommandOrTheMessage) {
    EXPECT_EQ(parse(GetParam().arguments), GetParam().expected);
}

const std::string USAGE(SCORES_USAGE);
const std::string BAD_FORMAT =
    "tangoryl-scores: --format must be plain, ansi or utf-8 (it is \"html\").";

// Quotes the value as typed and not as a number: --remove= gives (it is "").
std::string BAD_PLACE(const std::string& value) {
    return "tangoryl-scores: --remove takes a place from 1 to 10 (it is \"" + value + "\").";
}

// The cases mark the edges of the parser. The -- ends the options, so "--odd name" after it is a
// file. Places 1 and 10 pass, 0 and 11 do not, and 01 reads as 1. The same place given twice is
// accepted, two different ones are not. A --remove with no value at all gets the usage, while
// --remove= has an empty value and gets the message about places. A longer word such as --removed
// is not taken for --remove, and neither - nor an empty word counts as a file.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ScoresCommandLineTable,
    ::testing::Values(
        ScoresCommandLineCase{{}, command(BulletinFormat::plain, false)},
        ScoresCommandLineCase{{"--format", "ansi"}, command(BulletinFormat::ansi, false)},
        ScoresCommandLineCase{{"--format=utf-8", "/srv/bbs/SCORES.DAT"},
                              command(BulletinFormat::utf8, false, "/srv/bbs/SCORES.DAT")},
        ScoresCommandLineCase{{"--format", "UTF8"}, command(BulletinFormat::utf8, false)},
        ScoresCommandLineCase{{"scores.dat", "--format", "plain"},
                              command(BulletinFormat::plain, false, "scores.dat")},
        ScoresCommandLineCase{{"--reset"}, command(BulletinFormat::plain, true)},
        ScoresCommandLineCase{{"--reset", "--", "--odd name"},
                              command(BulletinFormat::plain, true, "--odd name")},
        ScoresCommandLineCase{{"--help"},
                              command(BulletinFormat::plain, false, "SCORES.DAT", true)},
        ScoresCommandLineCase{{"--version"}, version()},
        ScoresCommandLineCase{{"--remove", "3"}, removing(3)},
        ScoresCommandLineCase{{"--remove=10", "/srv/HALL.DAT"}, removing(10, "/srv/HALL.DAT")},
        ScoresCommandLineCase{{"--remove", "01"}, removing(1)},
        ScoresCommandLineCase{{"--remove", "2", "--remove=2"}, removing(2)},
        ScoresCommandLineCase{{"--remove", "0"}, BAD_PLACE("0")},
        ScoresCommandLineCase{{"--remove", "11"}, BAD_PLACE("11")},
        ScoresCommandLineCase{{"--remove", "-1"}, BAD_PLACE("-1")},
        ScoresCommandLineCase{{"--remove=first"}, BAD_PLACE("first")},
        ScoresCommandLineCase{{"--remove="}, BAD_PLACE("")},
        ScoresCommandLineCase{{"--remove"}, USAGE},
        ScoresCommandLineCase{{"--remove", "2", "--remove", "3"}, USAGE},
        ScoresCommandLineCase{{"--reset", "--remove", "1"}, USAGE},
        ScoresCommandLineCase{{"--removed"}, USAGE},
        ScoresCommandLineCase{{"--format", "html"}, BAD_FORMAT},
        ScoresCommandLineCase{{"--format=html"}, BAD_FORMAT},
        ScoresCommandLineCase{{"--format"}, USAGE}, ScoresCommandLineCase{{"--colour"}, USAGE},
        ScoresCommandLineCase{{"-"}, USAGE}, ScoresCommandLineCase{{"one.dat", "two.dat"}, USAGE},
        ScoresCommandLineCase{{""}, USAGE}));

TEST(FolderAndName, SplitsAtTheLastSlash) {
    using Pair = std::pair<std::string, std::string>;
    EXPECT_EQ(commands::folder_and_name("SCORES.DAT"), Pair(".", "SCORES.DAT"));
    EXPECT_EQ(commands::folder_and_name("/var/games/tangoryl/SCORES.DAT"),
              Pair("/var/games/tangoryl", "SCORES.DAT"));
    // The slash is the whole folder here: cutting before it, as in the case above, would leave an
    // empty folder name.
    EXPECT_EQ(commands::folder_and_name("/SCORES.DAT"), Pair("/", "SCORES.DAT"));
    // The last slash ends the text, so the name is empty.
    EXPECT_EQ(commands::folder_and_name("node1/"), Pair("node1", ""));
}

// The fake files, holding a score file of a known table under the name the command is given.
struct ScoresFiles : ::testing::Test {
    // reset_scores fills in the default table first, so only index 0, place 1, is set apart from
    // it. The file is the table's encoded form at this moment: a later change to table reaches it
    // only when a test encodes it again.
    ScoresFiles() {
        hall_of_fame::reset_scores(table);
        table.hof_name[0] = hall_of_fame::HofName("Sam Spade");
        table.hof_score[0] = 1200;
        table.hof_level[0] = 7;
        files.files[NAME] = hall_of_fame::encode_scores(table);
    }

    // The name the fake files go by, passed to run_scores_command apart from the command. The
    // command's own file is the one quoted in messages, so a run told SCORES.DAT still reads
    // HALL.DAT here.
    static constexpr const char* NAME = "HALL.DAT";
    testing_support::FakeFiles files;
    hall_of_fame::Table table;
};

TEST_F(ScoresFiles, PrintsTheFileInEachFormatUnderTheLock) {
    std::vector<bool> locked_at_read;
    // Notes at each read whether the lock was held then. A look at the file before the lock is
    // taken is allowed, so only the last read has to be a locked one.
    files.before_read = [&](const std::string&) { locked_at_read.push_back(files.locked); };
    for (const BulletinFormat format :
         {BulletinFormat::plain, BulletinFormat::ansi, BulletinFormat::utf8}) {
        const commands::CommandResult result =
            commands::run_scores_command(command(format, false, "/x/HALL.DAT"), files, NAME);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, hall_of_fame::bulletin(table, format));
        EXPECT_EQ(result.err, "");
    }
    ASSERT_FALSE(locked_at_read.empty());
    EXPECT_TRUE(locked_at_read.back()) << "the file printed is the one read under the lock";
    EXPECT_FALSE(files.locked) << "the lock is let go";
    // Three runs, one lock each, taken under the bare name and not the path /x/HALL.DAT.
    EXPECT_EQ(files.lock_names, std::vector<std::string>(3, NAME));
    EXPECT_EQ(files.replaces, 0) << "a file printed is never written";
}

TEST_F(ScoresFiles, AMissingFileIsTheDefaultTableAndIsNotMade) {
    files.files.clear();
    const commands::CommandResult result =
        commands::run_scores_command(command(BulletinFormat::plain, false), files, NAME);
    hall_of_fame::Table defaults;
    hall_of_fame::reset_scores(defaults);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, hall_of_fame::bulletin(defaults, BulletinFormat::plain));
    EXPECT_TRUE(files.files.empty());
    EXPECT_EQ(files.replaces, 0);
    EXPECT_EQ(files.locks, 0) << "no lock, which would make a lock file beside it";
}

TEST_F(ScoresFiles, AnUnreadableFileIsRefusedInOneLine) {
    files.unreadable.insert(NAME);
    const commands::CommandResult result = commands::run_scores_command(
        command(BulletinFormat::ansi, false, "/srv/bbs/HALL.DAT"), files, NAME);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    // The message quotes the path as the command has it, although the file is kept as HALL.DAT,
    // and the output stays empty so that nothing can pass for a bulletin.
    EXPECT_EQ(result.err, "tangoryl-scores: cannot read /srv/bbs/HALL.DAT\n");
}

TEST_F(ScoresFiles, ResetWritesTheDefaultTableUnderTheLockAndPrintsNothing) {
    const commands::CommandResult result =
        commands::run_scores_command(command(BulletinFormat::plain, true), files, NAME);
    hall_of_fame::Table defaults;
    hall_of_fame::reset_scores(defaults);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(files.files[NAME], hall_of_fame::encode_scores(defaults));
    EXPECT_EQ(files.lock_names, std::vector<std::string>{NAME});
    EXPECT_FALSE(files.locked);
}

TEST_F(ScoresFiles, AResetThatCannotBeSavedKeepsTheFileAndSaysSo) {
    // Makes the fake's replace fail once the lock is had, so the last check shows that the lock is
    // let go on the failing path too.
    files.fail_replace = true;
    const std::string before = files.files[NAME];
    const commands::CommandResult result = commands::run_scores_command(
        command(BulletinFormat::plain, true, "SCORES.DAT"), files, NAME);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "tangoryl-scores: cannot write SCORES.DAT\n");
    EXPECT_EQ(files.files[NAME], before);
    EXPECT_FALSE(files.locked);
}

// Another process holds the lock past the deadline: a reset writes nothing and says so, and a
// print shows the file as it stands.
TEST_F(ScoresFiles, ALockThatTimesOutWritesNothing) {
    files.lock_status = platform::LockStatus::timed_out;
    const std::string before = files.files[NAME];
    const commands::CommandResult reset = commands::run_scores_command(
        command(BulletinFormat::plain, true, "SCORES.DAT"), files, NAME);
    EXPECT_EQ(reset.status, 1);
    EXPECT_EQ(reset.err, "tangoryl-scores: cannot write SCORES.DAT\n");
    EXPECT_EQ(files.replaces, 0);
    EXPECT_EQ(files.files[NAME], before);
    // lock_status is still timed_out for this run: a print goes on without the lock, where the
    // reset had to give up.
    const commands::CommandResult print =
        commands::run_scores_command(command(BulletinFormat::plain, false), files, NAME);
    EXPECT_EQ(print.status, 0);
    EXPECT_EQ(print.out, hall_of_fame::bulletin(table, BulletinFormat::plain));
}

TEST_F(ScoresFiles, HelpPrintsTheUsage) {
    const commands::CommandResult result = commands::run_scores_command(
        command(BulletinFormat::plain, false, "SCORES.DAT", true), files, NAME);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, std::string(SCORES_USAGE) + "\n");
    EXPECT_EQ(files.locks, 0);
}

TEST_F(ScoresFiles, VersionPrintsTheNameAndVersion) {
    const commands::CommandResult result = commands::run_scores_command(version(), files, NAME);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "tangoryl-scores 1.02\n");
    EXPECT_EQ(files.locks, 0);
    char printed[16];
    // The number is printed with two decimals and must equal VERSION_TEXT. The 1.02 expected above
    // is written out by hand, so a new version needs a change there as well.
    std::snprintf(printed, sizeof printed, "%.2f", static_cast<double>(terminal::program_version));
    EXPECT_EQ(terminal::VERSION_TEXT, printed) << "the commands print the game's own version";
}

// A table of four entries, Ann 900 to Dan 600, for removing one of them.
struct RemoveFiles : ScoresFiles {
    // The base's constructor has already run, and its file is replaced here; index 0 goes from Sam
    // Spade to Ann. Entry i scores 900 - 100 * i at level 9 - i, so Dan, i = 3, has 600 at level
    // 6. Places 5 to 10 keep the defaults.
    RemoveFiles() {
        const char* names[] = {"Ann", "Bob", "Cy", "Dan"};
        for (int i = 0; i < 4; ++i) {
            table.hof_name[i] = hall_of_fame::HofName(names[i]);
            table.hof_score[i] = static_cast<std::int16_t>(900 - 100 * i);
            table.hof_level[i] = static_cast<std::int16_t>(9 - i);
        }
        files.files[NAME] = hall_of_fame::encode_scores(table);
    }
    // Decodes the file anew at each call, so a check sees what the command wrote and not the
    // fixture's table.
    hall_of_fame::Table stored() { return hall_of_fame::decode_scores(files.files[NAME]); }
};

TEST_F(RemoveFiles, TakesOneEntryOutUnderTheLockAndTheRestMoveUp) {
    std::vector<bool> locked_at_read;
    files.before_read = [&](const std::string&) { locked_at_read.push_back(files.locked); };
    const commands::CommandResult result = commands::run_scores_command(removing(2), files, NAME);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "Removed place 2: Bob, 800 points at level 8.\n");
    EXPECT_EQ(result.err, "");
    // Place 2 was index 1, Bob. Cy moves from index 2 to 1 and Dan from 3 to 2, with their scores
    // and levels; index 3 onward must hold defaults, so that Dan is not left behind a second time.
    const hall_of_fame::Table after = stored();
    EXPECT_EQ(after.hof_name[0].text(), "Ann");
    EXPECT_EQ(after.hof_name[1].text(), "Cy");
    EXPECT_EQ(after.hof_score[1], 700);
    EXPECT_EQ(after.hof_level[1], 7);
    EXPECT_EQ(after.hof_name[2].text(), "Dan");
    for (int i = 3; i < hall_of_fame::HOF_PLACES; ++i) {
        EXPECT_TRUE(hall_of_fame::is_default_entry(after, i)) << i;
    }
    ASSERT_FALSE(locked_at_read.empty());
    EXPECT_TRUE(locked_at_read.back()) << "the table changed is the one read under the lock";
    EXPECT_EQ(files.lock_names, std::vector<std::string>{NAME});
    EXPECT_EQ(files.replaces, 1);
    EXPECT_FALSE(files.locked);
}

// The removed entry's name comes in the charset the table is printed in, never with a control
// byte.
TEST_F(RemoveFiles, SaysTheNameAsTheTableIsPrintedInEachFormat) {
    struct Case {
        hall_of_fame::BulletinFormat format;
        const char* said;
    };
    // Byte 0x89 is an e with diaeresis in the PC's code page 437: plain prints ? for it, ansi
    // passes the byte on, and utf8 writes C3 AB. Byte 0x1B is ESC, which becomes ? in all three,
    // so a stored name cannot start an escape sequence on the terminal. In the source, \? is
    // simply a question mark.
    const Case cases[] = {
        {hall_of_fame::BulletinFormat::plain, "Removed place 1: Zo?\?, 900 points at level 9.\n"},
        {hall_of_fame::BulletinFormat::ansi, "Removed place 1: Zo\x89?, 900 points at level 9.\n"},
        {hall_of_fame::BulletinFormat::utf8,
         "Removed place 1: Zo\xC3\xAB?, 900 points at level 9.\n"},
    };
    table.hof_name[0] = hall_of_fame::HofName("Zo\x89\x1B");
    const std::string with_zoe = hall_of_fame::encode_scores(table);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        // Put back for each case: the run before it took place 1 out, and without this the second
        // case would remove Bob.
        files.files[NAME] = with_zoe;
        commands::ScoresCommand command = removing(1);
        // removing() sets the plain format, so the case's own has to be set after it.
        command.format = c.format;
        const commands::CommandResult result = commands::run_scores_command(command, files, NAME);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, c.said);
        EXPECT_EQ(stored().hof_name[0].text(), "Bob");
    }
}

TEST_F(RemoveFiles, TheFirstAndTheTenthPlace) {
    // Fills indexes 4 to 9, so that all ten places are taken, with scores 96 down to 91 that stay
    // below Dan's 600.
    for (int i = 4; i < hall_of_fame::HOF_PLACES; ++i) {
        table.hof_name[i] = hall_of_fame::HofName("Eve");
        table.hof_score[i] = static_cast<std::int16_t>(100 - i);
        table.hof_level[i] = 1;
    }
    files.files[NAME] = hall_of_fame::encode_scores(table);
    ASSERT_EQ(commands::run_scores_command(removing(10), files, NAME).status, 0);
    hall_of_fame::Table expected = table;
    // hof_remove takes an index, the command a place: place 10 is index 9. Nothing stands below it
    // to move up, so it just becomes a default entry.
    hall_of_fame::hof_remove(expected, 9);
    EXPECT_EQ(stored(), expected);
    EXPECT_TRUE(hall_of_fame::is_default_entry(expected, 9));
    ASSERT_EQ(commands::run_scores_command(removing(1), files, NAME).status, 0);
    EXPECT_EQ(stored().hof_name[0].text(), "Bob");
    // Place 9 was index 8, with 100 - 8 = 92. Once place 1 is removed it is index 7, and index 8
    // is left with the default.
    EXPECT_EQ(stored().hof_score[7], 92) << "place 9's entry moved up to place 8";
    EXPECT_TRUE(hall_of_fame::is_default_entry(stored(), 8));
}

// A place that holds no entry, or a file that is not there: nothing to remove, nothing written.
TEST_F(RemoveFiles, APlaceWithoutAnEntryIsRefusedAndNothingIsWritten) {
    const std::string before = files.files[NAME];
    const commands::CommandResult result =
        commands::run_scores_command(removing(5, "/srv/HALL.DAT"), files, NAME);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "tangoryl-scores: place 5 of /srv/HALL.DAT holds no entry\n");
    EXPECT_EQ(files.files[NAME], before);
    EXPECT_EQ(files.replaces, 0);

    files.files.clear();
    // Counted from here, since the run above is free to have taken the lock to read the file.
    const int locks_before = files.locks;
    const commands::CommandResult missing = commands::run_scores_command(removing(1), files, NAME);
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "tangoryl-scores: place 1 of SCORES.DAT holds no entry\n");
    EXPECT_TRUE(files.files.empty()) << "no file is made";
    EXPECT_EQ(files.locks, locks_before) << "no lock, which would make a lock file beside it";
}

// A lock file that cannot be used (made by a user without group write, or in a folder this user
// may not write) leaves the file as it is, as it does for a run's save: written without the lock,
// a removal or a reset could undo a run's save made at the same moment, or be undone by it.
TEST_F(RemoveFiles, ALockFileThatCannotBeUsedWritesNothingAndSaysWhy) {
    files.lock_status = platform::LockStatus::unavailable;
    // This text ends up in the message's brackets, which tells the case from a lock that timed
    // out, where the message says only that the file cannot be written.
    files.problem = "Permission denied";
    const std::string before = files.files[NAME];
    const std::string said =
        "tangoryl-scores: cannot lock SCORES.DAT (Permission denied); nothing written\n";
    const commands::CommandResult removal = commands::run_scores_command(removing(1), files, NAME);
    EXPECT_EQ(removal.status, 1);
    EXPECT_EQ(removal.out, "") << "nothing is said to be removed";
    EXPECT_EQ(removal.err, said);
    const commands::CommandResult reset = commands::run_scores_command(
        command(BulletinFormat::plain, true, "SCORES.DAT"), files, NAME);
    EXPECT_EQ(reset.status, 1);
    EXPECT_EQ(reset.err, said);
    EXPECT_EQ(files.replaces, 0);
    EXPECT_EQ(files.files[NAME], before);
    EXPECT_FALSE(files.locked);
}

TEST_F(RemoveFiles, ALockNotHadOrAFailedWriteLeavesTheFileAsItWas) {
    const std::string before = files.files[NAME];
    // Both ways of not getting the lock give the same message. lock_status stays as the loop left
    // it until it is put back to held below.
    for (const platform::LockStatus status :
         {platform::LockStatus::timed_out, platform::LockStatus::interrupted}) {
        files.lock_status = status;
        const commands::CommandResult result =
            commands::run_scores_command(removing(1), files, NAME);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "tangoryl-scores: cannot write SCORES.DAT\n");
        EXPECT_EQ(files.replaces, 0);
    }
    files.lock_status = platform::LockStatus::held;
    files.fail_replace = true;
    // The lock is had now and the write fails: the line that reports a removal may come only after
    // the replace has worked.
    const commands::CommandResult failed = commands::run_scores_command(removing(1), files, NAME);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "") << "nothing is said to be removed";
    EXPECT_EQ(failed.err, "tangoryl-scores: cannot write SCORES.DAT\n");
    EXPECT_EQ(files.files[NAME], before);
    EXPECT_FALSE(files.locked);
    // Cleared so that the read is the one thing that fails.
    files.fail_replace = false;
    files.unreadable.insert(NAME);
    EXPECT_EQ(commands::run_scores_command(removing(1), files, NAME).err,
              "tangoryl-scores: cannot read SCORES.DAT\n");
}

}  // namespace

// The Hall of Fame screen: drawn from a table and the run's place, and shown at the end of a run.
#include "hall_of_fame/screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes.h"
#include "hall_of_fame/score_file.h"
#include "hof_support.h"
#include "terminal/product.h"

namespace {

using hall_of_fame::HOF_PLACES;
using hall_of_fame::Place;
using hall_of_fame::SCORES_FILE;
using hall_of_fame::Table;
using testing_support::contender;
using testing_support::default_table;
using testing_support::record;
using testing_support::Rig;
using testing_support::scores_file;
using testing_support::set_entry;
using testing_support::VirtualScreen;

// The twelve boxes are five columns wide with a blank between them and start at column 5 of the
// screen. Box 3 therefore has its middle at 5 + 12 + 2 = 19 and box 10 at 5 + 54 + 2 = 61, the
// columns of the frame's sides, which is why these two carry a joint.
const std::string TOP_EDGES =
    "┌───┐ ┌───┐ ┌─┴─┐ ┌───┐ ┌───┐ ┌───┐ ┌───┐ ┌───┐ ┌───┐ ┌─┴─┐ ┌───┐ ┌───┐";
// The joints open downwards here, so that the side of the frame goes on below the boxes.
const std::string BOTTOM_EDGES =
    "└───┘ └───┘ └─┬─┘ └───┘ └───┘ └───┘ └───┘ └───┘ └───┘ └─┬─┘ └───┘ └───┘";

// Repeats a whole string, because a line-drawing character takes several bytes in UTF-8 and the
// fill constructor of std::string repeats a single char. A count of 0 gives an empty string.
std::string repeat(const std::string& s, int n) {
    std::string r;
    for (int k = 0; k < n; ++k) {
        r += s;
    }
    return r;
}

// Place 1 stands on row 9 and row 10 is left blank, so place 2 is on row 11 and place 10 on row
// 19.
int place_row(int p) {
    return p == 1 ? 9 : 9 + p;
}

// Checks the 39 columns of the place's text, then the frame and the blank next to it on both
// sides, which must stay dark grey on black even when the row is highlighted. The value 16 in a
// colour means blinking: 31 is white, 15, plus 16. A failed ASSERT leaves this function but not
// the test that called it.
void expect_row_colours(const VirtualScreen& screen, int p, int colour, int background) {
    const int row = place_row(p);
    for (int x = 21; x <= 59; ++x) {
        ASSERT_EQ(screen.colour(x, row), colour) << "place " << p << " column " << x;
        ASSERT_EQ(screen.background(x, row), background) << "place " << p << " column " << x;
    }
    for (const int x : {19, 20, 60, 61}) {
        EXPECT_EQ(screen.colour(x, row), 8) << "frame of place " << p << " column " << x;
        EXPECT_EQ(screen.background(x, row), 0) << "frame of place " << p;
    }
}

// The table drawn on its own, without a file or a key.
struct Drawing : ::testing::Test {
    // GoogleTest builds a new fixture for each test, so the bytes written and the counts of clears
    // and reads belong to one test.
    Rig rig;

    // Returns the rig's own screen by reference; it shows what the terminal was sent, decoded,
    // while rig.written() gives the same output as raw bytes.
    const VirtualScreen& draw(const Table& table, Place new_entry) {
        hall_of_fame::draw_hall_of_fame(rig.term, table, new_entry);
        return rig.screen();
    }
};

TEST_F(Drawing, BoxesFrameAndJointsFormOneDrawing) {
    const VirtualScreen& s = draw(default_table(), std::nullopt);
    // The 18 blanks put the left corner in column 19, and 41 bars after it put the right corner in
    // column 61.
    EXPECT_EQ(s.row_text(1), std::string(18, ' ') + "┌" + repeat("─", 41) + "┐");
    EXPECT_EQ(s.row_text(2), "    " + TOP_EDGES);
    EXPECT_EQ(s.row_text(3),
              "    │   │ │   │ │ T │ │ A │ │ N │ │ G │ │ O │ │ R │ │ Y │ │ L │ │   │ │   │");
    EXPECT_EQ(s.row_text(4), "    " + BOTTOM_EDGES);
    EXPECT_EQ(s.row_text(5), "    " + TOP_EDGES);
    EXPECT_EQ(s.row_text(6),
              "    │ H │ │ A │ │ L │ │ L │ │   │ │ O │ │ F │ │   │ │ F │ │ A │ │ M │ │ E │");
    EXPECT_EQ(s.row_text(7), "    " + BOTTOM_EDGES);
    const std::string side = std::string(18, ' ') + "│" + std::string(41, ' ') + "│";
    EXPECT_EQ(s.row_text(8), side);
    EXPECT_EQ(s.row_text(10), side);
    EXPECT_EQ(s.row_text(20), side);
    EXPECT_EQ(s.row_text(21), std::string(18, ' ') + "└" + repeat("─", 41) + "┘");
    EXPECT_EQ(s.text(22, 22, static_cast<int>(terminal::MAKERS_NOTICE.size())),
              terminal::MAKERS_NOTICE);
    EXPECT_EQ(s.colour(22, 22), 8);

    // The frame's sides run unbroken from the bar on row 1 to its bottom on row 21, through
    // the joints of boxes 3 and 10.
    for (const int x : {19, 61}) {
        EXPECT_EQ(s.text(x, 2, 1), "┴");
        EXPECT_EQ(s.text(x, 4, 1), "┬");
        EXPECT_EQ(s.text(x, 5, 1), "┴");
        EXPECT_EQ(s.text(x, 7, 1), "┬");
        for (int row = 8; row <= 20; ++row) {
            EXPECT_EQ(s.text(x, row, 1), "│") << "column " << x << " row " << row;
        }
    }
    // Letters in their colours, everything else of the boxes in dark grey.
    for (int x = 5; x <= 75; ++x) {
        for (const int row : {2, 3, 4, 5, 6, 7}) {
            // The title fills boxes 3 to 10, with letters in columns 19, 25 and so on up to 61.
            // The two boxes at either end are empty and count as dark grey.
            const bool title_letter = row == 3 && x >= 19 && x <= 61 && (x - 19) % 6 == 0;
            // The subtitle uses the middles of all twelve boxes, columns 7 to 73. The blanks
            // between its words stand in such middles too and are expected in the letters' colour.
            const bool subtitle_letter = row == 6 && (x - 7) % 6 == 0;
            const int expected = title_letter ? 15 : subtitle_letter ? 14 : 8;
            ASSERT_EQ(s.colour(x, row), expected) << "column " << x << " row " << row;
        }
    }
    for (int x = 19; x <= 61; ++x) {
        ASSERT_EQ(s.colour(x, 1), 8);
        ASSERT_EQ(s.colour(x, 21), 8);
    }
    EXPECT_EQ(s.clears, 1);
    EXPECT_EQ(rig.console.reads, 0) << "drawing waits for nothing";
}

// The letters' rows go out in pieces: the boxes' sides in dark grey, each letter in its colour.
TEST_F(Drawing, TitleRowIsSentAsBoxSidesAndLetters) {
    draw(default_table(), std::nullopt);
    const std::string dark = "\x1b[0;1;30;40m";
    // The cursor goes to row 3, column 5. The first dark piece draws boxes 1 and 2 and the left
    // side of box 3, up to the blank before the T.
    std::string title = "\x1b[3;5H" + dark + "\xB3   \xB3 \xB3   \xB3 \xB3 ";
    // Made into a std::string because a loop over the bare literal would also visit its
    // terminating zero byte.
    for (const char letter : std::string("TANGORYL")) {
        // After a letter comes the right side of its box and the left side of the next, in one
        // dark piece; after the L, that next box is the empty box 11.
        title += "\x1b[0;1;37;40m" + std::string(1, letter) + dark + " \xB3 \xB3 ";
    }
    // The rest of box 11 and box 12 go out as a piece of their own, with the colour code repeated
    // although the colour has not changed. The search is for exact bytes, so a different split of
    // the row fails here even if the screen looks the same.
    title += dark + "  \xB3 \xB3   \xB3";
    EXPECT_NE(rig.written().find(title), std::string::npos);
}

TEST_F(Drawing, DefaultPlacesShowLinesAndSingleZeros) {
    const VirtualScreen& s = draw(default_table(), std::nullopt);
    for (int p = 1; p <= HOF_PLACES; ++p) {
        // Named: g++ 12 at -O3 warns falsely (-Wrestrict) on "literal" + temporary.
        const std::string digits = std::to_string(p);
        // Numbers are right-aligned in two columns, so the 10 begins one column before the single
        // digits.
        const std::string number = p < 10 ? " " + digits : digits;
        // The whole width of the frame, columns 19 to 61: bar and blanks 3, number 2, gap 2, name
        // 11, gap 9, score 6, gap 5, level 2, blanks and bar 3, together 43. The score thus ends
        // in column 51 and the level in column 58.
        EXPECT_EQ(s.text(19, place_row(p), 43), "│  " + number + "  " + repeat("─", 11) +
                                                    std::string(9, ' ') + "     0" +
                                                    std::string(5, ' ') + " 0  │")
            << "place " << p;
    }
    expect_row_colours(s, 1, 9, 0);
    for (int p = 2; p <= HOF_PLACES; ++p) {
        expect_row_colours(s, p, 3, 0);
    }
}

TEST_F(Drawing, PlaceRowColumnsAndCutName) {
    Table table = default_table();
    // The name has twelve letters, as many as the entry takes from a record, but the row shows
    // eleven. The score is the largest a 16-bit field holds.
    set_entry(table, 0, "ABCDEFGHIJKL", 32767, 12);
    // The smallest 16-bit score needs all six columns of the score field, sign included, and must
    // neither push the level aside nor touch the name.
    set_entry(table, 1, "Bo", -32768, -1);
    const VirtualScreen& s = draw(table, std::nullopt);
    EXPECT_EQ(s.text(21, 9, 39), "  1  ABCDEFGHIJK          32767     12 ");
    EXPECT_EQ(s.text(21, 11, 39), "  2  Bo                  -32768     -1 ");
}

TEST_F(Drawing, NewEntryAtPlaceOneBlinksWhiteOnBlue) {
    Table table = default_table();
    set_entry(table, 0, "Ann", 1, 1);
    // The 0 is an index and means place 1; having no new entry is std::nullopt, so a place of 0
    // must not be taken for none.
    const VirtualScreen& s = draw(table, 0);
    EXPECT_EQ(s.text(26, 9, 3), "Ann");
    // Colour 31 is blinking white and background 1 is blue. For the new entry this replaces the
    // light blue that place 1 has otherwise.
    expect_row_colours(s, 1, 31, 1);
    for (int p = 2; p <= HOF_PLACES; ++p) {
        expect_row_colours(s, p, 3, 0);
    }
}

TEST_F(Drawing, NewEntryAtPlaceTenBlinksAndPlaceOneStaysLightBlue) {
    Table table = default_table();
    // Scores 100 down to 92 fill the first nine places and leave index 9 for the new entry.
    for (int i = 0; i < 9; ++i) {
        set_entry(table, i, "Old" + std::to_string(i), 100 - i, 3);
    }
    set_entry(table, 9, "Ann", 5, 2);
    const VirtualScreen& s = draw(table, 9);
    // From column 22 the text begins with the two-digit number; 15 columns take in the gap and the
    // full name field up to column 36.
    EXPECT_EQ(s.text(22, 19, 15), "10  Ann        ");
    expect_row_colours(s, 10, 31, 1);
    expect_row_colours(s, 1, 9, 0);
    for (int p = 2; p <= 9; ++p) {
        expect_row_colours(s, p, 3, 0);
    }
}

TEST_F(Drawing, NewEntryRowIsSentAsFramePlainTextFrame) {
    Table table = default_table();
    set_entry(table, 0, "Ann", 7, 3);
    draw(table, 0);
    // The blanks are 8 to fill the name field after "Ann", 9 between name and score, and 5 that
    // pad the 7 to six columns; then 5 between score and level and 1 that pads the 3 to two.
    const std::string text =
        "  1  Ann" + std::string(8 + 9 + 5, ' ') + "7" + std::string(5 + 1, ' ') + "3 ";
    ASSERT_EQ(text.size(), 39u);
    // The frame goes out before and after in its own colour, and the row's text in one unbroken
    // piece between. The frame's code starts with 0, which resets the attributes, so the blinking
    // ends before the right side is drawn.
    const std::string expected =
        "\x1b[9;19H\x1b[0;1;30;40m\xB3 \x1b[5;1;37;44m" + text + "\x1b[0;1;30;40m \xB3";
    EXPECT_NE(rig.written().find(expected), std::string::npos);
}

TEST_F(Drawing, ControlBytesOfANameDoNotReachTheTerminal) {
    Table table = default_table();
    set_entry(table, 0, "A\x1b[2J\x07Z", 9, 1);
    // DEL counts as a control byte too, and a raw CR and LF would have moved the cursor out of the
    // row.
    set_entry(table, 1, "\x7F\x0D\x0A", 8, 1);
    const VirtualScreen& s = draw(table, std::nullopt);
    // One question mark for each control byte keeps the name's length, so the columns after it do
    // not shift.
    EXPECT_EQ(s.text(26, 9, 11), "A?[2J?Z    ");
    EXPECT_EQ(s.text(26, 11, 11), "???        ");
    // The one clear is the drawing's own; a second would mean that the sequence inside the name
    // had reached the terminal.
    EXPECT_EQ(s.clears, 1);
    EXPECT_EQ(s.text(60, 9, 2), " │") << "the frame stays in its place";
    EXPECT_EQ(s.text(60, 11, 2), " │");
}

// --- At the end of a run ---

struct HallOfFame : ::testing::Test {
    Rig rig;
    // Filled by show_hall_of_fame and kept in the fixture, so that a test can look at the entry in
    // memory after the screen has ended.
    Table table;

    // Shows the Hall of Fame for a run and presses a key at its prompt.
    bool show(const hall_of_fame::Contender& run) {
        // The key is queued before the call, because the call does not return until its waits are
        // over. Keys that a test types before show() are read first, for example a name and its
        // Enter.
        rig.console.type(" ");
        return hall_of_fame::show_hall_of_fame(rig.term, rig.files, table, run).seen.has_value();
    }
    // The screen as it stands at the "Press any key to continue" prompt.
    VirtualScreen at_prompt() {
        const std::string& bytes = rig.written();
        // The last prompt is the Hall of Fame's own; a notice about the file uses the same words
        // earlier in the run.
        const std::size_t prompt = bytes.rfind("Press any key to continue");
        EXPECT_NE(prompt, std::string::npos);
        VirtualScreen screen;
        // Replays the output up to and including the prompt, whose text is 25 characters long. The
        // rig's own screen is of no use for this, as by now the key has been read and the prompt
        // blanked.
        screen.feed(std::string_view(bytes).substr(0, prompt + 25));
        return screen;
    }
};

TEST_F(HallOfFame, FirstRunWithoutAFileCreatesItAndShowsTenDefaultPlaces) {
    // With two players the run gets no entry, although its 500 points would beat the default
    // zeros.
    EXPECT_TRUE(show(contender(500, 1, "Ann", 2)));
    const VirtualScreen s = at_prompt();
    for (int p = 1; p <= HOF_PLACES; ++p) {
        EXPECT_EQ(s.text(26, place_row(p), 11), repeat("─", 11)) << "place " << p;
    }
    expect_row_colours(s, 1, 9, 0);
    for (int p = 2; p <= HOF_PLACES; ++p) {
        expect_row_colours(s, p, 3, 0);
    }
    EXPECT_EQ(rig.files.files.count(SCORES_FILE), 1u) << "the missing file was created";
}

// What became of SCORES.DAT comes back with the end of the screen, also when the line is gone
// at its prompt.
TEST_F(HallOfFame, TellsWhatBecameOfTheFile) {
    const hall_of_fame::HallOfFameEnd shown =
        hall_of_fame::show_hall_of_fame(rig.term, rig.files, table, contender(500, 1, "Ann", 2));
    // No key was typed and none is supplied when the console runs dry, so the wait at the prompt
    // ends with the line gone.
    EXPECT_EQ(shown.seen, terminal::Stop::line_gone) << "no key came for the prompt";
    EXPECT_EQ(shown.file, hall_of_fame::FileOutcome::created);

    Rig again;
    // The second run gets a new rig but the files of the first, so it finds the SCORES.DAT that
    // the first one created.
    again.files.files = rig.files.files;
    again.console.type(" ");
    const hall_of_fame::HallOfFameEnd second =
        hall_of_fame::show_hall_of_fame(again.term, again.files, table, contender(9, 1, "Bob"));
    EXPECT_TRUE(second.seen);
    // The file is there and takes the entry, so there is nothing to tell about it.
    EXPECT_EQ(second.file, hall_of_fame::FileOutcome::none);
}

TEST_F(HallOfFame, ShowsTheFilesPlacesWithTheRunsEntryBlinking) {
    std::vector<std::string> records;
    records.reserve(9);
    // Nine records with scores 100 down to 92; scores_file adds a default record as the tenth. A
    // total of 5 beats that zero and nothing else, which puts the run at place 10.
    for (int i = 0; i < 9; ++i) {
        records.push_back(record("Old" + std::to_string(i), 100 - i, 3));
    }
    rig.files.files[SCORES_FILE] = scores_file(records);
    EXPECT_TRUE(show(contender(5, 2, "Ann")));
    const VirtualScreen s = at_prompt();
    EXPECT_EQ(s.text(22, 19, 15), "10  Ann        ");
    expect_row_colours(s, 10, 31, 1);
    EXPECT_EQ(s.text(26, 9, 4), "Old0");
    expect_row_colours(s, 1, 9, 0);
}

TEST_F(HallOfFame, RowsAreDrawnInTheirOrderAfterTheNameQuestion) {
    // The name "Player 1" brings up the question for a name. These keys answer it, and the blank
    // that show() adds is left for the prompt.
    rig.console.type("Zoe\r");
    EXPECT_TRUE(show(contender(7, 3, "Player 1")));
    const std::string& bytes = rig.written();
    // The echo of the typed name marks the question in the output, so the clear searched for next
    // is one that comes after it.
    const std::size_t question_end = bytes.find("Zoe");
    ASSERT_NE(question_end, std::string::npos);
    const std::size_t clear = bytes.find("\x1b[2J", question_end);
    ASSERT_NE(clear, std::string::npos) << "the screen is cleared after the name question";
    // The rows written after the clear, in the order of writing.
    VirtualScreen after;
    // Starting at the clear keeps the question's own writes out of the log.
    after.feed(std::string_view(bytes).substr(clear));
    std::vector<int> rows;
    for (const auto& w : after.log) {
        // Several writes in a row on the same screen row count once, so the list holds the order
        // of rows and not the number of pieces.
        if (rows.empty() || rows.back() != w.row) {
            rows.push_back(w.row);
        }
    }
    // Row 10, the blank one under place 1, is drawn after the ten places and just before row 20.
    // Row 23 is missing because there was no notice, and row 24 is the prompt.
    EXPECT_EQ(rows, (std::vector<int>{1,  2,  3,  4,  5,  6,  7,  8,  9,  11, 12, 13,
                                      14, 15, 16, 17, 18, 19, 10, 20, 21, 22, 24}));
    EXPECT_EQ(after.text(26, 9, 3), "Zoe") << "the name typed stands in the table";
}

TEST_F(HallOfFame, WaitsForAKeyThenBlanksThePrompt) {
    EXPECT_TRUE(show(contender(40, 6, "Ann")));
    EXPECT_TRUE(rig.console.empty()) << "the key was read";
    EXPECT_EQ(at_prompt().text(28, 24, 25), "Press any key to continue");
    EXPECT_EQ(at_prompt().colour(28, 24), 3);
    // at_prompt() rebuilds the moment before the key, while rig.screen() stands at the end of the
    // run, so the two together show the prompt come and go.
    EXPECT_TRUE(rig.screen().blank(28, 24, 25)) << "the prompt is blanked after the key";
    EXPECT_EQ(table.hof_name[0].text(), "Ann");
}

TEST_F(HallOfFame, ShowsTheTableInMemoryWhenTheFileCannotBeWritten) {
    // Makes saving fail, so the entry can live in the table in memory alone. The run then waits
    // twice: the key typed here is for the notice, and the one from show() for the prompt.
    rig.files.fail_replace = true;
    rig.console.type(" ");  // for the notice that the entry is not kept
    EXPECT_TRUE(show(contender(30, 2, "Ann")));
    const VirtualScreen s = at_prompt();
    EXPECT_EQ(s.text(26, 9, 3), "Ann");
    expect_row_colours(s, 1, 31, 1);
    EXPECT_EQ(rig.files.files.count(SCORES_FILE), 0u);
}

// A line lost at the prompt or before the screen: false, and nothing written after the wait.
TEST(HallOfFameLineGone, EndsTheScreenWithNothingWrittenAfterTheWait) {
    struct Case {
        const char* what;
        const char* keys;
        const char* name;
        bool cannot_save;
        bool drawn;  // the Hall of Fame screen was up when the line went
    };
    // The keys run out at the wait under test. "Ann" is not asked for a name, so with no keys the
    // first wait is the prompt, or the notice when saving fails; "Zo" without Enter leaves the
    // name question unfinished.
    const Case cases[] = {
        {"at the Hall of Fame's own prompt", "", "Ann", false, true},
        {"at the name question", "Zo", "Player 1", false, false},
        {"at the notice that the entry is not kept", "", "Ann", true, false},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.files.fail_replace = c.cannot_save;
        rig.console.type(c.keys);
        std::string at_loss;
        // Copies the output at the moment the line goes; if the finished run has the same bytes,
        // nothing was written afterwards.
        rig.console.on_line_gone = [&] { at_loss = rig.output.bytes(); };
        Table table;
        EXPECT_FALSE(
            hall_of_fame::show_hall_of_fame(rig.term, rig.files, table, contender(30, 2, c.name))
                .seen)
            << c.what;
        EXPECT_EQ(rig.written(), at_loss) << c.what;
        // Drawing the screen clears once, so the count tells whether the run got as far as the
        // Hall of Fame.
        EXPECT_EQ(rig.screen().clears, c.drawn ? 1 : 0) << c.what;
    }
}

// --- An entry that the file cannot keep ---

constexpr const char* CANNOT_READ = "     Cannot read SCORES.DAT         ";
// Both messages are padded to 36 characters, the width read back from column 23. Five blanks in
// front put the first letter in column 28, where the prompt on the row below begins too.
constexpr const char* CANNOT_CREATE = "     Cannot create SCORES.DAT       ";

// Rows that something was written on, over the whole run.
std::vector<bool> rows_written(const VirtualScreen& screen) {
    // Rows count from 1, so index 0 stays unused and 26 elements reach row 25.
    std::vector<bool> rows(26, false);
    for (const auto& w : screen.log) {
        rows[static_cast<std::size_t>(w.row)] = true;
    }
    return rows;
}

// The entry stands in the table that the screen shows, but the file does not take it: the
// player reads why, on row 23 above a key prompt, before the Hall of Fame screen comes up.
TEST(EntryNotKept, IsReportedUntilAKeyIsPressed) {
    struct Case {
        const char* what;
        bool unreadable;
        bool cannot_save;
        const char* name;
        const char* message;
    };
    // Both causes are tried with and without the name question, since the question uses row 24 as
    // well and must be gone when the notice's prompt appears there.
    const Case cases[] = {
        {"unreadable file, name typed", true, false, "Player 1", CANNOT_READ},
        {"unreadable file, named player", true, false, "Ann", CANNOT_READ},
        {"file that cannot be saved, name typed", false, true, "Player 1", CANNOT_CREATE},
        {"file that cannot be saved, named player", false, true, "Ann", CANNOT_CREATE},
    };
    for (const Case& c : cases) {
        Rig rig;
        // One real entry of 77 points, so that the final comparison can tell an untouched file
        // from one written anew.
        const std::string old = scores_file({record("Old", 77, 7)});
        rig.files.files[SCORES_FILE] = old;
        if (c.unreadable) {
            rig.files.unreadable.insert(SCORES_FILE);
        }
        rig.files.fail_replace = c.cannot_save;
        const bool asked = std::string(c.name) == "Player 1";
        if (asked) {
            rig.console.type("Zoe\r");
        }
        // The first wait for a key after the name is the notice's; the screen is taken there.
        VirtualScreen at_wait;
        // Counts the waits that find no key ready. The name is typed ahead and does not count,
        // which leaves the notice and the Hall of Fame's prompt.
        int waits = 0;
        rig.console.on_empty = [&] {
            ++waits;
            at_wait = rig.screen();
            rig.console.on_empty = [&] {
                ++waits;
                rig.console.type(" ");
            };
            rig.console.type(" ");
        };
        Table table;
        EXPECT_TRUE(
            hall_of_fame::show_hall_of_fame(rig.term, rig.files, table, contender(100, 3, c.name))
                .seen)
            << c.what;

        EXPECT_EQ(waits, 2) << c.what << ": the notice, then the Hall of Fame";
        // The Hall of Fame clears the screen when it is drawn, so no clear yet means that the
        // notice came first.
        EXPECT_EQ(at_wait.clears, 0) << c.what << ": the Hall of Fame is not up yet";
        EXPECT_EQ(at_wait.text(23, 23, 36), c.message) << c.what;
        // 28 is light red, 12, plus 16 for blinking.
        EXPECT_EQ(at_wait.colour(28, 23), 28) << c.what << ": blinking light red";
        EXPECT_EQ(at_wait.text(28, 24, 25), "Press any key to continue") << c.what;
        EXPECT_EQ(at_wait.colour(28, 24), 3) << c.what;
        // The prompt covers columns 28 to 52. The twelve columns on either side, 16 to 27 and 53
        // to 64, would still show remains of the longer name question if the row had not been
        // blanked first.
        EXPECT_TRUE(at_wait.blank(16, 24, 12)) << c.what << ": the question is gone\n"
                                               << at_wait.dump();
        EXPECT_TRUE(at_wait.blank(53, 24, 12)) << c.what << ": the question is gone\n"
                                               << at_wait.dump();
        EXPECT_EQ(rig.files.files[SCORES_FILE], old) << c.what;
        const VirtualScreen& shown = rig.screen();
        EXPECT_EQ(shown.text(26, 9, 3), asked ? "Zoe" : "Ann") << c.what;
        EXPECT_EQ(shown.colour(26, 9), 31) << c.what << ": the entry of this run blinks";
    }
}

// A file that cannot be read or made is told on row 23 until a key is pressed, even when nothing
// the player earned is lost; a file that serves gives no notice and no extra key wait.
TEST(EntryNotKept, FileNoticeWaitsForAKeyEvenWhenNoEntryIsLost) {
    struct Case {
        const char* what;
        bool unreadable;
        bool cannot_save;
        int players;
        int total;
        const char* keys;    // before the Hall of Fame's own key
        const char* notice;  // on row 23 from column 23, or nothing
    };
    // The first three runs earn no entry for different reasons: two players, a total of 0, and a
    // bare Enter as the answer to the name question. In the keys of that third case the blank
    // after the Enter is for the notice.
    const Case cases[] = {
        {"unreadable file, two players", true, false, 2, 100, " ", "Cannot read SCORES.DAT"},
        {"unreadable file, total that does not qualify", true, false, 1, 0, " ",
         "Cannot read SCORES.DAT"},
        {"unreadable file, empty answer to the name question", true, false, 1, 100, "\r ",
         "Cannot read SCORES.DAT"},
        {"missing file that cannot be created, two players", false, true, 2, 100, " ",
         "Cannot create SCORES.DAT"},
        {"entry saved", false, false, 1, 100, "Zoe\r", nullptr},
    };
    for (const Case& c : cases) {
        Rig rig;
        if (c.unreadable) {
            // An unreadable file has to exist first. In the case of the missing file nothing is
            // stored, so the run tries to create one and fails.
            rig.files.files[SCORES_FILE] = scores_file({});
            rig.files.unreadable.insert(SCORES_FILE);
        }
        rig.files.fail_replace = c.cannot_save;
        rig.console.type(c.keys);
        rig.console.type(" ");
        Table table;
        EXPECT_TRUE(hall_of_fame::show_hall_of_fame(rig.term, rig.files, table,
                                                    contender(c.total, 3, "Player 1", c.players))
                        .seen)
            << c.what << ": the run went on to the end of the screen";
        // No key left over means that there were no fewer waits than keys, and a run that was seen
        // to its end had no more. Together they fix the number of waits for each case.
        EXPECT_TRUE(rig.console.empty()) << c.what;
        const std::string& bytes = rig.written();
        const std::size_t first = bytes.find("Press any key to continue");
        if (c.notice == nullptr) {
            // The first and the last prompt are at the same position when there is just one.
            EXPECT_EQ(first, bytes.rfind("Press any key to continue"))
                << c.what << ": one prompt only, the Hall of Fame's";
            EXPECT_FALSE(rows_written(rig.screen())[23]) << c.what << ": nothing on row 23";
            continue;
        }
        EXPECT_NE(first, bytes.rfind("Press any key to continue"))
            << c.what << ": a prompt for the notice, then the Hall of Fame's";
        const std::size_t notice = bytes.find(c.notice);
        // A notice that was not written also fails here, because find then gives npos, which is
        // larger than any position.
        EXPECT_LT(notice, first) << c.what << ": the notice stands before its prompt";
        // The first clear after the notice and the first after its prompt are the same one, so
        // none lies between them and the notice was still up while the key was awaited.
        EXPECT_EQ(bytes.find("\x1b[2J", notice), bytes.find("\x1b[2J", first))
            << c.what << ": no clear-screen between the notice and its key";
    }
}

}  // namespace

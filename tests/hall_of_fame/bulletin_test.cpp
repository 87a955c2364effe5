// The Hall of Fame as a bulletin: the ANSI text shows what the game's Hall of Fame screen shows,
// cell for cell, without moving the cursor; UTF-8 is the same in other bytes; plain text is
// ASCII in the same layout.
#include "hall_of_fame/bulletin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fakes.h"
#include "hall_of_fame/screen.h"
#include "hof_support.h"
#include "platform/charset.h"

namespace {

using hall_of_fame::bulletin;
using hall_of_fame::BulletinFormat;
using hall_of_fame::Table;
using testing_support::default_table;
using testing_support::set_entry;
using testing_support::VirtualScreen;

// The rows of the screen from its top to the maker's notice.
constexpr int ROWS = 22;

// Places 1 to 5 each carry a case of their own: a plain name, letters beyond ASCII, a short name,
// a control byte, and a twelve-letter name with a negative score. Places 6 to 10 keep the default
// entry, so both kinds of row are on the same screen.
Table known_table() {
    Table table = default_table();
    set_entry(table, 0, "Sam Spade", 1200, 7);
    // The e after \x82 is written \x65 because a hex escape takes in the hex digits that follow
    // it: \x82e would be read as one number too large for a char. In code page 437 the name reads
    // "Renée ß".
    set_entry(table, 1, "Ren\x82\x65 \xE1", 640, 5);
    set_entry(table, 2, "Brigid", 315, 3);
    set_entry(table, 3, "Joel\x1b[2J", 12, 1);  // a control byte only a crafted file holds
    set_entry(table, 4, "TwelveLetter", -5, 2);
    return table;
}

// The game's own Hall of Fame screen for the table, with no new entry.
VirtualScreen& game_screen(testing_support::Rig& rig, const Table& table) {
    hall_of_fame::draw_hall_of_fame(rig.term, table, hall_of_fame::Place{});
    rig.written();
    // The reference comes from the caller's rig, so the rig has to outlive the comparison made
    // with it.
    return rig.screen();
}

// Cuts the text at the separator and keeps the piece after the last one, even when it is empty:
// "a\nb\n" gives "a", "b" and "". The tests count on this when they expect ROWS + 1 pieces. The
// separator must not be empty, or start would not advance.
std::vector<std::string> lines_of(const std::string& text, const std::string& line_end) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find(line_end); end != std::string::npos;
         end = text.find(line_end, start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + line_end.size();
    }
    lines.push_back(text.substr(start));
    return lines;
}

TEST(AnsiBulletin, ShowsTheGameScreenCellForCell) {
    const Table table = known_table();
    testing_support::Rig rig;
    const VirtualScreen& expected = game_screen(rig, table);
    // A fresh screen that gets nothing but the bulletin's bytes, so its line ends alone have to
    // bring the rows to where the game puts them by cursor moves.
    VirtualScreen shown;
    shown.feed(bulletin(table, BulletinFormat::ansi));
    for (int row = 1; row <= ROWS; ++row) {
        for (int column = 1; column <= VirtualScreen::COLUMNS; ++column) {
            const auto& want = expected.cell(column, row);
            const auto& got = shown.cell(column, row);
            ASSERT_EQ(got.glyph, want.glyph) << "column " << column << " row " << row;
            // The colour of a blank cannot be seen, and the bulletin leaves out trailing blanks,
            // so the foreground is compared under visible glyphs alone. A background would show
            // under a blank too and is compared in each cell.
            if (want.glyph != ' ') {
                ASSERT_EQ(shown.colour(column, row), expected.colour(column, row))
                    << "column " << column << " row " << row;
            }
            ASSERT_EQ(got.background, want.background) << "column " << column << " row " << row;
        }
    }
    // The 48 counts bytes, not columns: 18 blanks, three bytes for the frame's bar in UTF-8 and 27
    // more characters reach column 46, past the end of the name.
    EXPECT_EQ(shown.row_text(9).substr(0, 48), expected.row_text(9).substr(0, 48));
    EXPECT_EQ(shown.text(21, 9, 40), "  1  Sam Spade             1200      7  ");
    // The escape byte becomes one question mark and the "[2J" after it stays as harmless letters,
    // so the score and level keep their columns.
    EXPECT_EQ(shown.text(21, 13, 40), "  4  Joel?[2J                12      1  ");
}

TEST(AnsiBulletin, MovesNoCursorAndResetsTheColoursAtItsEnd) {
    const std::string text = bulletin(known_table(), BulletinFormat::ansi);
    for (std::size_t at = text.find('\x1b'); at != std::string::npos;
         at = text.find('\x1b', at + 1)) {
        // Skips the escape and the bracket, then the digits and semicolons; the byte found is the
        // one that says what the sequence does. An 'm' sets colours, while a cursor move or a
        // clear would end in another letter.
        const std::size_t end = text.find_first_not_of("0123456789;", at + 2);
        ASSERT_EQ(text.compare(at, 2, "\x1b["), 0) << "at " << at;
        // Stops the test before text[end] is read when a sequence is cut off at the end of the
        // text.
        ASSERT_NE(end, std::string::npos);
        EXPECT_EQ(text[end], 'm') << "only colours, at " << at;
    }
    const std::vector<std::string> lines = lines_of(text, "\r\n");
    // The 22 rows end in CR LF and the colour reset follows the last of them, so it is a 23rd
    // piece without a line end of its own.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(ROWS + 1));
    EXPECT_EQ(lines.back(), "\x1b[0m");
    for (const std::string& line : lines) {
        // The text was split at the pair, so a CR or LF that stands alone would still be inside a
        // piece and is found here.
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "every line ends in CR LF";
        EXPECT_FALSE(!line.empty() && line.back() == ' ') << "no trailing blanks: " << line;
    }
    // Searching backwards from position 0 can match at the very start alone, which makes this a
    // test for a prefix.
    EXPECT_EQ(text.rfind("\x1b[0;1;30;40m", 0), 0u) << "the first colour is set, not assumed";
}

TEST(Utf8Bulletin, IsTheAnsiTextInUtf8WithLineFeeds) {
    const Table table = known_table();
    std::string expected;
    for (const std::string& line : lines_of(bulletin(table, BulletinFormat::ansi), "\r\n")) {
        expected += line + "\n";
    }
    // The loop also put a line feed after the closing colour reset, which has no line end in the
    // ANSI text.
    expected.pop_back();
    const std::string text = bulletin(table, BulletinFormat::utf8);
    EXPECT_EQ(text, platform::cp437_to_utf8(expected));
    // The comparison above leaves the choice of characters to cp437_to_utf8; these two literals
    // pin down the frame and the accented letters themselves.
    EXPECT_NE(text.find("┌─────"), std::string::npos);
    EXPECT_NE(text.find("Renée ß"), std::string::npos);
}

TEST(PlainBulletin, IsTheScreenInAsciiWithoutColours) {
    const std::string text = bulletin(known_table(), BulletinFormat::plain);
    EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) {
        // As unsigned char, a byte from 0x80 up compares by its own value whether or not plain
        // char is signed. Escapes and carriage returns fail the test as well, since the line feed
        // is the one control byte let through.
        const auto byte = static_cast<unsigned char>(c);
        return byte == '\n' || (byte >= 0x20 && byte < 0x7F);
    })) << text;
    const std::vector<std::string> lines = lines_of(text, "\n");
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(ROWS + 1));
    EXPECT_EQ(lines.back(), "") << "the last line ends too";
    // Joints, corners and edges turn into '+', '-' and '|', and a letter outside ASCII into one
    // '?', so the columns stay those of the game's screen. Place 5 shows eleven of its twelve
    // letters.
    const std::vector<std::string> expected_rows = {
        "                  +-----------------------------------------+",
        "    +---+ +---+ +-+-+ +---+ +---+ +---+ +---+ +---+ +---+ +-+-+ +---+ +---+",
        "    |   | |   | | T | | A | | N | | G | | O | | R | | Y | | L | |   | |   |",
        "    +---+ +---+ +-+-+ +---+ +---+ +---+ +---+ +---+ +---+ +-+-+ +---+ +---+",
        "    +---+ +---+ +-+-+ +---+ +---+ +---+ +---+ +---+ +---+ +-+-+ +---+ +---+",
        "    | H | | A | | L | | L | |   | | O | | F | |   | | F | | A | | M | | E |",
        "    +---+ +---+ +-+-+ +---+ +---+ +---+ +---+ +---+ +---+ +-+-+ +---+ +---+",
        "                  |                                         |",
        "                  |   1  Sam Spade             1200      7  |",
        "                  |                                         |",
        "                  |   2  Ren?e ?                640      5  |",
        "                  |   3  Brigid                 315      3  |",
        "                  |   4  Joel?[2J                12      1  |",
        "                  |   5  TwelveLette             -5      2  |",
        "                  |   6  -----------              0      0  |",
        "                  |   7  -----------              0      0  |",
        "                  |   8  -----------              0      0  |",
        "                  |   9  -----------              0      0  |",
        "                  |  10  -----------              0      0  |",
        "                  |                                         |",
        "                  +-----------------------------------------+",
        "                     Copyright (C) 1994 Quorin Software",
    };
    for (std::size_t k = 0; k < expected_rows.size(); ++k) {
        EXPECT_EQ(lines[k], expected_rows[k]) << "row " << k + 1;
    }
}

TEST(PlainBulletin, NamesOfBoxDrawingBytesAreNoFrame) {
    Table table = default_table();
    set_entry(table, 0, "\xC4\xC4\xB3Sam", 10, 1);  // not the default line: '?', not '-'
    const std::vector<std::string> lines = lines_of(bulletin(table, BulletinFormat::plain), "\n");
    // Index 8 is row 9, the row of place 1. The same byte 0xC4 comes out as '-' in the default
    // entry's line, so the outcome depends on the whole name and not on the byte alone.
    EXPECT_EQ(lines[8], "                  |   1  ???Sam                  10      1  |");
}

// Lines of a text, without their line ends.
std::vector<std::string> lines_of(const std::string& text) {
    // Unlike the overload with a separator, this one gives no empty piece after the final line
    // feed: "a\nb\n" gives two lines. A text that is not empty must end in a line feed.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Another ranking (the league's) in the Hall of Fame's look: the same frame, its subtitle's
// boxes, names as long as alias@TAG, the places without an entry blank.
TEST(RankingBulletin, KeepsTheHallOfFamesLookWithWiderNames) {
    // Two entries for ten places: a name with a byte outside ASCII, and one of 25 letters that is
    // longer than the name column.
    const std::vector<hall_of_fame::RankedEntry> entries{{"Zo\x82@B1", 640, 3},
                                                         {std::string(25, 'n'), 5, 1}};
    const std::vector<std::string> shown =
        lines_of(bulletin("LEAGUE TABLE", entries, BulletinFormat::plain));
    const std::vector<std::string> hall =
        lines_of(bulletin(default_table(), BulletinFormat::plain));
    // Has to hold before the loop, which reads hall at the indexes of shown.
    ASSERT_EQ(shown.size(), hall.size());
    for (std::size_t row = 0; row < shown.size(); ++row) {
        // Indexes count from 0, so 5 is the subtitle on row 6, 8 is place 1 and 10 is place 2.
        // Index 9, the blank row between them, falls to the last branch and must equal the Hall of
        // Fame's own.
        if (row == 5) {
            EXPECT_EQ(
                shown[row],
                "    | L | | E | | A | | G | | U | | E | |   | | T | | A | | B | | L | | E |");
        } else if (row == 8) {
            EXPECT_EQ(shown[row], "                  |   1  Zo?@B1                   640    3  |");
        } else if (row == 10) {
            // The 25 letters are cut to 21, ten more than the Hall of Fame shows of a name; the
            // frame keeps its width.
            EXPECT_EQ(shown[row], "                  |   2  nnnnnnnnnnnnnnnnnnnnn      5    1  |");
        } else if (row > 10 && row < 19) {
            // Places 3 to 10 have no entry here and show neither a number nor the default line and
            // zeros.
            EXPECT_EQ(shown[row], "                  |                                         |");
        } else {
            EXPECT_EQ(shown[row], hall[row]) << "row " << row + 1;
        }
    }
    const std::string ansi = bulletin("LEAGUE TABLE", entries, BulletinFormat::ansi);
    EXPECT_NE(ansi.find("Zo\x82@B1"), std::string::npos) << "code page 437 kept";
}

}  // namespace

// The message rows: what stands on rows 23 and 24 as the program writes them, and notices drawn
// over row 23 and taken away with the row, the cursor and the colour as they were.
#include "terminal/message_rows.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "fakes.h"
#include "terminal/keys.h"
#include "terminal/palette.h"
#include "terminal/screen.h"

namespace {

namespace colour = terminal::colour;
using testing_support::Rig;
using testing_support::VirtualScreen;

// The text is 24 characters long, so centred on a row of 80 it starts at column 29, since (80 -
// 24) / 2 leaves 28 columns before it. The tests below count on that column.
constexpr std::string_view NOTICE = "You have 5 minutes left.";

// Every cell of rows 23 and 24 as the screen shows them.
std::vector<VirtualScreen::Cell> message_rows_on(const VirtualScreen& s) {
    // The cells go in row by row, 80 to a row, so the same index in two such lists means the same
    // place on the screen.
    std::vector<VirtualScreen::Cell> cells;
    for (int row = terminal::NOTICE_ROW; row <= terminal::MESSAGE_ROW; ++row) {
        for (int column = 1; column <= terminal::SCREEN_COLUMNS; ++column) {
            cells.push_back(s.cell(column, row));
        }
    }
    return cells;
}

// Compares glyph, both colours and blinking. The sizes are checked first because the loop indexes
// b with a's length.
bool same_cells(const std::vector<VirtualScreen::Cell>& a,
                const std::vector<VirtualScreen::Cell>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (a[k].glyph != b[k].glyph || a[k].foreground != b[k].foreground ||
            a[k].background != b[k].background || a[k].blink != b[k].blink) {
            return false;
        }
    }
    return true;
}

// What stands on the rows before a notice comes, drawn as the program's screens draw it; the
// cursor and colour are left where such a screen leaves them while it waits.
struct Scene {
    // Becomes part of the test's name, so it must be unique among the scenes and hold just
    // letters, digits and underscores.
    const char* name;
    // Takes the whole rig and not just its terminal, because some scenes also need the console to
    // type on.
    std::function<void(Rig&)> draw;
};

// GoogleTest finds this by argument-dependent lookup and prints the scene's name in messages
// instead of the bytes of the struct.
void PrintTo(const Scene& s, std::ostream* out) {
    *out << s.name;
}

const Scene SCENES[] = {
    {"blank_rows",
     [](Rig& rig) {
         // The colour comes before the clearing, which fills the screen with the background of the
         // moment.
         terminal::set_color(rig.term, colour::LIGHT_GREY, colour::BLACK);
         terminal::clear_screen(rig.term);
         // Leaves the cursor off the message rows, so a notice has to bring it back from row 23 to
         // row 17.
         terminal::goto_xy(rig.term, 13, 17);
     }},
    {"chat_band_with_a_line_typed",
     [](Rig& rig) {
         terminal::Terminal& t = rig.term;
         terminal::set_color(t, colour::BLACK, colour::CYAN);
         // The format both pads and cuts to 78 characters, so the cyan band has the same width
         // whatever the text.
         terminal::write_message(t, terminal::CHAT_HEADER,
                                 terminal::format("%-78.78s", " Chat mode on. [*] to exit."));
         terminal::write_message(t, terminal::CHAT_LINE, terminal::blanks(78));
         terminal::goto_xy(t, terminal::CHAT_TYPING_COLUMN, terminal::MESSAGE_ROW);
         // The keys are queued before read_line runs, because it takes them from the console. What
         // it returns is dropped: the scene needs just the echo and the cursor it leaves.
         rig.console.type("helo\bl");
         // The line editor echoes what is typed until the line runs dry.
         (void)terminal::read_line(t, 76);
     }},
    {"menu_note_and_a_prompt",
     [](Rig& rig) {
         terminal::show_message(rig.term, terminal::MENU_NOTE, colour::DARK_GREY,
                                "You can abort information screens by pressing any key while "
                                "text is printing.");
         terminal::show_message(rig.term, terminal::PRESS_ANY_KEY, colour::CYAN,
                                "Press any key to continue");
     }},
    {"blinking_file_message_and_a_name_typed",
     [](Rig& rig) {
         // Blinking is added to the foreground number, so a notice that kept the colour but lost
         // this part would bring the message back without its blinking.
         terminal::put_text_at(rig.term, 23, 23, colour::LIGHT_RED + colour::BLINK,
                               "     Cannot create SCORES.DAT       ");
         terminal::put_text_at(rig.term, 16, 24, colour::LIGHT_BLUE,
                               "Enter your name for the Hall of Fame: ");
         terminal::put_text(rig.term, colour::DARK_GREY, "___________");
         // The underscores were drawn in dark grey, so the colour is changed before the name is
         // echoed over them.
         terminal::set_color(rig.term, colour::LIGHT_GREY, colour::BLACK);
         // The prompt starts at column 16 and has 38 characters, so column 54 is the first
         // underscore.
         terminal::goto_xy(rig.term, 54, 24);
         rig.console.type("Zed");
         (void)terminal::read_line(rig.term, 11);
     }},
};

class NoticeOver : public ::testing::TestWithParam<Scene> {};

TEST_P(NoticeOver, IsShownOnRow23AndTakenAwayLeavingTheRowsCursorAndColour) {
    Rig rig;
    GetParam().draw(rig);
    // A copy, because the rig's screen goes on changing while this one must keep the state from
    // before the notice.
    const VirtualScreen before = rig.screen();
    const int column = before.cursor_column();
    const int row = before.cursor_row();
    // The terminal's own record of its colour. It can be negative, which the last checks take as
    // the default colours.
    const int foreground = rig.term.foreground;
    const int background = rig.term.background;

    terminal::show_notice(rig.term, colour::YELLOW, NOTICE);
    const VirtualScreen& shown = rig.screen();
    EXPECT_TRUE(terminal::notice_shown(rig.term));
    EXPECT_EQ(shown.text(29, terminal::NOTICE_ROW, static_cast<int>(NOTICE.size())), NOTICE)
        << shown.dump();
    EXPECT_EQ(shown.colour(29, terminal::NOTICE_ROW), colour::YELLOW);
    // The notice belongs to row 23 alone, so a prompt being answered on row 24 must keep its text
    // meanwhile.
    EXPECT_EQ(shown.row_text(terminal::MESSAGE_ROW), before.row_text(terminal::MESSAGE_ROW))
        << "the prompt row stays";
    // The cursor goes back while the notice is still up, so typing carries on where it was.
    EXPECT_EQ(shown.cursor_column(), column);
    EXPECT_EQ(shown.cursor_row(), row);

    terminal::take_notice_away(rig.term);
    const VirtualScreen& after = rig.screen();
    EXPECT_FALSE(terminal::notice_shown(rig.term));
    EXPECT_TRUE(same_cells(message_rows_on(after), message_rows_on(before)))
        << "before:\n"
        << before.dump() << "after:\n"
        << after.dump();
    EXPECT_EQ(after.cursor_column(), column);
    EXPECT_EQ(after.cursor_row(), row);

    // What the program writes next comes out in the colour it had set.
    EXPECT_EQ(rig.term.foreground, foreground);
    EXPECT_EQ(rig.term.background, background);
    // The fields above tell what the program believes its colour to be. The x lands on the
    // restored cursor and shows what colour the terminal really has, which must agree with them.
    terminal::send(rig.term, "x");
    const VirtualScreen::Cell& x = rig.screen().cell(column, row);
    // A negative number reads as the default, 7 on 0. The remainder takes off the blinking part,
    // as the cell keeps blinking in a field of its own.
    EXPECT_EQ(x.foreground, foreground < 0 ? 7 : foreground % 16);
    EXPECT_EQ(x.background, background < 0 ? 0 : background);
}

INSTANTIATE_TEST_SUITE_P(Scenes, NoticeOver, ::testing::ValuesIn(SCENES),
                         [](const ::testing::TestParamInfo<Scene>& info) {
                             return std::string(info.param.name);
                         });

// Reads the model held in the terminal, not the tests' virtual screen, so it checks what the
// program itself knows of the rows.
TEST(MessageRows, KeepWhatIsWrittenThereWithItsColours) {
    Rig rig;
    terminal::show_message(rig.term, terminal::QUIT_QUESTION, colour::GREEN,
                           "Quit. Are you sure? ");
    const terminal::ScreenModel::Cell& q = rig.term.screen.cell(30, 24);
    EXPECT_EQ(q.glyph, 'Q');
    EXPECT_EQ(q.foreground, colour::GREEN);
    EXPECT_EQ(q.background, colour::BLACK);
    terminal::blank_message(rig.term, terminal::QUIT_QUESTION);
    // The question's place is 25 wide from column 30, so its last cell is column 54. Blanking
    // leaves black on black there, also past the end of the shorter text.
    for (int column = 30; column < 55; ++column) {
        EXPECT_EQ(rig.term.screen.cell(column, 24),
                  (terminal::ScreenModel::Cell{' ', colour::BLACK, colour::BLACK}))
            << column;
    }
    // Rows above are none of their business.
    terminal::put_text_at(rig.term, 1, 22, colour::WHITE, "above");
    EXPECT_EQ(rig.term.screen.cell(1, 23).glyph, ' ');
    EXPECT_EQ(rig.term.screen.cell(1, 24).glyph, ' ');
}

// Column 28 is where the P of Press stood, so the check fails if the model keeps the old glyph or
// colour after the clearing.
TEST(MessageRows, AClearedScreenLeavesThemBlankInTheBackgroundOfTheMoment) {
    Rig rig;
    terminal::show_message(rig.term, terminal::PRESS_ANY_KEY, colour::CYAN, "Press");
    terminal::set_color(rig.term, colour::LIGHT_GREY, colour::BLUE);
    terminal::clear_screen(rig.term);
    EXPECT_EQ(rig.term.screen.cell(28, 24), (terminal::ScreenModel::Cell{' ', 7, colour::BLUE}));
}

// Compares the exact bytes: the move to the place, row before column, then black on black, then as
// many spaces as the place is wide.
TEST(MessageRows, WrittenBlanksHaveTheirNamedWidths) {
    const struct {
        terminal::RowPlace place;
        int width;
        const char* blanked;
    } cases[] = {
        {terminal::PRESS_ANY_KEY, 25, "\x1b[24;28H\x1b[0;30;40m                         "},
        {terminal::QUIT_QUESTION, 25, "\x1b[24;30H\x1b[0;30;40m                         "},
        {terminal::CONTINUE_QUESTION, 15, "\x1b[24;34H\x1b[0;30;40m               "},
    };
    for (const auto& c : cases) {
        Rig rig;
        EXPECT_EQ(c.place.width, c.width);
        terminal::blank_message(rig.term, c.place);
        EXPECT_EQ(rig.written(), c.blanked);
    }
}

// The start is 2 + (78 - length) / 2, rounded down: "ab" gives 2 + 38 = 40 and "abc" gives 2 + 37
// = 39. The text of 90 is cut to 78 first and so starts at 2.
TEST(MessageRows, CentredTextStandsInTheMiddleOfItsPlaceCutToItsWidth) {
    const struct {
        std::string text;
        const char* placed;
    } cases[] = {
        {"ab", "\x1b[23;40H"},
        {"abc", "\x1b[23;39H"},
        {std::string(78, 'x'), "\x1b[23;2H"},
        {std::string(90, 'x'), "\x1b[23;2H"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Rig rig;
        terminal::show_centred(rig.term, terminal::FAULT_NOTICE, colour::YELLOW, c.text);
        const std::string written = rig.written();
        EXPECT_EQ(written.substr(0, std::string(c.placed).size()), c.placed);
        // Columns 2 to 80 hold 79 characters, so the text of 90 would show a run of 79 if it were
        // not cut.
        EXPECT_EQ(rig.screen().row_text(23).find(std::string(79, 'x')), std::string::npos)
            << "never more than the place's width";
    }
}

TEST(Notices, ANewNoticeReplacesTheOldAndNothingIsSentWithoutOne) {
    Rig rig;
    terminal::take_notice_away(rig.term);
    EXPECT_EQ(rig.written(), "") << "no notice, nothing to take away";
    terminal::show_message(rig.term, terminal::CHAT_HEADER, colour::WHITE, "under");
    const VirtualScreen before = rig.screen();
    terminal::show_notice(rig.term, colour::YELLOW, "A long first notice over the row.");
    terminal::show_notice(rig.term, colour::YELLOW, "Short.");
    // Centred, the word "first" stands at columns 31 to 35 and "Short." at 38 to 43. The new
    // notice does not cover the word, so it is gone just when the old notice was taken away.
    EXPECT_EQ(rig.screen().row_text(23).find("first"), std::string::npos)
        << "the first notice is gone\n"
        << rig.screen().dump();
    terminal::take_notice_away(rig.term);
    // The row must return to "under". If the second notice had kept the first one as what lay
    // beneath it, that would come back here.
    EXPECT_TRUE(same_cells(message_rows_on(rig.screen()), message_rows_on(before)));
}

// What the program writes over a notice while it is shown stands after the notice goes, as if
// there had been none; the rest of the notice's cells get back what stood under it.
TEST(Notices, WhatIsWrittenWhileOneIsShownStaysWhenItGoes) {
    struct Case {
        const char* name;
        // Stands for the program's own output while the notice is up; it runs both with and
        // without a notice.
        std::function<void(terminal::Terminal&)> write;
    };
    const Case cases[] = {
        {"a chat line over part of it",
         [](terminal::Terminal& t) {
             // Fourteen characters from column 30 end at 43, inside the notice at 29 to 52. Its
             // cells on both sides must get back the note beneath.
             terminal::put_text_at(t, 30, terminal::NOTICE_ROW, colour::WHITE, "from elsewhere");
         }},
        {"blanks in the colours of the notice",
         [](terminal::Terminal& t) {
             // A blank in these colours can look just like a blank of the notice, so comparing
             // cells does not tell which of the two wrote it.
             terminal::set_color(t, colour::YELLOW, colour::BLACK);
             terminal::write_message(t, terminal::CHAT_HEADER, terminal::blanks(20));
         }},
        {"the screen cleared",
         [](terminal::Terminal& t) {
             terminal::set_color(t, colour::LIGHT_GREY, colour::BLUE);
             terminal::clear_screen(t);
         }},
        {"the row erased from a column",
         [](terminal::Terminal& t) {
             terminal::goto_xy(t, 40, terminal::NOTICE_ROW);
             // Sent as raw bytes, so the erasing must be noticed in the output itself. Columns 40
             // to 80 stay erased and the part of the notice left of them gets back the note.
             terminal::send(t, "\x1b[K");
         }},
        {"nothing", [](terminal::Terminal&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both rigs are drawn by the same function, so the notice is the one thing that sets them
        // apart.
        const auto draw = [](terminal::Terminal& t) {
            terminal::show_message(t, terminal::MENU_NOTE, colour::DARK_GREY,
                                   "You can abort information screens by pressing any key.");
            terminal::goto_xy(t, 5, 5);
        };
        Rig noticed;
        draw(noticed.term);
        terminal::show_notice(noticed.term, colour::YELLOW, NOTICE);
        c.write(noticed.term);
        terminal::goto_xy(noticed.term, 5, 5);
        terminal::take_notice_away(noticed.term);
        // This rig goes through the same steps without a notice and so supplies the expected rows
        // for each case.
        Rig plain;
        draw(plain.term);
        c.write(plain.term);
        terminal::goto_xy(plain.term, 5, 5);
        EXPECT_TRUE(same_cells(message_rows_on(noticed.screen()), message_rows_on(plain.screen())))
            << "with the notice:\n"
            << noticed.screen().dump() << "without:\n"
            << plain.screen().dump();
    }
}

}  // namespace

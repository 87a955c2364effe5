// The board screen: the cell operations, the frame and panels, the status line, the redraw, and
// the deal, the jumps and the final count drawn from what the rules computed.
#include "game/board_screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "fakes.h"
#include "game/side_look.h"
#include "game_rig.h"
#include "terminal/product.h"
#include "terminal/screen.h"

namespace {

using game::Cell;
using game::cell_x;
using game::cell_y;
using game::Side;
using testing_support::BoardRows;
using testing_support::cell_operations;
using testing_support::FakeRandom;
using testing_support::GameRig;

// These are the colour sequences the byte comparisons expect. Each starts with 0 to reset, adds 1
// for a bright foreground, then gives foreground 3x and background 4x. The first one is therefore
// a white glyph on a blue ground, which is how Blue's piece is sent.
const std::string BLUE_ON_BLUE = "\x1b[0;37;44m";
const std::string WHITE_ON_RED = "\x1b[0;1;37;41m";
const std::string BLACK = "\x1b[0;30;40m";
const std::string GREY = "\x1b[0;1;30;40m";
// The numbers passed to the drawing calls map to these sequences: 0 to 7 are plain and 8 to 15 add
// the bright 1. The colour digits are not the same as in the sequence, since blue is 1 but is sent
// as 34, and red is 4 but is sent as 31. So 9 is 8 + 1, sent as 1;34.
const std::string LIGHT_BLUE = "\x1b[0;1;34;40m";
const std::string YELLOW = "\x1b[0;1;33;40m";

// Fills the board in whole-board order: `blue` Blue pieces, then `red` Red pieces, then empty.
void fill_counts(GameRig& rig, int blue, int red) {
    int k = 0;
    for (const Cell cell : game::board_order()) {
        // Every cell is set, empty ones included, so a second call on the same rig leaves nothing
        // of the first. With 3 and 9, cells 0 to 2 in board order turn Blue, 3 to 11 Red and 12 to
        // 47 empty.
        rig.g.standing.board.set(cell, k < blue         ? std::optional(Side::blue)
                                       : k < blue + red ? std::optional(Side::red)
                                                        : std::nullopt);
        ++k;
    }
}

void redraw(GameRig& rig) {
    game::redraw_board_screen(rig.board_screen, rig.settings, rig.g.standing);
}

// ---- the cell operations

TEST(CellOperations, PositionsOffTheBoardWriteNothing) {
    // Valid columns are 0 to 7 and valid rows 0 to 5. The list holds the first column and row past
    // each edge, the spots just outside the last corner, and one far away, so a bound that is off
    // by one in either direction shows up.
    const Cell positions[] = {{8, 0},  {0, 6}, {-1, -1}, {-1, 0},
                              {0, -1}, {7, 6}, {8, 5},   {100, 100}};
    using game::BoardScreen;
    // One common signature lets a single loop run all the drawing calls. The frame appears with
    // both 8 and 14 because speed mode picks a different marker for grey than for the highlight
    // colours.
    const std::function<void(BoardScreen&, Cell)> operations[] = {
        [](BoardScreen& s, Cell c) { game::erase_cell(s, c); },
        [](BoardScreen& s, Cell c) { game::draw_piece(s, c, Side::blue); },
        [](BoardScreen& s, Cell c) { game::draw_piece(s, c, Side::red); },
        [](BoardScreen& s, Cell c) { game::draw_cell_frame(s, c, 8); },
        [](BoardScreen& s, Cell c) { game::draw_cell_frame(s, c, 14); },
    };
    for (const bool speed : {false, true}) {
        GameRig rig;
        rig.board_screen.speed_mode = speed;
        for (const Cell p : positions) {
            // All 40 calls of a mode write into the same rig, so a single stray byte from any of
            // them makes the comparison below fail.
            for (const auto& operation : operations) {
                operation(rig.board_screen, p);
            }
        }
        EXPECT_EQ(rig.written(), "") << "speed mode " << speed;
    }
}

TEST(CellOperations, PieceOrBlankIsOneCharacterAtTheCentre) {
    struct Case {
        const char* name;
        std::function<void(game::BoardScreen&)> operation;
        std::string bytes;
    };
    const Case cases[] = {
        {"Blue's piece",
         [](game::BoardScreen& s) {
             // Centres lie at column 19 + 6 * col and row 4 + 3 * row, so cell 3,2 is at column
             // 37, row 10. The cursor sequence names the row first, hence 10;37.
             game::draw_piece(s, {3, 2}, Side::blue);
         },
         BLUE_ON_BLUE + "\x1b[10;37H\xFE"},
        {"Red's piece",
         [](game::BoardScreen& s) {
             game::draw_piece(s, {0, 0}, Side::red);
         },
         WHITE_ON_RED + "\x1b[4;19H\xF9"},
        {"erase",
         [](game::BoardScreen& s) {
             // A blank in the piece's place is enough to erase it, but it has to be sent on black:
             // the ground of a piece is coloured, and a blank on that ground would leave a
             // coloured block.
             game::erase_cell(s, {7, 5});
         },
         BLACK + "\x1b[19;61H "},
    };
    for (const Case& c : cases) {
        // The expected bytes are the same in both modes, since speed mode changes how frames are
        // drawn and not how pieces are.
        for (const bool speed : {false, true}) {
            GameRig rig;
            rig.board_screen.speed_mode = speed;
            c.operation(rig.board_screen);
            EXPECT_EQ(rig.written(), c.bytes) << c.name << ", speed mode " << speed;
        }
    }
}

TEST(CellOperations, FrameIsFourWritesAroundTheCentre) {
    GameRig rig;
    game::draw_cell_frame(rig.board_screen, {0, 0}, 9);
    // Around the centre at column 19, row 4, the frame spans columns 17 to 21 and rows 3 to 5. The
    // top and bottom go out as five characters each and the sides as one character each, so the
    // three inner columns are skipped. The colour is sent once and holds for all four writes.
    EXPECT_EQ(rig.written(), LIGHT_BLUE + "\x1b[3;17H\xDA\xC4\xC4\xC4\xBF" + "\x1b[4;17H\xB3" +
                                 "\x1b[4;21H\xB3" + "\x1b[5;17H\xC0\xC4\xC4\xC4\xD9");
}

TEST(CellOperations, FrameLeavesThePieceInsideIt) {
    GameRig rig;
    game::draw_piece(rig.board_screen, {4, 3}, Side::red);
    // The frame is drawn after the piece on purpose. In the other order the piece would simply
    // overwrite whatever the frame had put in the middle, and the checks below would prove
    // nothing.
    game::draw_cell_frame(rig.board_screen, {4, 3}, 15);
    auto& s = rig.screen();
    const int x = cell_x(4);
    const int y = cell_y(3);
    EXPECT_EQ(s.text(x - 2, y - 1, 5), "┌───┐");
    EXPECT_EQ(s.text(x - 2, y, 5), "│ ∙ │");
    EXPECT_EQ(s.text(x - 2, y + 1, 5), "└───┘");
    // Red's piece and this frame share the foreground 15, so the red background is what tells that
    // the piece kept its own colours.
    EXPECT_EQ(s.colour(x, y), 15);
    EXPECT_EQ(s.background(x, y), 4);
    for (int dx = -1; dx <= 1; ++dx) {
        // The write counts catch what the text cannot: a frame that filled its middle with blanks
        // would look the same in the two columns beside the piece, but those columns would then
        // have a write.
        EXPECT_TRUE(s.writes_at(x + dx, y).size() == (dx == 0 ? 1u : 0u)) << dx;
    }
    EXPECT_EQ(s.colour(x - 2, y - 1), 15);
    EXPECT_EQ(s.colour(x + 2, y + 1), 15);
}

TEST(CellOperations, SpeedModeFrameIsOneMarkerUnderTheCentre) {
    struct Case {
        Cell cell;
        int colour;
        std::string bytes;
    };
    // The marker sits one row below the centre, where the full frame has the middle of its bottom
    // edge: cell 7,5 has its centre on row 19 and its marker on row 20. Grey uses the line
    // character that edge is made of, so it restores the look of the grid, while the other colours
    // use a block that stands out.
    const Case cases[] = {
        {{7, 5}, 14, YELLOW + "\x1b[20;61H\xDC"},
        {{7, 5}, 8, GREY + "\x1b[20;61H\xC4"},
        {{0, 0}, 15, "\x1b[0;1;37;40m\x1b[5;19H\xDC"},
        {{2, 1}, 1, "\x1b[0;34;40m\x1b[8;31H\xDC"},
    };
    for (const Case& c : cases) {
        GameRig rig;
        rig.board_screen.speed_mode = true;
        game::draw_cell_frame(rig.board_screen, c.cell, c.colour);
        EXPECT_EQ(rig.written(), c.bytes)
            << testing_support::cell_name(c.cell) << " colour " << c.colour;
    }
}

TEST(CellOperations, SpeedModeLeavesAFullFrameDrawnBeforeIt) {
    GameRig rig;
    // The full frame comes first and the mode is switched afterwards, as when a player turns speed
    // mode on while a highlight is showing.
    game::draw_cell_frame(rig.board_screen, {1, 1}, 9);
    rig.board_screen.speed_mode = true;
    game::draw_cell_frame(rig.board_screen, {1, 1}, 8);
    auto& s = rig.screen();
    EXPECT_EQ(s.text(23, 6, 5), "┌───┐");
    EXPECT_EQ(s.colour(23, 6), 9);
    EXPECT_EQ(s.text(23, 8, 5), "└───┘");
    EXPECT_EQ(s.colour(24, 8), 9);
    // The centre of cell 1,1 is column 25, row 7, so the grey marker lands on column 25 of the
    // bottom edge. It replaces that one character with the same glyph, which is why the text is
    // unchanged and just the colour differs between columns 24, 25 and 26.
    EXPECT_EQ(s.colour(25, 8), 8);
    EXPECT_EQ(s.colour(26, 8), 9);
}

// ---- the board screen

TEST(BoardScreen, FrameTitleGridAndNotice) {
    GameRig rig;
    game::draw_board_screen(rig.board_screen, rig.settings);
    auto& s = rig.screen();

    // Eighteen spaces put the first letter in column 19, and each later letter is 6 columns on,
    // the same pitch as the cells. The eight letters thus stand over the centres of the eight
    // columns.
    EXPECT_EQ(s.row_text(1), std::string(18, ' ') + "T     A     N     G     O     R     Y     L");
    for (int col = 0; col < game::BOARD_COLS; ++col) {
        EXPECT_NE(s.glyph(cell_x(col), 1), ' ') << "title letter above column " << col;
        EXPECT_EQ(s.colour(cell_x(col), 1), 7);
    }

    // The line is built in a loop because the box character takes several bytes in UTF-8, and the
    // repeating string constructor can repeat just a single char. 49 dashes and two corners make
    // the full width of 51.
    std::string line;
    for (int k = 0; k < 49; ++k) {
        line += "─";
    }
    EXPECT_EQ(s.row_text(2), std::string(14, ' ') + "┌" + line + "┐");
    EXPECT_EQ(s.row_text(21), std::string(14, ' ') + "└" + line + "┘");

    const std::string tops = "│ ┌───┐ ┌───┐ ┌───┐ ┌───┐ ┌───┐ ┌───┐ ┌───┐ ┌───┐ │";
    const std::string sides = "│ │   │ │   │ │   │ │   │ │   │ │   │ │   │ │   │ │";
    const std::string bottoms = "│ └───┘ └───┘ └───┘ └───┘ └───┘ └───┘ └───┘ └───┘ │";
    // Each row of cells takes three screen rows, so the six bands start at rows 3, 6, 9, 12, 15
    // and 18. The width is a border, a space, eight times five frame columns plus a space, and a
    // border: 1 + 1 + 48 + 1 = 51, or columns 15 to 65.
    for (int band = 3; band <= 18; band += 3) {
        EXPECT_EQ(s.text(15, band, 51), tops) << "row " << band;
        EXPECT_EQ(s.text(15, band + 1, 51), sides) << "row " << band + 1;
        EXPECT_EQ(s.text(15, band + 2, 51), bottoms) << "row " << band + 2;
    }
    for (int row = 2; row <= 21; ++row) {
        for (int x = 15; x <= 65; ++x) {
            // ASSERT ends the test at the first wrong position, which keeps a wrong colour from
            // printing a message for each of the 1020 positions.
            ASSERT_EQ(s.colour(x, row), 8) << "grid at column " << x << ", row " << row;
            ASSERT_EQ(s.background(x, row), 0) << "grid at column " << x << ", row " << row;
        }
    }

    const std::string notice(terminal::MAKERS_NOTICE);
    EXPECT_EQ(s.row_text(22), std::string(21, ' ') + notice);
    EXPECT_EQ(s.colour(22, 22), 8);
    EXPECT_EQ(s.colour(21 + static_cast<int>(notice.size()), 22), 8);

    // Every line of the bands ends with a line break, made invisible by the next placement.
    const std::string& bytes = rig.written();
    // The expected rows are written here as UTF-8 for reading, while the stream carries one CP437
    // byte per character, so they are converted before the search.
    EXPECT_NE(bytes.find("\x1b[3;15H" + terminal::cp437(tops) + "\r\n\x1b[4;15H"),
              std::string::npos);
    EXPECT_NE(bytes.find("\x1b[20;15H" + terminal::cp437(bottoms) + "\r\n"), std::string::npos);
    EXPECT_TRUE(s.blank(1, 25, 80)) << "row 25 belongs to the local status line";
}

TEST(BoardScreen, DrawingItClearsThePiecesFromTheBoardArea) {
    GameRig rig;
    // Pieces go into two opposite corners and a highlight into the middle, so a repaint that
    // misses an edge or keeps an old frame colour is noticed. Drawing the board does not clear the
    // whole screen: the grid with its empty cells is what covers the pieces.
    game::draw_piece(rig.board_screen, {0, 0}, Side::blue);
    game::draw_piece(rig.board_screen, {7, 5}, Side::red);
    game::draw_cell_frame(rig.board_screen, {3, 3}, 14);
    game::draw_board_screen(rig.board_screen, rig.settings);
    for (const std::string& row : rig.board_on_screen()) {
        EXPECT_EQ(row, "........");
    }
    EXPECT_EQ(rig.screen().colour(cell_x(3) - 2, cell_y(3) - 1), 8);
}

TEST(BoardScreen, NamesAreCutAndAligned) {
    struct Case {
        const char* blue;
        const char* red;
        std::string blue_field;
        std::string red_field;
    };
    // A panel field is 11 columns wide, 3 to 13 for Blue and 67 to 77 for Red. Blue's text starts
    // at the left and Red's ends at the right, with blanks filling the rest. A name of exactly 11
    // fits whole, a longer one keeps its first 11 characters on both sides, and an empty name
    // still writes 11 blanks.
    const Case cases[] = {
        {"Player 1", "Player 2", "Player 1   ", "   Player 2"},
        {"Ann", "Tangoryl", "Ann        ", "   Tangoryl"},
        {"Elevenchars", "Elevenchars", "Elevenchars", "Elevenchars"},
        {"Twelve chars", "Much too long a name", "Twelve char", "Much too lo"},
        {"", "B", "           ", "          B"},
    };
    for (const Case& c : cases) {
        GameRig rig;
        rig.settings.player_name[Side::blue] = game::PlayerName(c.blue);
        rig.settings.player_name[Side::red] = game::PlayerName(c.red);
        game::draw_board_screen(rig.board_screen, rig.settings);
        auto& s = rig.screen();
        EXPECT_EQ(s.text(3, 5, 11), c.blue_field) << c.blue;
        EXPECT_EQ(s.text(67, 5, 11), c.red_field) << c.red;
        EXPECT_EQ(s.colour(3, 5), 9);
        EXPECT_EQ(s.colour(13, 5), 9);
        EXPECT_EQ(s.colour(67, 5), 12);
        EXPECT_EQ(s.colour(77, 5), 12);
        // The columns on either side of each field must get no write at all, since a blank written
        // there would look harmless but would break the field's limits.
        EXPECT_EQ(s.writes_at(2, 5).size(), 0u);
        EXPECT_EQ(s.writes_at(14, 5).size(), 0u);
        EXPECT_EQ(s.writes_at(66, 5).size(), 0u);
        EXPECT_EQ(s.writes_at(78, 5).size(), 0u);
    }
}

TEST(BoardScreen, LegendsOnTheirColours) {
    GameRig rig;
    game::draw_board_screen(rig.board_screen, rig.settings);
    auto& s = rig.screen();
    EXPECT_EQ(s.text(2, 7, 13), " ■ Blue      ");
    EXPECT_EQ(s.text(66, 7, 13), "       Red ∙ ");
    // Each legend is 13 columns wide, one more on each side than the 11-column fields, and the
    // coloured ground must cover its padding too.
    for (int k = 0; k < 13; ++k) {
        EXPECT_EQ(s.colour(2 + k, 7), 7);
        EXPECT_EQ(s.background(2 + k, 7), 1);
        EXPECT_EQ(s.colour(66 + k, 7), 7);
        EXPECT_EQ(s.background(66 + k, 7), 4);
    }
    EXPECT_EQ(s.writes_at(1, 7).size(), 0u);
    EXPECT_EQ(s.writes_at(79, 7).size(), 0u);
    // The colour comes before the cursor placement.
    const std::string& bytes = rig.written();
    EXPECT_NE(bytes.find(BLUE_ON_BLUE + "\x1b[7;2H \xFE Blue      "), std::string::npos);
    // The legend's Red is plain white on red, without the bright 1 that Red's pieces have on the
    // board, so the constant for the piece does not fit here.
    EXPECT_NE(bytes.find("\x1b[0;37;41m\x1b[7;66H       Red \xF9 "), std::string::npos);
}

TEST(BoardScreen, StatusLineReachesTheLocalScreenOnly) {
    struct Case {
        bool local_mode;
        std::int16_t com_port;
        std::string text;
    };
    // Port 0 stands for local mode and any other port in these cases for a remote caller, which
    // the check on the mode confirms before drawing.
    const Case cases[] = {
        {true, 0, " Tangoryl in local mode "},
        {false, 1, " Monitoring COM port 1 "},
        {false, 4, " Monitoring COM port 4 "},
    };
    for (const Case& c : cases) {
        GameRig rig;
        rig.term.mode = terminal::Mode{c.com_port};
        EXPECT_EQ(rig.term.mode.remote(), !c.local_mode);
        game::draw_board_screen(rig.board_screen, rig.settings);
        ASSERT_EQ(rig.local_screen.writes.size(), 1u);
        const auto& w = rig.local_screen.writes[0];
        EXPECT_EQ(w.x, 28);
        EXPECT_EQ(w.y, 25);
        EXPECT_EQ(w.foreground, 0);
        EXPECT_EQ(w.background, 1);
        EXPECT_EQ(w.text, c.text);
        // The text must be missing from the terminal's bytes, because those go to the remote
        // caller as well, and row 25 must stay blank there.
        EXPECT_EQ(rig.written().find(c.text), std::string::npos);
        EXPECT_TRUE(rig.screen().blank(1, 25, 80));

        // Shown by itself, the same line.
        game::show_status_line(rig.board_screen);
        ASSERT_EQ(rig.local_screen.writes.size(), 2u);
        EXPECT_EQ(rig.local_screen.writes[1].text, c.text);
    }
}

TEST(BoardScreen, StatusLineIsTheLastStep) {
    GameRig rig;
    std::size_t written_before_status = 0;
    // This local screen runs a callback in place of storing the write, so the test can look at the
    // terminal at the very moment the status line is shown.
    struct Probe : platform::LocalScreen {
        std::function<void()> on_write;
        void write_at(int, int, int, int, std::string_view) override { on_write(); }
    } probe;
    game::BoardScreen screen{rig.term, rig.clock, probe};
    // The callback has to be set before the board is drawn, since calling an empty std::function
    // throws.
    probe.on_write = [&] { written_before_status = rig.term.pending.size(); };
    game::draw_board_screen(screen, rig.settings);
    // If anything were sent to the terminal after the status line, the pending output would by now
    // be longer than the size noted in the callback.
    EXPECT_EQ(written_before_status, rig.term.pending.size());
    // The size starts at 0, so this also fails when the callback never ran or when the status line
    // came before any output.
    EXPECT_GT(written_before_status, 0u);
}

// ---- the score panel

TEST(ScorePanel, SharesRoundedToOneDigit) {
    struct Case {
        int blue, red;
        std::string blue_field;
        std::string red_field;
    };
    // A share is counted against all 48 cells and not against the pieces on the board: 25 Blue
    // pieces give 25 / 48 = 52.08, shown as 52.1%, and with 22 Red ones the two do not add up to
    // 100.
    const Case cases[] = {
        {24, 24, "50.0%      ", "      50.0%"},
        {25, 22, "52.1%      ", "      45.8%"},
        {48, 0, "100.0%     ", "       0.0%"},
        {0, 48, "0.0%       ", "     100.0%"},
        // Exact halves go to the even digit.
        {3, 9, "6.2%       ", "      18.8%"},
        {15, 45, "31.2%      ", "      93.8%"},
        {1, 47, "2.1%       ", "      97.9%"},
    };
    for (const Case& c : cases) {
        GameRig rig;
        // The exact halves need 15 and 45 pieces: 15 / 48 is 31.25, which goes to 31.2, and 45 /
        // 48 is 93.75, which goes to 93.8. Together they are 60 pieces, so the panel is drawn
        // twice on the same rig and one side is read each time.
        if (c.blue + c.red > 48) {
            // 15 and 45 cannot share a board; show each against an empty rest.
            fill_counts(rig, c.blue, 0);
            game::show_score_panel(rig.board_screen, rig.settings, rig.g.standing);
            EXPECT_EQ(rig.screen().text(3, 11, 11), c.blue_field) << c.blue;
            fill_counts(rig, 0, c.red);
            game::show_score_panel(rig.board_screen, rig.settings, rig.g.standing);
            EXPECT_EQ(rig.screen().text(67, 11, 11), c.red_field) << c.red;
            continue;
        }
        fill_counts(rig, c.blue, c.red);
        game::show_score_panel(rig.board_screen, rig.settings, rig.g.standing);
        auto& s = rig.screen();
        EXPECT_EQ(s.text(3, 11, 11), c.blue_field) << c.blue << " Blue pieces";
        EXPECT_EQ(s.text(67, 11, 11), c.red_field) << c.red << " Red pieces";
        EXPECT_EQ(s.colour(3, 11), 7);
        EXPECT_EQ(s.colour(77, 11), 7);
    }
}

TEST(ScorePanel, ScoresWithoutLeadingZeros) {
    GameRig rig;
    fill_counts(rig, 24, 24);
    // The running panel prints the bare number, unlike the final count, which pads a score to four
    // digits.
    rig.g.standing.score[Side::blue] = 16;
    rig.g.standing.score[Side::red] = 1234;
    game::show_score_panel(rig.board_screen, rig.settings, rig.g.standing);
    auto& s = rig.screen();
    EXPECT_EQ(s.text(3, 9, 11), "16         ");
    EXPECT_EQ(s.text(67, 9, 11), "       1234");
    EXPECT_EQ(s.colour(3, 9), 7);
    EXPECT_EQ(s.colour(77, 9), 7);
    EXPECT_EQ(s.writes_at(2, 9).size(), 0u);
    EXPECT_EQ(s.writes_at(78, 9).size(), 0u);
}

TEST(ScorePanel, TotalOnlyWhenScored) {
    {
        GameRig rig;
        rig.settings.total_score = 0;
        game::show_score_panel(rig.board_screen, rig.settings, rig.g.standing);
        // The log of writes is searched and not the text on the screen, because blanks written to
        // row 3 would look the same as no write.
        for (const auto& w : rig.screen().log) {
            EXPECT_NE(w.row, 3) << "column " << w.column;
        }
    }
    {
        GameRig rig;
        rig.settings.total_score = 120;
        game::show_score_panel(rig.board_screen, rig.settings, rig.g.standing);
        auto& s = rig.screen();
        EXPECT_EQ(s.text(3, 3, 11), "120        ");
        // Column 13 is the last of the field and gets a blank here, so the padding is really sent
        // and a short total covers a longer one left from before.
        EXPECT_EQ(s.writes_at(13, 3).size(), 1u);
        EXPECT_EQ(s.colour(3, 3), 11);
        EXPECT_EQ(s.writes_at(14, 3).size(), 0u);
    }
}

TEST(ScorePanel, LevelLineOnlyInAOnePlayerGame) {
    struct Case {
        std::int16_t players, level;
        std::string field;  // empty: row 13 is not written
    };
    // The whole text with its label shares the 11 columns, aligned to Red's outer edge. The
    // largest level makes 12 characters, so its last digit is cut and 32767 shows as 3276.
    const Case cases[] = {
        {1, 1, "   Level: 1"},
        {1, 10, "  Level: 10"},
        {1, 999, " Level: 999"},
        {1, 32767, "Level: 3276"},
        {2, 1, ""},
    };
    for (const Case& c : cases) {
        GameRig rig;
        rig.settings.players = c.players;
        rig.settings.level = c.level;
        game::show_score_panel(rig.board_screen, rig.settings, rig.g.standing);
        auto& s = rig.screen();
        if (c.field.empty()) {
            for (const auto& w : s.log) {
                EXPECT_NE(w.row, 13);
            }
            continue;
        }
        EXPECT_EQ(s.text(67, 13, 11), c.field) << c.level;
        EXPECT_EQ(s.colour(67, 13), 12);
        EXPECT_EQ(s.colour(77, 13), 12);
        EXPECT_EQ(s.writes_at(78, 13).size(), 0u);
    }
}

TEST(SidePanels, TextsFillElevenColumnsFromTheSidesOuterEdge) {
    struct Case {
        std::string text;
        std::string blue;
        std::string red;
    };
    // The cut keeps the beginning of the text for Red as well, although his shorter texts are
    // pushed to the right. The longest score, the lowest 16-bit number with its sign, takes 6 of
    // the 11 columns.
    const Case cases[] = {
        {"", "           ", "           "},
        {"Ann", "Ann        ", "        Ann"},
        {"-32768", "-32768     ", "     -32768"},
        {"Eleven char", "Eleven char", "Eleven char"},
        {"Twelve chars", "Twelve char", "Twelve char"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(game::panel_text(Side::blue, c.text), c.blue) << '"' << c.text << '"';
        EXPECT_EQ(game::panel_text(Side::red, c.text), c.red) << '"' << c.text << '"';
    }
}

// ---- clearing and repainting

TEST(SidePanels, ClearingKeepsNamesLegendsAndTheEdges) {
    GameRig rig;
    for (int row = 1; row <= 24; ++row) {
        // The screen is filled with X first, so each position shows whether it was cleared, drawn
        // over or left alone. Row 24 gets 79 characters, which is why the check of column 80
        // further down stops at row 23.
        terminal::put_text_at(rig.term, 1, row, 15, std::string(row == 24 ? 79 : 80, 'X'));
    }
    terminal::put_text_at(rig.term, 1, 25, 15, std::string(79, 'X'));
    game::draw_board_screen(rig.board_screen, rig.settings);
    game::show_score_panel(rig.board_screen, rig.settings, rig.g.standing);
    game::clear_side_panels(rig.board_screen);
    auto& s = rig.screen();
    for (int row = 2; row <= 24; ++row) {
        if (row == 5 || row == 7) {
            continue;
        }
        // The cleared areas are columns 1 to 14 and 66 to 79, on rows 2 to 24. Rows 5 and 7 hold
        // the names and legends and are left out entirely. A cleared position is a blank in black
        // on black.
        for (const int x0 : {1, 66}) {
            for (int x = x0; x < x0 + 14; ++x) {
                ASSERT_EQ(s.glyph(x, row), ' ') << "column " << x << ", row " << row;
                ASSERT_EQ(s.colour(x, row), 0);
                ASSERT_EQ(s.background(x, row), 0);
            }
        }
    }
    EXPECT_EQ(s.text(3, 5, 11), "Player 1   ");
    EXPECT_EQ(s.text(67, 5, 11), "   Player 2");
    EXPECT_EQ(s.text(2, 7, 13), " ■ Blue      ");
    EXPECT_EQ(s.text(66, 7, 13), "       Red ∙ ");
    // The X beside Blue's name is still there, which shows two things: the clearing skips the
    // whole of row 5 and not just the name, and drawing the board screen does not clear the
    // terminal first.
    EXPECT_EQ(s.text(1, 5, 2), "XX");
    EXPECT_EQ(s.text(1, 1, 14), std::string(14, 'X'));
    EXPECT_EQ(s.text(1, 25, 14), std::string(14, 'X'));
    for (int row = 1; row <= 23; ++row) {
        EXPECT_EQ(s.glyph(80, row), 'X') << row;
    }
    EXPECT_EQ(s.text(16, 23, 50), std::string(50, 'X')) << "the chat rows' middle stays";
}

TEST(Redraw, RepaintsEverythingButHighlights) {
    GameRig rig;
    rig.set_board({
        "BBRR....",
        "B.R.....",
        "........",
        "...BR...",
        "........",
        "R......B",
    });
    rig.settings.players = 1;
    rig.g.standing.score[Side::blue] = 30;
    rig.settings.total_score = 44;
    game::draw_board_screen(rig.board_screen, rig.settings);
    // Two highlights and two leftover texts in the left panel are put up so that the redraw has
    // something to remove. None of them is part of the standing or the settings, so nothing should
    // bring them back.
    game::draw_cell_frame(rig.board_screen, {3, 3}, 15);
    game::draw_cell_frame(rig.board_screen, {4, 3}, 14);
    terminal::put_text_at(rig.term, 2, 17, 9, "Jump [#,?]");
    terminal::put_text_at(rig.term, 2, 19, 9, "7 8 9");
    // The count is taken before the redraw, so the test can demand exactly one more clear whatever
    // the rig did earlier.
    const int clears = rig.screen().clears;

    redraw(rig);
    auto& s = rig.screen();
    EXPECT_EQ(s.clears, clears + 1);
    EXPECT_EQ(rig.board_on_screen(), rig.board_rows());
    for (const Cell cell : game::board_order()) {
        // The upper left corner, two columns left of the centre and one row above it, stands for
        // the whole frame of each cell.
        EXPECT_EQ(s.glyph(cell_x(cell.col) - 2, cell_y(cell.row) - 1), 0xDA);
        EXPECT_EQ(s.colour(cell_x(cell.col) - 2, cell_y(cell.row) - 1), 8)
            << testing_support::cell_name(cell);
    }
    EXPECT_TRUE(s.blank(1, 17, 14));
    EXPECT_TRUE(s.blank(1, 19, 14));
    EXPECT_EQ(s.text(3, 5, 8), "Player 1");
    EXPECT_EQ(s.text(2, 7, 13), " ■ Blue      ");
    EXPECT_EQ(s.text(3, 3, 3), "44 ");
    EXPECT_EQ(s.text(3, 9, 3), "30 ");
    EXPECT_EQ(s.text(3, 11, 5), "10.4%");  // 5 of 48
    EXPECT_EQ(s.text(67, 13, 11), "   Level: 1");
    // One status line came from the first drawing and one from the redraw, which must show it
    // again because it repaints the whole screen.
    EXPECT_EQ(rig.local_screen.writes.size(), 2u);
}

TEST(Redraw, PiecesFollowInWholeBoardOrder) {
    GameRig rig;
    rig.set_board({
        "..R.....",
        "B.......",
        "........",
        "........",
        ".......R",
        "B.......",
    });
    rig.new_log();
    redraw(rig);
    std::vector<std::string> pieces;
    // Operations are named by what is drawn and then the column and row. The filter keeps the two
    // kinds that start with a piece's letter, so frames do not count. Board order runs along each
    // row from left to right, then down, so column 2 of row 0 comes before column 0 of row 1.
    for (const std::string& op : cell_operations(rig.screen().log, false)) {
        if (op[0] == 'B' || op[0] == 'R') {
            pieces.push_back(op);
        }
    }
    EXPECT_EQ(pieces, (std::vector<std::string>{"R 2,0", "B 0,1", "R 7,4", "B 0,5"}));
    // Many terminals clear to the current background, so the plain colour has to be sent directly
    // before the clear.
    EXPECT_NE(rig.written().find("\x1b[0;37;40m\x1b[2J"), std::string::npos);
}

// ---- the deal

TEST(ShowDeal, PiecesAppearOneByOneRedFirstWithoutFrames) {
    // The fixed seed makes the deal repeatable, and both modes then draw the very same placements,
    // so their bytes can be compared at the end.
    FakeRandom random;
    random.seed(12345);
    const game::Deal deal = game::deal_board(random);
    std::string bytes[2];
    for (const bool speed : {false, true}) {
        SCOPED_TRACE(speed);
        GameRig rig;
        rig.board_screen.speed_mode = speed;  // changes nothing here
        game::draw_board_screen(rig.board_screen, rig.settings);
        // Dropping the log and the bytes of the board screen leaves just the deal to be judged,
        // while the picture on the screen stays as it was.
        rig.new_log();
        rig.forget_output();
        game::show_deal(rig.board_screen, deal.placements);
        const auto operations = cell_operations(rig.screen().log, true);
        ASSERT_EQ(operations.size(), 48u);
        for (std::size_t k = 0; k < operations.size(); ++k) {
            const game::Placement& p = deal.placements[k];
            // The first piece has index 0, so even indexes are Red and odd ones Blue, giving 24 of
            // each over the 48 cells.
            EXPECT_EQ(operations[k],
                      (k % 2 == 0 ? "R " : "B ") + testing_support::cell_name(p.cell))
                << "piece " << k + 1;
        }
        EXPECT_EQ(rig.screen().log.size(), 48u) << "nothing but the pieces is written";
        // The drawing itself does not wait on the clock between pieces.
        EXPECT_TRUE(rig.clock.sleeps.empty());
        EXPECT_EQ(rig.board_on_screen(), testing_support::rows_of(deal.board));
        bytes[speed ? 1 : 0] = rig.written();
    }
    EXPECT_EQ(bytes[0], bytes[1]);
}

// ---- the jump

const BoardRows WORKED_BOARD = {
    "........", "..R.....", "..RBBR..", "....R...", "...RBR..", "......R.",
};

// The worked jump: Blue at level 2 from column 3, row 2 onto Red at column 4, row 3, with three
// more Red pieces around the target. The screen shows the board before it.
game::Jump worked_jump(GameRig& rig) {
    rig.set_board(WORKED_BOARD);
    // The redraw has to come before the rule is applied, because applying the jump changes the
    // board in place and the screen must still show the position before it.
    redraw(rig);
    rig.new_log();
    rig.forget_output();
    return game::apply_jump(rig.g.standing.board, {{3, 2}, {4, 3}}, Side::blue, 2);
}

TEST(ShowJump, TheWorkedJumpDrawsInThisOrder) {
    GameRig rig;
    const game::Jump jump = worked_jump(rig);
    EXPECT_EQ(rig.written(), "") << "the rule draws nothing";
    game::show_jump(rig.board_screen, jump, Side::blue);
    // The source is emptied first and its frame turned grey. Each converted piece then gets a
    // frame in Blue's colour and the new piece, except the target, which gets the piece alone. The
    // flashed frames go grey in the same order and the target's frame comes last. The Red pieces
    // at 2,2 and 6,5 do not touch the target and stay as they are.
    EXPECT_EQ(cell_operations(rig.screen().log, false), (BoardRows{
                                                            ". 3,2",
                                                            "frame 8 3,2",
                                                            "frame 1 5,2",
                                                            "B 5,2",
                                                            "B 4,3",
                                                            "frame 1 3,4",
                                                            "B 3,4",
                                                            "frame 1 5,4",
                                                            "B 5,4",
                                                            "frame 8 5,2",
                                                            "frame 8 3,4",
                                                            "frame 8 5,4",
                                                            "frame 8 4,3",
                                                        }));
    // Nothing else is written: a frame is its four parts and a piece its one character.
    EXPECT_EQ(rig.screen().log.size(), 1u + 12u + 3u * 12u + 4u + 4u * 12u);
    // The rule has already changed the board, so the two agree only if the drawing repeated every
    // change on the screen.
    EXPECT_EQ(rig.board_on_screen(), rig.board_rows());
    // The total includes the colour and cursor sequences, so it also notices output that grows
    // without changing the picture. The grey frame of 3,2, for example, costs 12 bytes of colour,
    // 31 of cursor placement and 12 characters, 55 in all.
    EXPECT_EQ(rig.written().size(), 534u) << "the bytes on the wire of this jump";
}

TEST(ShowJump, ConvertedPiecesFollowTheJumpsOrder) {
    // The drawing follows the order of the result, not a scan of its own.
    GameRig rig;
    game::Jump jump = worked_jump(rig);
    // The rule lists 5,2, then the target 4,3, then 3,4 and 5,4. Swapping the first and last puts
    // 5,4 in front, in both the flash at index 2 and the return to grey at index 9, while the
    // target still gets no flash.
    std::swap(jump.converted[0], jump.converted[3]);
    game::show_jump(rig.board_screen, jump, Side::blue);
    const auto operations = cell_operations(rig.screen().log, false);
    ASSERT_EQ(operations.size(), 13u);
    EXPECT_EQ(operations[2], "frame 1 5,4");
    EXPECT_EQ(operations[9], "frame 8 5,4");
}

TEST(ShowJump, RedFlashesInRed) {
    GameRig rig;
    rig.set_board({"........", "..BR....", "..BB....", "........", "........", "........"});
    rig.new_log();
    // Red moves from 3,1 onto the Blue piece at 3,2, and the Blue pieces at 2,1 and 2,2 touch the
    // target. Here the target is the last converted piece in board order, so its piece is drawn
    // after both flashes.
    const game::Jump jump = game::apply_jump(rig.g.standing.board, {{3, 1}, {3, 2}}, Side::red, 1);
    game::show_jump(rig.board_screen, jump, Side::red);
    EXPECT_EQ(cell_operations(rig.screen().log, false), (BoardRows{
                                                            ". 3,1",
                                                            "frame 8 3,1",
                                                            "frame 4 2,1",
                                                            "R 2,1",
                                                            "frame 4 2,2",
                                                            "R 2,2",
                                                            "R 3,2",
                                                            "frame 8 2,1",
                                                            "frame 8 2,2",
                                                            "frame 8 3,2",
                                                        }));
}

TEST(ShowJump, SpeedModeDrawsOnlyTheSourceAndTargetMarkers) {
    GameRig rig;
    const game::Jump jump = worked_jump(rig);
    // The mode is switched on after the board has been drawn, so the grid still has its full
    // frames and just the jump is drawn the short way.
    rig.board_screen.speed_mode = true;
    game::show_jump(rig.board_screen, jump, Side::blue);
    EXPECT_EQ(cell_operations(rig.screen().log, true), (BoardRows{
                                                           ". 3,2",
                                                           "mark 8 3,2",
                                                           "B 5,2",
                                                           "B 4,3",
                                                           "B 3,4",
                                                           "B 5,4",
                                                           "mark 8 4,3",
                                                       }));
    EXPECT_EQ(rig.screen().log.size(), 7u);
    EXPECT_EQ(rig.board_on_screen(), rig.board_rows());
    // The five pieces and blanks take 19 bytes each: 10 for the colour, 8 for the cursor and 1
    // character. The two grey markers take 21 each, since their colour needs 12. That makes 95 +
    // 42 = 137, about a quarter of the full drawing.
    EXPECT_EQ(rig.written().size(), 137u) << "the bytes on the wire of this jump";
}

// ---- the final count

// 10 Blue and 12 Red pieces, apart.
const BoardRows TALLY_BOARD = {
    "BBBBB...", "BBBBB...", "........", "RRRRRR..", "RRRRRR..", "........",
};

// Counts the board at a level from the given scores, on a screen that shows the board.
game::Tally tally_on_screen(GameRig& rig, const BoardRows& board, std::int16_t blue,
                            std::int16_t red, int level) {
    rig.set_board(board);
    rig.g.standing.score[Side::blue] = blue;
    rig.g.standing.score[Side::red] = red;
    // The redraw shows the board and the starting scores, so the count that follows has a full
    // picture to take apart and the log afterwards holds nothing but the count.
    redraw(rig);
    rig.new_log();
    rig.forget_output();
    return game::count_pieces(rig.g.standing.board, rig.g.standing.score, level);
}

TEST(ShowTally, EveryPieceFramedInItsOwnersColourAndErasedBlueFirst) {
    GameRig rig;
    const game::Tally tally = tally_on_screen(rig, TALLY_BOARD, 10, 2, 3);
    game::show_tally(rig.board_screen, tally);

    BoardRows expected;
    // The expected list is built in two passes over the board, one for each side, because the
    // count finishes all Blue pieces before the first Red one even where they would alternate in
    // board order.
    for (const char player : {'B', 'R'}) {
        for (const Cell cell : game::board_order()) {
            if (TALLY_BOARD[static_cast<std::size_t>(cell.row)]
                           [static_cast<std::size_t>(cell.col)] == player) {
                const std::string name = testing_support::cell_name(cell);
                expected.push_back(std::string("frame ") + (player == 'B' ? "1 " : "4 ") + name);
                expected.push_back(". " + name);
            }
        }
    }
    EXPECT_EQ(cell_operations(rig.screen().log, false), expected);

    auto& s = rig.screen();
    for (const std::string& row : rig.board_on_screen()) {
        EXPECT_EQ(row, "........");
    }
    for (const Cell cell : game::board_order()) {
        const char held =
            TALLY_BOARD[static_cast<std::size_t>(cell.row)][static_cast<std::size_t>(cell.col)];
        // The coloured frames are not turned back to grey after the count, unlike in a jump, so
        // the empty grid still shows who held each cell.
        const int colour = held == 'B' ? 1 : held == 'R' ? 4 : 8;
        EXPECT_EQ(s.colour(cell_x(cell.col) - 2, cell_y(cell.row) - 1), colour)
            << testing_support::cell_name(cell);
    }
    // At level 3, ten Blue pieces add 30 to 10 and twelve Red ones add 36 to 2. So Blue wins by 40
    // to 38 with fewer pieces, and his panel gets the word.
    EXPECT_EQ(s.text(3, 9, 11), "0040       ");
    EXPECT_EQ(s.text(67, 9, 11), "       0038");
    EXPECT_EQ(s.text(3, 15, 7), "Winner!");
}

// The texts printed at a score's place on row 9, in order.
std::vector<std::string> score_prints(const std::string& bytes, const std::string& place) {
    std::vector<std::string> prints;
    for (std::size_t at = bytes.find(place); at != std::string::npos;
         at = bytes.find(place, at + 1)) {
        // The text begins after the letter that ends the colour sequence, and 11 characters are
        // one whole field. This relies on the score being sent as placement, colour, text in that
        // order.
        prints.push_back(bytes.substr(bytes.find('m', at) + 1, 11));
    }
    return prints;
}

TEST(ShowTally, ScoreRisesPieceByPiece) {
    GameRig rig;
    const game::Tally tally = tally_on_screen(
        rig, {"BB......", "........", "........", "........", "........", "......RR"}, 0, 0, 3);
    game::show_tally(rig.board_screen, tally);
    const std::string& bytes = rig.written();
    // One print per piece, then the tie: both again.
    EXPECT_EQ(score_prints(bytes, "\x1b[9;3H"),
              (BoardRows{"0003       ", "0006       ", "0006       "}));
    EXPECT_EQ(score_prints(bytes, "\x1b[9;67H"),
              (BoardRows{"       0003", "       0006", "       0006"}));
}

TEST(ShowTally, ResultsAndTheirTexts) {
    struct Case {
        // The result decides the colours: the winner's score blinks in his bright colour and the
        // loser's stays in plain 7, while a tie makes both blink. Blinking adds 16, so 25 is 16 +
        // 9 and 28 is 16 + 12. The four-digit padding comes after the sign, so -21 + 1 shows as
        // -0020, and a five-digit score is printed in full.
        const char* what;
        std::int16_t blue_score, red_score;
        std::string blue_field, red_field;
        int blue_colour, red_colour;
    };
    // The board holds one piece each at level 1, so both scores rise by 1.
    const Case cases[] = {
        {"Blue wins", 41, 30, "0042       ", "       0031", 25, 7},
        {"Red wins", 30, 41, "0031       ", "       0042", 7, 28},
        {"a tie", 41, 41, "0042       ", "       0042", 25, 28},
        {"a negative score", -21, 9998, "-0020      ", "       9999", 7, 28},
        {"five digits", 32766, 12344, "32767      ", "      12345", 25, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameRig rig;
        const game::Tally tally = tally_on_screen(
            rig, {"B.......", "........", "........", "........", "........", ".......R"},
            c.blue_score, c.red_score, 1);
        game::show_tally(rig.board_screen, tally);
        auto& s = rig.screen();
        EXPECT_EQ(s.text(3, 9, 11), c.blue_field);
        EXPECT_EQ(s.text(67, 9, 11), c.red_field);
        EXPECT_EQ(s.colour(3, 9), c.blue_colour);
        EXPECT_EQ(s.colour(77, 9), c.red_colour);
        // A tie has no winner, so the last branch is reached when neither side matches. Red's
        // texts end at column 77, his outer edge: seven letters start at 71 and three at 75. With
        // a winner, the other side's row stays blank.
        if (tally.winner == Side::blue) {
            EXPECT_EQ(s.text(3, 15, 7), "Winner!");
            EXPECT_EQ(s.colour(3, 15), 31);
            EXPECT_TRUE(s.blank(66, 15, 14));
        } else if (tally.winner == Side::red) {
            EXPECT_EQ(s.text(71, 15, 7), "Winner!");
            EXPECT_EQ(s.colour(77, 15), 31);
            EXPECT_TRUE(s.blank(1, 15, 14));
        } else {
            EXPECT_EQ(s.text(3, 15, 3), "Tie");
            EXPECT_EQ(s.text(75, 15, 3), "Tie");
            EXPECT_EQ(s.colour(3, 15), 15);
            EXPECT_EQ(s.colour(77, 15), 15);
        }
    }
}

TEST(ShowTally, SpeedModeDrawsNoFramesAndPrintsOnceAfterBothPasses) {
    GameRig rig;
    const game::Tally tally = tally_on_screen(
        rig, {"BB......", "........", "........", "........", "........", "......RR"}, 0, 0, 2);
    rig.board_screen.speed_mode = true;
    game::show_tally(rig.board_screen, tally);
    EXPECT_EQ(cell_operations(rig.screen().log, true),
              (BoardRows{". 0,0", ". 1,0", ". 6,5", ". 7,5"}));
    const std::string& bytes = rig.written();
    // The last erase is cell 7,5, whose centre is column 61, row 19. The cursor sequence has 8
    // bytes and the blank is the ninth, so the rest of the output begins 9 bytes further on.
    const std::size_t last_erase = bytes.rfind("\x1b[19;61H ");
    // The test must stop here if the erase is not found, because adding 9 to npos would wrap round
    // and compare from a wrong place.
    ASSERT_NE(last_erase, std::string::npos);
    // After the count: both scores once in grey, then the tie in both colours.
    EXPECT_EQ(bytes.substr(last_erase + 9),
              "\x1b[9;3H\x1b[0;37;40m0004       \x1b[9;67H\x1b[0;37;40m       0004"
              "\x1b[9;3H\x1b[5;1;34;40m0004       \x1b[9;67H\x1b[5;1;31;40m       0004"
              "\x1b[15;3H\x1b[0;1;37;40mTie\x1b[15;75H\x1b[0;1;37;40mTie");
}

TEST(ShowTally, ScoresStopAtTheTop) {
    GameRig rig;
    // Sixteen Blue pieces at 3000 would bring 1000 to 49000, and eight Red ones would bring 32000
    // to 56000. Both stop at 32767, the largest 16-bit score, and the result is taken from the
    // stopped scores, so it is a tie although the full sums differ.
    const game::Tally tally = tally_on_screen(
        rig, {"BBBBBBBB", "BBBBBBBB", "........", "........", "........", "RRRRRRRR"}, 1000, 32000,
        3000);
    game::show_tally(rig.board_screen, tally);
    EXPECT_EQ(rig.screen().text(3, 9, 11), "32767      ");
    EXPECT_EQ(rig.screen().text(67, 9, 11), "      32767");
    EXPECT_EQ(rig.screen().text(3, 15, 3), "Tie");
}

}  // namespace

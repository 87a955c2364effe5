#include "game/board_screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "game_rig.h"
#include "terminal/product.h"
#include "terminal/screen.h"

namespace {

using game::cell_x;
using game::cell_y;
using testing_support::cell_operations;
using testing_support::GameRig;

const std::string BLUE_ON_BLUE = "\x1b[0;37;44m";
const std::string WHITE_ON_RED = "\x1b[0;1;37;41m";
const std::string BLACK = "\x1b[0;30;40m";
const std::string GREY = "\x1b[0;1;30;40m";
const std::string LIGHT_BLUE = "\x1b[0;1;34;40m";
const std::string YELLOW = "\x1b[0;1;33;40m";

// Fills the board in whole-board order: `blue` Blue pieces, then `red` Red pieces, then empty.
void fill_counts(GameRig& rig, int blue, int red) {
    int k = 0;
    for (int row = 0; row < game::BOARD_ROWS; ++row) {
        for (int col = 0; col < game::BOARD_COLS; ++col, ++k) {
            rig.g.board[col][row] = k < blue         ? game::PLAYER_BLUE
                                    : k < blue + red ? game::PLAYER_RED
                                                     : game::CELL_EMPTY;
        }
    }
}

// ---- the cell operations

TEST(CellOperations, PositionsOffTheBoardWriteNothing) {
    struct Position {
        int col, row;
    };
    const Position positions[] = {{8, 0},  {0, 6}, {-1, -1}, {-1, 0},
                                  {0, -1}, {7, 6}, {8, 5},   {100, 100}};
    const std::function<void(game::Game&, int, int)> operations[] = {
        [](game::Game& g, int c, int r) { game::erase_cell(g, c, r); },
        [](game::Game& g, int c, int r) { game::draw_blue_piece(g, c, r); },
        [](game::Game& g, int c, int r) { game::draw_red_piece(g, c, r); },
        [](game::Game& g, int c, int r) { game::draw_cell_frame(g, c, r, 8); },
        [](game::Game& g, int c, int r) { game::draw_cell_frame(g, c, r, 14); },
    };
    for (const int speed : {0, 1}) {
        GameRig rig;
        rig.g.speed_mode = static_cast<std::int16_t>(speed);
        for (const Position p : positions) {
            for (const auto& operation : operations) {
                operation(rig.g, p.col, p.row);
            }
        }
        EXPECT_EQ(rig.written(), "") << "speed mode " << speed;
    }
}

TEST(CellOperations, PieceOrBlankIsOneCharacterAtTheCentre) {
    struct Case {
        const char* name;
        std::function<void(game::Game&)> operation;
        std::string bytes;
    };
    const Case cases[] = {
        {"blue piece", [](game::Game& g) { game::draw_blue_piece(g, 3, 2); },
         BLUE_ON_BLUE + "\x1b[10;37H\xFE"},
        {"red piece", [](game::Game& g) { game::draw_red_piece(g, 0, 0); },
         WHITE_ON_RED + "\x1b[4;19H\xF9"},
        {"erase", [](game::Game& g) { game::erase_cell(g, 7, 5); }, BLACK + "\x1b[19;61H "},
    };
    for (const Case& c : cases) {
        for (const int speed : {0, 1}) {
            GameRig rig;
            rig.g.speed_mode = static_cast<std::int16_t>(speed);
            c.operation(rig.g);
            EXPECT_EQ(rig.written(), c.bytes) << c.name << ", speed mode " << speed;
        }
    }
}

TEST(CellOperations, FrameIsFourWritesAroundTheCentre) {
    GameRig rig;
    game::draw_cell_frame(rig.g, 0, 0, 9);
    EXPECT_EQ(rig.written(), LIGHT_BLUE + "\x1b[3;17H\xDA\xC4\xC4\xC4\xBF" + "\x1b[4;17H\xB3" +
                                 "\x1b[4;21H\xB3" + "\x1b[5;17H\xC0\xC4\xC4\xC4\xD9");
}

TEST(CellOperations, FrameLeavesThePieceInsideIt) {
    GameRig rig;
    game::draw_red_piece(rig.g, 4, 3);
    game::draw_cell_frame(rig.g, 4, 3, 15);
    auto& s = rig.screen();
    const int x = cell_x(4);
    const int y = cell_y(3);
    EXPECT_EQ(s.text(x - 2, y - 1, 5), "┌───┐");
    EXPECT_EQ(s.text(x - 2, y, 5), "│ ∙ │");
    EXPECT_EQ(s.text(x - 2, y + 1, 5), "└───┘");
    EXPECT_EQ(s.colour(x, y), 15);
    EXPECT_EQ(s.background(x, y), 4);
    for (int dx = -1; dx <= 1; ++dx) {
        EXPECT_TRUE(s.writes_at(x + dx, y).size() == (dx == 0 ? 1u : 0u)) << dx;
    }
    EXPECT_EQ(s.colour(x - 2, y - 1), 15);
    EXPECT_EQ(s.colour(x + 2, y + 1), 15);
}

TEST(CellOperations, SpeedModeFrameIsOneMarkerUnderTheCentre) {
    struct Case {
        int col, row, colour;
        std::string bytes;
    };
    const Case cases[] = {
        {7, 5, 14, YELLOW + "\x1b[20;61H\xDC"},
        {7, 5, 8, GREY + "\x1b[20;61H\xC4"},
        {0, 0, 15, "\x1b[0;1;37;40m\x1b[5;19H\xDC"},
        {2, 1, 1, "\x1b[0;34;40m\x1b[8;31H\xDC"},
    };
    for (const Case& c : cases) {
        GameRig rig;
        rig.g.speed_mode = 1;
        game::draw_cell_frame(rig.g, c.col, c.row, c.colour);
        EXPECT_EQ(rig.written(), c.bytes) << c.col << "," << c.row << " colour " << c.colour;
    }
}

TEST(CellOperations, SpeedModeLeavesAFullFrameDrawnBeforeIt) {
    GameRig rig;
    game::draw_cell_frame(rig.g, 1, 1, 9);
    rig.g.speed_mode = 1;
    game::draw_cell_frame(rig.g, 1, 1, 8);
    auto& s = rig.screen();
    EXPECT_EQ(s.text(23, 6, 5), "┌───┐");
    EXPECT_EQ(s.colour(23, 6), 9);
    EXPECT_EQ(s.text(23, 8, 5), "└───┘");
    EXPECT_EQ(s.colour(24, 8), 9);
    EXPECT_EQ(s.colour(25, 8), 8);
    EXPECT_EQ(s.colour(26, 8), 9);
}

// ---- the board screen

TEST(BoardScreen, FrameTitleGridAndNotice) {
    GameRig rig;
    game::draw_board_screen(rig.g);
    auto& s = rig.screen();

    EXPECT_EQ(s.row_text(1), std::string(18, ' ') + "T     A     N     G     O     R     Y     L");
    for (int col = 0; col < game::BOARD_COLS; ++col) {
        EXPECT_NE(s.glyph(cell_x(col), 1), ' ') << "title letter above column " << col;
        EXPECT_EQ(s.colour(cell_x(col), 1), 7);
    }

    std::string line;
    for (int k = 0; k < 49; ++k) {
        line += "─";
    }
    EXPECT_EQ(s.row_text(2), std::string(14, ' ') + "┌" + line + "┐");
    EXPECT_EQ(s.row_text(21), std::string(14, ' ') + "└" + line + "┘");

    const std::string tops = "│ ┌───┐ ┌───┐ ┌───┐ ┌───┐ ┌───┐ ┌───┐ ┌───┐ ┌───┐ │";
    const std::string sides = "│ │   │ │   │ │   │ │   │ │   │ │   │ │   │ │   │ │";
    const std::string bottoms = "│ └───┘ └───┘ └───┘ └───┘ └───┘ └───┘ └───┘ └───┘ │";
    for (int band = 3; band <= 18; band += 3) {
        EXPECT_EQ(s.text(15, band, 51), tops) << "row " << band;
        EXPECT_EQ(s.text(15, band + 1, 51), sides) << "row " << band + 1;
        EXPECT_EQ(s.text(15, band + 2, 51), bottoms) << "row " << band + 2;
    }
    for (int row = 2; row <= 21; ++row) {
        for (int x = 15; x <= 65; ++x) {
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
    EXPECT_NE(bytes.find("\x1b[3;15H" + terminal::cp437(tops) + "\r\n\x1b[4;15H"),
              std::string::npos);
    EXPECT_NE(bytes.find("\x1b[20;15H" + terminal::cp437(bottoms) + "\r\n"), std::string::npos);
    EXPECT_TRUE(s.blank(1, 25, 80)) << "row 25 belongs to the local status line";
}

TEST(BoardScreen, DrawingItClearsThePiecesFromTheBoardArea) {
    GameRig rig;
    game::draw_blue_piece(rig.g, 0, 0);
    game::draw_red_piece(rig.g, 7, 5);
    game::draw_cell_frame(rig.g, 3, 3, 14);
    game::draw_board_screen(rig.g);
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
    const Case cases[] = {
        {"Player 1", "Player 2", "Player 1   ", "   Player 2"},
        {"Ann", "Tangoryl", "Ann        ", "   Tangoryl"},
        {"Elevenchars", "Elevenchars", "Elevenchars", "Elevenchars"},
        {"", "B", "           ", "          B"},
    };
    for (const Case& c : cases) {
        GameRig rig;
        std::strcpy(rig.g.player_name[0], c.blue);
        std::strcpy(rig.g.player_name[1], c.red);
        game::draw_board_screen(rig.g);
        auto& s = rig.screen();
        EXPECT_EQ(s.text(3, 5, 11), c.blue_field) << c.blue;
        EXPECT_EQ(s.text(67, 5, 11), c.red_field) << c.red;
        EXPECT_EQ(s.colour(3, 5), 9);
        EXPECT_EQ(s.colour(13, 5), 9);
        EXPECT_EQ(s.colour(67, 5), 12);
        EXPECT_EQ(s.colour(77, 5), 12);
        EXPECT_EQ(s.writes_at(2, 5).size(), 0u);
        EXPECT_EQ(s.writes_at(14, 5).size(), 0u);
        EXPECT_EQ(s.writes_at(66, 5).size(), 0u);
        EXPECT_EQ(s.writes_at(78, 5).size(), 0u);
    }
}

TEST(BoardScreen, LegendsOnTheirColours) {
    GameRig rig;
    game::draw_board_screen(rig.g);
    auto& s = rig.screen();
    EXPECT_EQ(s.text(2, 7, 13), " ■ Blue      ");
    EXPECT_EQ(s.text(66, 7, 13), "       Red ∙ ");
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
    EXPECT_NE(bytes.find("\x1b[0;37;41m\x1b[7;66H       Red \xF9 "), std::string::npos);
}

TEST(BoardScreen, StatusLineReachesTheLocalScreenOnly) {
    struct Case {
        std::int16_t local_mode;
        std::int16_t com_port;
        std::string text;
    };
    const Case cases[] = {
        {1, 0, " Tangoryl in local mode "},
        {0, 1, " Monitoring COM port 1 "},
        {0, 4, " Monitoring COM port 4 "},
    };
    for (const Case& c : cases) {
        GameRig rig;
        rig.g.local_mode = c.local_mode;
        rig.g.com_port = c.com_port;
        game::draw_board_screen(rig.g);
        ASSERT_EQ(rig.local_screen.writes.size(), 1u);
        const auto& w = rig.local_screen.writes[0];
        EXPECT_EQ(w.x, 28);
        EXPECT_EQ(w.y, 25);
        EXPECT_EQ(w.foreground, 0);
        EXPECT_EQ(w.background, 1);
        EXPECT_EQ(w.text, c.text);
        EXPECT_EQ(rig.written().find(c.text), std::string::npos);
        EXPECT_TRUE(rig.screen().blank(1, 25, 80));
    }
}

TEST(BoardScreen, StatusLineIsTheLastStep) {
    GameRig rig;
    std::size_t written_before_status = 0;
    struct Probe : platform::LocalScreen {
        std::function<void()> on_write;
        void write_at(int, int, int, int, std::string_view) override { on_write(); }
    } probe;
    game::Game g{rig.term, rig.random, rig.clock, probe};
    probe.on_write = [&] { written_before_status = rig.term.pending.size(); };
    game::draw_board_screen(g);
    EXPECT_EQ(written_before_status, rig.term.pending.size());
    EXPECT_GT(written_before_status, 0u);
}

// ---- the score panel

TEST(ScorePanel, SharesRoundedToOneDigit) {
    struct Case {
        int blue, red;
        std::string blue_field;
        std::string red_field;
    };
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
        if (c.blue + c.red <= 48) {
            fill_counts(rig, c.blue, c.red);
        } else {
            // 15 and 45 cannot share a board; show each against an empty rest.
            fill_counts(rig, c.blue, 0);
            game::show_score_panel(rig.g);
            EXPECT_EQ(rig.screen().text(3, 11, 11), c.blue_field) << c.blue;
            fill_counts(rig, 0, c.red);
            game::show_score_panel(rig.g);
            EXPECT_EQ(rig.screen().text(67, 11, 11), c.red_field) << c.red;
            continue;
        }
        game::show_score_panel(rig.g);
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
    rig.g.score[game::PLAYER_BLUE] = 16;
    rig.g.score[game::PLAYER_RED] = 1234;
    game::show_score_panel(rig.g);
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
        rig.g.total_score = 0;
        game::show_score_panel(rig.g);
        for (const auto& w : rig.screen().log) {
            EXPECT_NE(w.row, 3) << "column " << w.column;
        }
    }
    {
        GameRig rig;
        rig.g.total_score = 120;
        game::show_score_panel(rig.g);
        auto& s = rig.screen();
        EXPECT_EQ(s.text(3, 3, 11), "120        ");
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
    const Case cases[] = {
        {1, 1, "   Level: 1"},
        {1, 10, "  Level: 10"},
        {1, 999, " Level: 999"},
        {1, 32767, "Level: 3276"},
        {2, 1, ""},
    };
    for (const Case& c : cases) {
        GameRig rig;
        rig.g.players = c.players;
        rig.g.level = c.level;
        game::show_score_panel(rig.g);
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

// ---- clearing and repainting

TEST(SidePanels, ClearingKeepsNamesLegendsAndTheEdges) {
    GameRig rig;
    for (int row = 1; row <= 24; ++row) {
        terminal::put_text_at(rig.term, 1, row, 15, std::string(row == 24 ? 79 : 80, 'X'));
    }
    terminal::put_text_at(rig.term, 1, 25, 15, std::string(79, 'X'));
    game::draw_board_screen(rig.g);
    game::show_score_panel(rig.g);
    game::clear_side_panels(rig.g);
    auto& s = rig.screen();
    for (int row = 2; row <= 24; ++row) {
        if (row == 5 || row == 7) {
            continue;
        }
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
    rig.g.players = 1;
    rig.g.score[game::PLAYER_BLUE] = 30;
    rig.g.total_score = 44;
    game::draw_board_screen(rig.g);
    game::draw_cell_frame(rig.g, 3, 3, 15);
    game::draw_cell_frame(rig.g, 4, 3, 14);
    terminal::put_text_at(rig.term, 2, 17, 9, "Jump [#,?]");
    terminal::put_text_at(rig.term, 2, 19, 9, "7 8 9");
    rig.screen();
    const int clears = rig.screen().clears;

    game::redraw_board_screen(rig.g);
    auto& s = rig.screen();
    EXPECT_EQ(s.clears, clears + 1);
    EXPECT_EQ(rig.board_on_screen(), rig.board_rows());
    for (int row = 0; row < game::BOARD_ROWS; ++row) {
        for (int col = 0; col < game::BOARD_COLS; ++col) {
            EXPECT_EQ(s.glyph(cell_x(col) - 2, cell_y(row) - 1), 0xDA);
            EXPECT_EQ(s.colour(cell_x(col) - 2, cell_y(row) - 1), 8) << col << "," << row;
        }
    }
    EXPECT_TRUE(s.blank(1, 17, 14));
    EXPECT_TRUE(s.blank(1, 19, 14));
    EXPECT_EQ(s.text(3, 5, 8), "Player 1");
    EXPECT_EQ(s.text(2, 7, 13), " ■ Blue      ");
    EXPECT_EQ(s.text(3, 3, 3), "44 ");
    EXPECT_EQ(s.text(3, 9, 3), "30 ");
    EXPECT_EQ(s.text(3, 11, 5), "10.4%");  // 5 of 48
    EXPECT_EQ(s.text(67, 13, 11), "   Level: 1");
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
    rig.screen();
    rig.screen().log.clear();
    game::redraw_board_screen(rig.g);
    std::vector<std::string> pieces;
    for (const std::string& op : cell_operations(rig.screen().log, false)) {
        if (op[0] == 'B' || op[0] == 'R') {
            pieces.push_back(op);
        }
    }
    EXPECT_EQ(pieces, (std::vector<std::string>{"R 2,0", "B 0,1", "R 7,4", "B 0,5"}));
    EXPECT_NE(rig.written().find("\x1b[0;37;40m\x1b[2J"), std::string::npos);
}

}  // namespace

#include "game/rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/board_screen.h"
#include "game_rig.h"

namespace {

using game::Cell;
using game::PLAYER_BLUE;
using game::PLAYER_RED;
using testing_support::cell_operations;
using testing_support::GameRig;
using Rows = std::vector<std::string>;

int count(const GameRig& rig, std::int16_t value) {
    int n = 0;
    for (const auto& column : rig.g.board) {
        n += static_cast<int>(std::count(std::begin(column), std::end(column), value));
    }
    return n;
}

// Starts a fresh log of what the screen is written from here on.
void new_log(GameRig& rig) {
    rig.screen();
    rig.screen().log.clear();
}

// ---- add_points

TEST(AddPoints, AddsAndStopsAtTheTop) {
    struct Case {
        std::int16_t score;
        int points;
        std::int16_t result;
    };
    const Case cases[] = {
        {0, 2, 2},          {100, 20, 120},        {32766, 1, 32767}, {32767, 1, 32767},
        {32760, 20, 32767}, {30000, 30000, 32767}, {-10, 4, -6},      {32767, 0, 32767},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(game::add_points(c.score, c.points), c.result) << c.score << " + " << c.points;
    }
}

// ---- the deal

TEST(Deal, FullBoardAndResetState) {
    for (const unsigned seed : {1u, 2u, 77u, 65535u}) {
        GameRig rig;
        rig.random.seed(seed);
        rig.g.score[0] = 5;
        rig.g.score[1] = 7;
        rig.g.winner = PLAYER_RED;
        rig.g.cursor_col = 4;
        rig.g.cursor_row = 3;
        rig.g.stop_playing = 1;
        rig.g.level = 6;
        rig.g.total_score = 99;
        rig.g.from_col = 2;
        rig.g.to_row = 5;
        rig.g.move_done = 1;
        rig.g.speed_mode = 1;
        game::setup_board(rig.g);
        EXPECT_EQ(count(rig, PLAYER_BLUE), 24);
        EXPECT_EQ(count(rig, PLAYER_RED), 24);
        EXPECT_EQ(count(rig, game::CELL_EMPTY), 0);
        EXPECT_EQ(rig.g.score[0], 0);
        EXPECT_EQ(rig.g.score[1], 0);
        EXPECT_EQ(rig.g.winner, game::NO_WINNER);
        EXPECT_EQ(rig.g.cursor_col, 0);
        EXPECT_EQ(rig.g.cursor_row, 0);
        EXPECT_EQ(rig.g.stop_playing, 0);
        // What the deal leaves alone.
        EXPECT_EQ(rig.g.level, 6);
        EXPECT_EQ(rig.g.total_score, 99);
        EXPECT_EQ(rig.g.from_col, 2);
        EXPECT_EQ(rig.g.to_row, 5);
        EXPECT_EQ(rig.g.move_done, 1);
        EXPECT_EQ(game::game_is_over(rig.g), 0);
        EXPECT_EQ(rig.board_on_screen(), rig.board_rows()) << "seed " << seed;
    }
}

TEST(Deal, PiecesAppearOneByOneRedFirstWithoutFrames) {
    GameRig rig;
    rig.random.seed(12345);
    rig.g.speed_mode = 1;  // changes nothing here
    game::setup_board(rig.g);
    const auto operations = cell_operations(rig.screen().log, true);
    ASSERT_EQ(operations.size(), 48u);
    for (std::size_t k = 0; k < operations.size(); ++k) {
        EXPECT_EQ(operations[k][0], k % 2 == 0 ? 'R' : 'B') << "piece " << k + 1;
    }
    EXPECT_EQ(rig.screen().log.size(), 48u) << "nothing but the pieces is written";
    EXPECT_TRUE(rig.clock.sleeps.empty());
}

TEST(Deal, DrawsColumnThenRowAndDrawsAgainOnOccupiedCells) {
    GameRig rig;
    // Piece k goes to column k % 8, row k / 8; the values are raised by multiples of 8 and 6 to
    // show that only the remainders count. The second piece first hits the first piece's cell.
    for (int k = 0; k < 48; ++k) {
        if (k == 1) {
            rig.random.script.push_back(8 * 100);
            rig.random.script.push_back(6 * 200);
        }
        rig.random.script.push_back(k % 8 + 8 * (k + 3));
        rig.random.script.push_back(k / 8 + 6 * (k + 1000));
    }
    game::setup_board(rig.g);
    EXPECT_EQ(rig.random.draws, 98);
    EXPECT_TRUE(rig.random.script.empty());
    for (int k = 0; k < 48; ++k) {
        EXPECT_EQ(rig.g.board[k % 8][k / 8], k % 2 == 0 ? PLAYER_RED : PLAYER_BLUE) << k;
    }
    const auto operations = cell_operations(rig.screen().log, false);
    ASSERT_EQ(operations.size(), 48u);
    EXPECT_EQ(operations[0], "R 0,0");
    EXPECT_EQ(operations[1], "B 1,0");
    EXPECT_EQ(operations[47], "B 7,5");
}

// ---- which pieces may be chosen

TEST(HasAdjacentOpponent, LooksAtTheBlockOnly) {
    struct Case {
        const char* what;
        Rows board;
        int col, row, player;
        int result;
    };
    const Case cases[] = {
        {"corner, opponents just outside its block",
         {"B.R.....", "..R.....", "RRR.....", "........", "........", "........"},
         0,
         0,
         PLAYER_BLUE,
         0},
        {"corner, a diagonal opponent",
         {"B.......", ".R......", "........", "........", "........", "........"},
         0,
         0,
         PLAYER_BLUE,
         1},
        {"far corner",
         {"........", "........", "........", "........", "......R.", ".......B"},
         7,
         5,
         PLAYER_BLUE,
         1},
        {"far corner, no wrap to the other edge",
         {"R......R", "........", "........", "........", "R....R..", "R....R.B"},
         7,
         5,
         PLAYER_BLUE,
         0},
        {"own pieces and empty cells only",
         {"........", ".BBB....", ".BBB....", ".B.B....", "........", "........"},
         2,
         2,
         PLAYER_BLUE,
         0},
        {"Red asking, Blue below",
         {"........", "........", "...R....", "...B....", "........", "........"},
         3,
         2,
         PLAYER_RED,
         1},
        {"edge cell, opponent one row too far",
         {"........", "........", "........", "B.......", "........", "R......."},
         0,
         3,
         PLAYER_BLUE,
         0},
        {"the centre itself counts",
         {"........", "........", "..R.....", "........", "........", "........"},
         2,
         2,
         PLAYER_BLUE,
         1},
    };
    for (const Case& c : cases) {
        GameRig rig;
        rig.set_board({c.board[0], c.board[1], c.board[2], c.board[3], c.board[4], c.board[5]});
        EXPECT_EQ(game::has_adjacent_opponent(rig.g, c.col, c.row, c.player), c.result) << c.what;
    }
}

// ---- the end of a game

TEST(GameIsOver, OnlyWhenNoOpposingPiecesTouch) {
    struct Case {
        const char* what;
        Rows board;
        int over;
    };
    const Case cases[] = {
        {"diagonal contact",
         {"........", "........", "..B.....", "...R....", "........", "........"},
         0},
        {"anti-diagonal contact",
         {"........", "........", "...B....", "..R.....", "........", "........"},
         0},
        {"side by side",
         {"RB......", "........", "........", "........", "........", "........"},
         0},
        {"one above the other",
         {"........", "........", "........", "........", ".......R", ".......B"},
         0},
        {"only Blue left",
         {"BBBB....", "BBBB....", "........", "........", "........", "...BBBBB"},
         1},
        {"only Red left",
         {"R.......", "........", "........", "........", "........", "........"},
         1},
        {"separated by empty cells",
         {"BB.RR...", "BB.RR...", "........", "RR.BB.RR", "........", "BBBB.RRR"},
         1},
        {"separated by the edge, no wrap",
         {"R......B", "........", "B......R", "........", "........", "R......B"},
         1},
        {"empty board",
         {"........", "........", "........", "........", "........", "........"},
         1},
        {"one contact in the far corner",
         {"BBB.....", "BBB.....", "........", "........", "......BB", "......BR"},
         0},
    };
    for (const Case& c : cases) {
        GameRig rig;
        rig.set_board({c.board[0], c.board[1], c.board[2], c.board[3], c.board[4], c.board[5]});
        EXPECT_EQ(game::game_is_over(rig.g), c.over) << c.what;
    }
}

// ---- the jump

// Blue jumps at level 2 from column 3, row 2 onto the Red piece at column 4, row 3. Red pieces
// at (2,1) and (2,2) touch only the source, and (6,5) touches a converted piece only.
const Rows WORKED_BOARD = {
    "........", "..R.....", "..RBBR..", "....R...", "...RBR..", "......R.",
};
const Rows WORKED_RESULT = {
    "........", "..R.....", "..R.BB..", "....B...", "...BBB..", "......R.",
};

void set_worked_jump(GameRig& rig) {
    rig.set_board({WORKED_BOARD[0], WORKED_BOARD[1], WORKED_BOARD[2], WORKED_BOARD[3],
                   WORKED_BOARD[4], WORKED_BOARD[5]});
    rig.g.level = 2;
    rig.g.from_col = 3;
    rig.g.from_row = 2;
    rig.g.to_col = 4;
    rig.g.to_row = 3;
}

TEST(Jump, CellsConvertedAreTheOpposingPiecesOfTheTargetsBlock) {
    GameRig rig;
    set_worked_jump(rig);
    EXPECT_EQ(game::cells_converted(rig.g, PLAYER_BLUE, 4, 3),
              (std::vector<Cell>{{5, 2}, {4, 3}, {3, 4}, {5, 4}}));
    EXPECT_EQ(game::cells_converted(rig.g, PLAYER_RED, 4, 3),
              (std::vector<Cell>{{3, 2}, {4, 2}, {4, 4}}));
    EXPECT_EQ(game::cells_converted(rig.g, PLAYER_BLUE, 0, 0), std::vector<Cell>{});
    EXPECT_EQ(game::cells_converted(rig.g, PLAYER_BLUE, 2, 0), (std::vector<Cell>{{2, 1}}));
    EXPECT_EQ(rig.board_rows(), WORKED_BOARD) << "pure";
}

TEST(Jump, BlocksInBlockOrderClippedAtTheEdges) {
    EXPECT_EQ(game::block_of(0, 0), (std::vector<Cell>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
    EXPECT_EQ(game::block_of(7, 5), (std::vector<Cell>{{6, 4}, {7, 4}, {6, 5}, {7, 5}}));
    EXPECT_EQ(game::block_of(0, 3).size(), 6u);
    EXPECT_EQ(game::block_of(4, 0).size(), 6u);
    EXPECT_EQ(game::block_of(2, 2),
              (std::vector<Cell>{
                  {1, 1}, {2, 1}, {3, 1}, {1, 2}, {2, 2}, {3, 2}, {1, 3}, {2, 3}, {3, 3}}));
}

TEST(Jump, BoardAndPointsAfterAJump) {
    struct Case {
        const char* what;
        Rows board;
        int player, level, from_col, from_row, to_col, to_row;
        Rows result;
        int points;
    };
    const Case cases[] = {
        {"the worked jump", WORKED_BOARD, PLAYER_BLUE, 2, 3, 2, 4, 3, WORKED_RESULT, 16},
        {"a corner target converts at most its block",
         {"BBB.....", "BRB.....", "BBB.....", "........", "........", "........"},
         PLAYER_RED,
         1,
         1,
         1,
         0,
         0,
         {"RRB.....", "R.B.....", "BBB.....", "........", "........", "........"},
         6},
        {"a lone target",
         {"........", "........", "........", "........", "......R.", "RR.....B"},
         PLAYER_RED,
         3,
         6,
         4,
         7,
         5,
         {"........", "........", "........", "........", "........", "RR.....R"},
         6},
        {"a diagonal jump onto a crowd at level 5",
         {"........", ".B......", "..RRR...", "..RRR...", "..RRR...", "........"},
         PLAYER_BLUE,
         5,
         1,
         1,
         2,
         2,
         {"........", "........", "..BBR...", "..BBR...", "..RRR...", "........"},
         40},
    };
    for (const Case& c : cases) {
        GameRig rig;
        rig.set_board({c.board[0], c.board[1], c.board[2], c.board[3], c.board[4], c.board[5]});
        rig.g.level = static_cast<std::int16_t>(c.level);
        rig.g.score[c.player] = 100;
        rig.g.score[1 - c.player] = 50;
        rig.g.from_col = static_cast<std::int16_t>(c.from_col);
        rig.g.from_row = static_cast<std::int16_t>(c.from_row);
        rig.g.to_col = static_cast<std::int16_t>(c.to_col);
        rig.g.to_row = static_cast<std::int16_t>(c.to_row);
        const int pieces = 48 - count(rig, game::CELL_EMPTY);
        game::apply_jump(rig.g, c.player);
        EXPECT_EQ(rig.board_rows(), c.result) << c.what;
        EXPECT_EQ(rig.g.score[c.player], 100 + c.points) << c.what;
        EXPECT_EQ(rig.g.score[1 - c.player], 50) << c.what;
        EXPECT_EQ(48 - count(rig, game::CELL_EMPTY), pieces - 1) << c.what;
    }
}

TEST(Jump, TheWorkedJumpDrawsInThisOrder) {
    GameRig rig;
    set_worked_jump(rig);
    game::draw_board_screen(rig.g);
    new_log(rig);
    game::apply_jump(rig.g, PLAYER_BLUE);
    EXPECT_EQ(cell_operations(rig.screen().log, false), (Rows{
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
}

TEST(Jump, RedFlashesInRed) {
    GameRig rig;
    rig.set_board({"........", "..BR....", "..BB....", "........", "........", "........"});
    rig.g.from_col = 3;
    rig.g.from_row = 1;
    rig.g.to_col = 3;
    rig.g.to_row = 2;
    new_log(rig);
    game::apply_jump(rig.g, PLAYER_RED);
    EXPECT_EQ(cell_operations(rig.screen().log, false), (Rows{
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

TEST(Jump, SpeedModeDrawsOnlyTheSourceAndTargetMarkers) {
    GameRig rig;
    set_worked_jump(rig);
    rig.g.speed_mode = 1;
    new_log(rig);
    game::apply_jump(rig.g, PLAYER_BLUE);
    EXPECT_EQ(cell_operations(rig.screen().log, true), (Rows{
                                                           ". 3,2",
                                                           "mark 8 3,2",
                                                           "B 5,2",
                                                           "B 4,3",
                                                           "B 3,4",
                                                           "B 5,4",
                                                           "mark 8 4,3",
                                                       }));
    EXPECT_EQ(rig.screen().log.size(), 7u);
    EXPECT_EQ(rig.board_rows(), WORKED_RESULT);
    EXPECT_EQ(rig.g.score[PLAYER_BLUE], 16);
}

TEST(Jump, ScoresStopAtTheTop) {
    GameRig rig;
    set_worked_jump(rig);
    rig.g.level = 1000;
    rig.g.score[PLAYER_BLUE] = 30000;
    game::apply_jump(rig.g, PLAYER_BLUE);
    EXPECT_EQ(rig.g.score[PLAYER_BLUE], 32767);
}

// ---- the final count

// 10 Blue and 12 Red pieces, apart.
const Rows TALLY_BOARD = {
    "BBBBB...", "BBBBB...", "........", "RRRRRR..", "RRRRRR..", "........",
};

TEST(FinalTally, CountsPiecesAndLeavesTheBoard) {
    GameRig rig;
    rig.set_board({TALLY_BOARD[0], TALLY_BOARD[1], TALLY_BOARD[2], TALLY_BOARD[3], TALLY_BOARD[4],
                   TALLY_BOARD[5]});
    rig.g.level = 3;
    rig.g.score[PLAYER_BLUE] = 10;
    rig.g.score[PLAYER_RED] = 2;
    game::draw_board_screen(rig.g);
    for (int row = 0; row < game::BOARD_ROWS; ++row) {
        for (int col = 0; col < game::BOARD_COLS; ++col) {
            if (rig.g.board[col][row] == PLAYER_BLUE) {
                game::draw_blue_piece(rig.g, col, row);
            } else if (rig.g.board[col][row] == PLAYER_RED) {
                game::draw_red_piece(rig.g, col, row);
            }
        }
    }
    new_log(rig);
    game::final_tally(rig.g);
    EXPECT_EQ(rig.g.score[PLAYER_BLUE], 40);
    EXPECT_EQ(rig.g.score[PLAYER_RED], 38);
    EXPECT_EQ(rig.g.winner, PLAYER_BLUE);
    EXPECT_EQ(rig.board_rows(), TALLY_BOARD);

    // Every piece is framed in its owner's colour and erased, Blue's pass before Red's.
    Rows expected;
    for (const char* player : {"B", "R"}) {
        for (int row = 0; row < game::BOARD_ROWS; ++row) {
            for (int col = 0; col < game::BOARD_COLS; ++col) {
                if (TALLY_BOARD[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] ==
                    player[0]) {
                    const std::string cell = std::to_string(col) + "," + std::to_string(row);
                    expected.push_back(std::string("frame ") + (player[0] == 'B' ? "1 " : "4 ") +
                                       cell);
                    expected.push_back(". " + cell);
                }
            }
        }
    }
    EXPECT_EQ(cell_operations(rig.screen().log, false), expected);

    auto& s = rig.screen();
    for (const std::string& row : rig.board_on_screen()) {
        EXPECT_EQ(row, "........");
    }
    for (int row = 0; row < game::BOARD_ROWS; ++row) {
        for (int col = 0; col < game::BOARD_COLS; ++col) {
            const char cell =
                TALLY_BOARD[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
            const int colour = cell == 'B' ? 1 : cell == 'R' ? 4 : 8;
            EXPECT_EQ(s.colour(game::cell_x(col) - 2, game::cell_y(row) - 1), colour)
                << col << "," << row;
        }
    }
}

TEST(FinalTally, ScoreRisesPieceByPiece) {
    GameRig rig;
    rig.set_board({"BB......", "........", "........", "........", "........", "......RR"});
    rig.g.level = 3;
    game::final_tally(rig.g);
    std::vector<std::string> blue;
    std::vector<std::string> red;
    const std::string& bytes = rig.written();
    for (std::size_t at = bytes.find("\x1b[9;3H"); at != std::string::npos;
         at = bytes.find("\x1b[9;3H", at + 1)) {
        blue.push_back(bytes.substr(bytes.find('m', at) + 1, 11));
    }
    for (std::size_t at = bytes.find("\x1b[9;67H"); at != std::string::npos;
         at = bytes.find("\x1b[9;67H", at + 1)) {
        red.push_back(bytes.substr(bytes.find('m', at) + 1, 11));
    }
    // The panel, one print per piece, then the tie: both again.
    EXPECT_EQ(blue, (Rows{"0          ", "0003       ", "0006       ", "0006       "}));
    EXPECT_EQ(red, (Rows{"          0", "       0003", "       0006", "       0006"}));
}

TEST(FinalTally, ResultsAndTheirTexts) {
    struct Case {
        const char* what;
        int blue_score, red_score;
        std::int16_t winner;
        std::string blue_field, red_field;
        int blue_colour, red_colour;
    };
    // The board holds one piece each at level 1, so both scores rise by 1.
    const Case cases[] = {
        {"Blue wins", 41, 30, PLAYER_BLUE, "0042       ", "       0031", 25, 7},
        {"Red wins", 30, 41, PLAYER_RED, "0031       ", "       0042", 7, 28},
        {"a tie", 41, 41, game::NO_WINNER, "0042       ", "       0042", 25, 28},
        {"a negative score", -21, 9998, PLAYER_RED, "-0020      ", "       9999", 7, 28},
        {"five digits", 32766, 12344, PLAYER_BLUE, "32767      ", "      12345", 25, 7},
    };
    for (const Case& c : cases) {
        GameRig rig;
        rig.set_board({"B.......", "........", "........", "........", "........", ".......R"});
        rig.g.score[PLAYER_BLUE] = static_cast<std::int16_t>(c.blue_score);
        rig.g.score[PLAYER_RED] = static_cast<std::int16_t>(c.red_score);
        rig.g.winner = 7;
        game::final_tally(rig.g);
        auto& s = rig.screen();
        EXPECT_EQ(rig.g.winner, c.winner) << c.what;
        EXPECT_EQ(s.text(3, 9, 11), c.blue_field) << c.what;
        EXPECT_EQ(s.text(67, 9, 11), c.red_field) << c.what;
        EXPECT_EQ(s.colour(3, 9), c.blue_colour) << c.what;
        EXPECT_EQ(s.colour(77, 9), c.red_colour) << c.what;
        if (c.winner == PLAYER_BLUE) {
            EXPECT_EQ(s.text(3, 15, 7), "Winner!");
            EXPECT_EQ(s.colour(3, 15), 31);
            EXPECT_TRUE(s.blank(66, 15, 14));
        } else if (c.winner == PLAYER_RED) {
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

TEST(FinalTally, SpeedModeDrawsNoFramesAndPrintsOnceAfterBothPasses) {
    GameRig rig;
    rig.set_board({"BB......", "........", "........", "........", "........", "......RR"});
    rig.g.speed_mode = 1;
    rig.g.level = 2;
    new_log(rig);
    rig.forget_output();
    game::final_tally(rig.g);
    EXPECT_EQ(cell_operations(rig.screen().log, true), (Rows{". 0,0", ". 1,0", ". 6,5", ". 7,5"}));
    const std::string& bytes = rig.written();
    const std::size_t last_erase = bytes.rfind("\x1b[19;61H ");
    ASSERT_NE(last_erase, std::string::npos);
    // After the count: both scores once in grey, then the tie in both colours.
    EXPECT_EQ(bytes.substr(last_erase + 9),
              "\x1b[9;3H\x1b[0;37;40m0004       \x1b[9;67H\x1b[0;37;40m       0004"
              "\x1b[9;3H\x1b[5;1;34;40m0004       \x1b[9;67H\x1b[5;1;31;40m       0004"
              "\x1b[15;3H\x1b[0;1;37;40mTie\x1b[15;75H\x1b[0;1;37;40mTie");
}

TEST(FinalTally, NoPiecesNoPoints) {
    GameRig rig;
    rig.set_board({"RRR.....", "........", "........", "........", "........", "........"});
    rig.g.level = 4;
    rig.g.score[PLAYER_BLUE] = 20;
    game::final_tally(rig.g);
    EXPECT_EQ(rig.g.score[PLAYER_BLUE], 20);
    EXPECT_EQ(rig.g.score[PLAYER_RED], 12);
    EXPECT_EQ(rig.g.winner, PLAYER_BLUE);
}

TEST(FinalTally, ScoresStopAtTheTop) {
    GameRig rig;
    rig.set_board({"BBBBBBBB", "BBBBBBBB", "........", "........", "........", "RRRRRRRR"});
    rig.g.level = 3000;
    rig.g.score[PLAYER_BLUE] = 1000;
    rig.g.score[PLAYER_RED] = 32000;
    game::final_tally(rig.g);
    EXPECT_EQ(rig.g.score[PLAYER_BLUE], 32767);
    EXPECT_EQ(rig.g.score[PLAYER_RED], 32767);
    EXPECT_EQ(rig.g.winner, game::NO_WINNER);
    EXPECT_EQ(rig.screen().text(3, 9, 11), "32767      ");
}

}  // namespace

// ---- the turn loop

TEST(PlayGame, ReturnsAtOnceWhenNothingTouches) {
    GameRig rig;
    rig.set_board({"BB......", "........", "......RR", "........", "........", "........"});
    EXPECT_EQ(game::play_game(rig.g), 1);
    EXPECT_EQ(rig.written(), "");
    EXPECT_EQ(rig.console.reads, 0);
}

TEST(PlayGame, BlueFirstThenTheComputerUntilTheEnd) {
    GameRig rig;
    rig.g.players = 1;
    rig.g.level = 2;
    rig.g.speed_mode = 1;
    // Blue takes (1,0) from (0,0); the computer then takes (7,1) from (6,1); nothing touches.
    rig.set_board({"BR......", "......RB", "........", "........", "........", "........"});
    // Blue chooses the piece, abandons it once, chooses it again and jumps to the right.
    rig.console.type("5q565");
    int result = 0;
    EXPECT_EQ(testing_support::exit_code_of([&] { result = game::play_game(rig.g); }), -1);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(rig.console.empty());
    EXPECT_EQ(rig.board_rows(),
              (Rows{".B......", ".......R", "........", "........", "........", "........"}));
    EXPECT_EQ(rig.g.score[PLAYER_BLUE], 4);
    EXPECT_EQ(rig.g.score[PLAYER_RED], 4);
    EXPECT_EQ(rig.g.move_done, 1);
    EXPECT_EQ(rig.board_on_screen(), rig.board_rows());
    // The score panel before each of the two turns, not after the last one.
    const std::string& bytes = rig.written();
    int panels = 0;
    for (std::size_t at = bytes.find("\x1b[11;3H"); at != std::string::npos;
         at = bytes.find("\x1b[11;3H", at + 1)) {
        ++panels;
    }
    EXPECT_EQ(panels, 2);
    // The second panel stands between Blue's jump (the source blanked) and the computer's
    // first marker, under its source (6,1).
    const std::size_t second_panel = bytes.rfind("\x1b[11;3H");
    EXPECT_LT(bytes.find("\x1b[4;19H "), second_panel);
    EXPECT_LT(second_panel, bytes.find("\x1b[8;55H"));
    EXPECT_NE(bytes.find("\x1b[8;55H"), std::string::npos);
}

TEST(PlayGame, TwoPlayersAlternate) {
    GameRig rig;
    rig.g.players = 2;
    rig.g.level = 1;
    rig.g.speed_mode = 1;
    // Blue (0,0) takes (1,0); Red (7,5) then takes (6,5), whose block also holds (6,4).
    rig.set_board({"BR......", "........", "........", "........", "......B.", "......BR"});
    rig.console.type("56");
    rig.console.type("5");
    // Red's cursor starts where Blue landed, (1,0); "7" and "4" wrap it to (7,5).
    rig.console.type("74");
    rig.console.type("545");
    int result = 0;
    EXPECT_EQ(testing_support::exit_code_of([&] { result = game::play_game(rig.g); }), -1)
        << rig.screen().dump();
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(rig.console.empty());
    EXPECT_EQ(rig.board_rows(),
              (Rows{".B......", "........", "........", "........", "......R.", "......R."}));
    EXPECT_EQ(rig.g.score[PLAYER_BLUE], 2);
    EXPECT_EQ(rig.g.score[PLAYER_RED], 4);
}

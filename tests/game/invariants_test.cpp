// Whole games played by a random legal player (and, in some games, the computer as Red),
// checked after every jump against the rules that hold for any game.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "game/board_screen.h"
#include "game/computer.h"
#include "game/rules.h"
#include "game_rig.h"

namespace {

using game::Cell;
using game::PLAYER_BLUE;
using game::PLAYER_RED;
using testing_support::GameRig;

struct Jump {
    Cell from, to;
};

std::vector<Jump> legal_jumps(const game::Game& g, int player) {
    std::vector<Jump> jumps;
    for (int row = 0; row < game::BOARD_ROWS; ++row) {
        for (int col = 0; col < game::BOARD_COLS; ++col) {
            if (g.board[col][row] != player ||
                game::has_adjacent_opponent(g, col, row, player) == 0) {
                continue;
            }
            for (const Cell to : game::block_of(col, row)) {
                const std::int16_t cell = g.board[to.col][to.row];
                if (cell != player && cell != game::CELL_EMPTY) {
                    jumps.push_back({{col, row}, to});
                }
            }
        }
    }
    return jumps;
}

int pieces_of(const game::Game& g, int player) {
    int n = 0;
    for (const auto& column : g.board) {
        n += static_cast<int>(std::count(std::begin(column), std::end(column), player));
    }
    return n;
}

// Every frame on the screen is the plain grid again: full frames in colour 8 and the line under
// every centre (a speed-mode marker's place) the grid's own line in colour 8.
void expect_no_highlight(GameRig& rig, const std::string& where) {
    auto& s = rig.screen();
    for (int row = 0; row < game::BOARD_ROWS; ++row) {
        for (int col = 0; col < game::BOARD_COLS; ++col) {
            const int x = game::cell_x(col);
            const int y = game::cell_y(row);
            ASSERT_EQ(s.glyph(x, y + 1), 0xC4) << where << ", cell " << col << "," << row;
            ASSERT_EQ(s.colour(x, y + 1), 8) << where << ", cell " << col << "," << row;
            ASSERT_EQ(s.colour(x - 2, y - 1), 8) << where << ", cell " << col << "," << row;
            ASSERT_EQ(s.colour(x + 2, y), 8) << where << ", cell " << col << "," << row;
        }
    }
}

TEST(WholeGames, RulesHoldAfterEveryJump) {
    for (unsigned seed = 1; seed <= 200; ++seed) {
        GameRig rig;
        game::Game& g = rig.g;
        rig.random.seed(seed);
        std::mt19937 chooser(seed);
        g.level = static_cast<std::int16_t>(1 + seed % 12);
        g.speed_mode = static_cast<std::int16_t>(seed % 3 == 0 ? 1 : 0);
        const bool computer_plays_red = seed % 2 == 1;
        g.players = computer_plays_red ? 1 : 2;
        std::strcpy(g.player_name[PLAYER_RED], computer_plays_red ? "Tangoryl" : "Player 2");
        const std::string game_name = "seed " + std::to_string(seed);

        game::draw_board_screen(g);
        game::setup_board(g);
        ASSERT_EQ(rig.board_on_screen(), rig.board_rows()) << game_name;

        int mover = PLAYER_BLUE;
        int turns = 0;
        while (game::game_is_over(g) == 0) {
            ++turns;
            ASSERT_LE(turns, 47) << game_name;
            const std::string turn = game_name + ", turn " + std::to_string(turns);
            game::show_score_panel(g);

            const std::vector<Jump> jumps = legal_jumps(g, mover);
            ASSERT_FALSE(jumps.empty()) << turn << ": the mover always has a jump";
            if (mover == PLAYER_RED && computer_plays_red) {
                game::computer_move(g);
                const Cell from{g.from_col, g.from_row};
                const Cell to{g.to_col, g.to_row};
                ASSERT_TRUE(std::any_of(jumps.begin(), jumps.end(), [&](const Jump& j) {
                    return j.from == from && j.to == to;
                })) << turn;
            } else {
                // As the turn input leaves it: the chosen piece and the target highlighted and
                // the mover's piece already drawn on the target.
                const Jump jump = jumps[chooser() % jumps.size()];
                g.from_col = static_cast<std::int16_t>(jump.from.col);
                g.from_row = static_cast<std::int16_t>(jump.from.row);
                g.to_col = static_cast<std::int16_t>(jump.to.col);
                g.to_row = static_cast<std::int16_t>(jump.to.row);
                game::draw_cell_frame(g, g.from_col, g.from_row, 15);
                game::draw_cell_frame(g, g.to_col, g.to_row, 14);
                if (mover == PLAYER_RED) {
                    game::draw_red_piece(g, g.to_col, g.to_row);
                } else {
                    game::draw_blue_piece(g, g.to_col, g.to_row);
                }
            }

            const Cell from{g.from_col, g.from_row};
            const Cell to{g.to_col, g.to_row};
            const std::vector<std::string> before = rig.board_rows();
            const int pieces = pieces_of(g, PLAYER_BLUE) + pieces_of(g, PLAYER_RED);
            const std::int16_t score = g.score[mover];
            const std::int16_t other_score = g.score[1 - mover];
            const std::vector<Cell> block = game::block_of(to.col, to.row);

            game::apply_jump(g, mover);

            EXPECT_EQ(pieces_of(g, PLAYER_BLUE) + pieces_of(g, PLAYER_RED), pieces - 1) << turn;
            EXPECT_EQ(g.board[from.col][from.row], game::CELL_EMPTY) << turn;
            EXPECT_EQ(g.board[to.col][to.row], mover) << turn;
            const std::vector<std::string> after = rig.board_rows();
            const char own = mover == PLAYER_BLUE ? 'B' : 'R';
            int converted = 0;
            for (int row = 0; row < game::BOARD_ROWS; ++row) {
                for (int col = 0; col < game::BOARD_COLS; ++col) {
                    const char was =
                        before[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
                    const char is =
                        after[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
                    if (was == is || (Cell{col, row} == from)) {
                        continue;
                    }
                    ++converted;
                    EXPECT_TRUE(std::find(block.begin(), block.end(), Cell{col, row}) !=
                                block.end())
                        << turn << ": " << col << "," << row << " lies outside the target's block";
                    EXPECT_NE(was, '.') << turn;
                    EXPECT_EQ(is, own) << turn;
                }
            }
            for (const Cell cell : block) {
                EXPECT_NE(g.board[cell.col][cell.row], 1 - mover)
                    << turn << ": an opposing piece was left in the target's block";
            }
            EXPECT_EQ(g.score[mover], std::min(32767, score + 2 * g.level * converted)) << turn;
            EXPECT_EQ(g.score[1 - mover], other_score) << turn;
            ASSERT_EQ(rig.board_on_screen(), after) << turn << "\n" << rig.screen().dump();
            expect_no_highlight(rig, turn);

            mover = 1 - mover;
        }
        EXPECT_GE(turns, 1) << game_name;

        game::redraw_board_screen(g);
        EXPECT_EQ(rig.board_on_screen(), rig.board_rows()) << game_name << " after the redraw";
        expect_no_highlight(rig, game_name + " after the redraw");

        const int blue = pieces_of(g, PLAYER_BLUE);
        const int red = pieces_of(g, PLAYER_RED);
        const int blue_score = g.score[PLAYER_BLUE];
        const int red_score = g.score[PLAYER_RED];
        const std::vector<std::string> final_position = rig.board_rows();
        game::final_tally(g);
        EXPECT_EQ(g.score[PLAYER_BLUE], std::min(32767, blue_score + g.level * blue)) << game_name;
        EXPECT_EQ(g.score[PLAYER_RED], std::min(32767, red_score + g.level * red)) << game_name;
        EXPECT_EQ(rig.board_rows(), final_position) << game_name;
        const int expected_winner = g.score[PLAYER_BLUE] > g.score[PLAYER_RED]   ? PLAYER_BLUE
                                    : g.score[PLAYER_RED] > g.score[PLAYER_BLUE] ? PLAYER_RED
                                                                                 : game::NO_WINNER;
        EXPECT_EQ(g.winner, expected_winner) << game_name;
    }
}

}  // namespace

// The rules on board values: the deal, which pieces may jump and where, the end of a game, what
// a jump converts and scores, and the final count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board_text.h"
#include "fakes.h"
#include "game/board.h"

namespace {

using game::Board;
using game::Cell;
using game::Move;
using game::PLAYER_BLUE;
using game::PLAYER_RED;
using testing_support::board_of;
using testing_support::BoardRows;
using testing_support::FakeRandom;
using testing_support::rows_of;

int pieces_on(const Board& board) {
    return board.count(PLAYER_BLUE) + board.count(PLAYER_RED);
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

TEST(Deal, FullBoardOfTwentyFourEachPlacedRedFirst) {
    for (const unsigned seed : {1u, 2u, 77u, 65535u}) {
        SCOPED_TRACE(seed);
        FakeRandom random;
        random.seed(seed);
        const game::Deal deal = game::deal_board(random);
        EXPECT_EQ(deal.board.count(PLAYER_BLUE), 24);
        EXPECT_EQ(deal.board.count(PLAYER_RED), 24);
        EXPECT_EQ(deal.board.count(game::CELL_EMPTY), 0);
        EXPECT_FALSE(game::game_is_over(deal.board));
        // Every piece placed once, alternately, Red first, where the board holds it.
        ASSERT_EQ(deal.placements.size(), 48u);
        Board replayed;
        for (std::size_t k = 0; k < deal.placements.size(); ++k) {
            const game::Placement& p = deal.placements[k];
            EXPECT_EQ(p.player, k % 2 == 0 ? PLAYER_RED : PLAYER_BLUE) << "piece " << k + 1;
            EXPECT_EQ(replayed.at(p.cell), game::CELL_EMPTY) << "piece " << k + 1;
            replayed.set(p.cell, p.player);
        }
        EXPECT_EQ(rows_of(replayed), rows_of(deal.board));
    }
}

TEST(Deal, DrawsColumnThenRowAndDrawsAgainOnOccupiedCells) {
    FakeRandom random;
    // Piece k goes to column k % 8, row k / 8; the values are raised by multiples of 8 and 6 to
    // show that only the remainders count. The second piece first hits the first piece's cell.
    for (int k = 0; k < 48; ++k) {
        if (k == 1) {
            random.script.push_back(8 * 100);
            random.script.push_back(6 * 200);
        }
        random.script.push_back(k % 8 + 8 * (k + 3));
        random.script.push_back(k / 8 + 6 * (k + 1000));
    }
    const game::Deal deal = game::deal_board(random);
    EXPECT_EQ(random.draws, 98);
    EXPECT_TRUE(random.script.empty());
    ASSERT_EQ(deal.placements.size(), 48u);
    for (int k = 0; k < 48; ++k) {
        const Cell cell{k % 8, k / 8};
        EXPECT_EQ(deal.board.at(cell), k % 2 == 0 ? PLAYER_RED : PLAYER_BLUE) << k;
        EXPECT_EQ(deal.placements[static_cast<std::size_t>(k)].cell, cell) << k;
    }
}

// ---- which pieces may be chosen, and their targets

TEST(HasAdjacentOpponent, LooksAtTheBlockOnly) {
    struct Case {
        const char* what;
        BoardRows board;
        Cell cell;
        int player;
        bool result;
    };
    const Case cases[] = {
        {"corner, opponents just outside its block",
         {"B.R.....", "..R.....", "RRR.....", "........", "........", "........"},
         {0, 0},
         PLAYER_BLUE,
         false},
        {"corner, a diagonal opponent",
         {"B.......", ".R......", "........", "........", "........", "........"},
         {0, 0},
         PLAYER_BLUE,
         true},
        {"far corner",
         {"........", "........", "........", "........", "......R.", ".......B"},
         {7, 5},
         PLAYER_BLUE,
         true},
        {"far corner, no wrap to the other edge",
         {"R......R", "........", "........", "........", "R....R..", "R....R.B"},
         {7, 5},
         PLAYER_BLUE,
         false},
        {"own pieces and empty cells only",
         {"........", ".BBB....", ".BBB....", ".B.B....", "........", "........"},
         {2, 2},
         PLAYER_BLUE,
         false},
        {"Red asking, Blue below",
         {"........", "........", "...R....", "...B....", "........", "........"},
         {3, 2},
         PLAYER_RED,
         true},
        {"edge cell, opponent one row too far",
         {"........", "........", "........", "B.......", "........", "R......."},
         {0, 3},
         PLAYER_BLUE,
         false},
        {"the centre itself counts",
         {"........", "........", "..R.....", "........", "........", "........"},
         {2, 2},
         PLAYER_BLUE,
         true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(game::has_adjacent_opponent(board_of(c.board), c.cell, c.player), c.result)
            << c.what;
    }
}

// Blue at (1,1) touches Red at (1,0), (2,0), (0,1) and (1,2), Blue at (0,0) and (0,2), empty
// cells at (2,1) and (2,2). Blue at (6,1) and (7,5) touch no Red.
const BoardRows TURN_BOARD = {
    "BRR.....", "RB....B.", "BR......", "........", "........", "R......B",
};

TEST(CanJumpFrom, OnlyAnOwnPieceThatTouchesAnOpponent) {
    struct Case {
        const char* what;
        Cell cell;
        int player;
        bool result;
    };
    const Case cases[] = {
        {"own piece touching four opponents", {1, 1}, PLAYER_BLUE, true},
        {"own corner piece touching one diagonally", {0, 0}, PLAYER_BLUE, true},
        {"an opposing piece", {1, 0}, PLAYER_BLUE, false},
        {"an empty cell", {3, 3}, PLAYER_BLUE, false},
        {"an empty cell beside opponents", {2, 1}, PLAYER_BLUE, false},
        {"own piece touching no opponent", {6, 1}, PLAYER_BLUE, false},
        {"own corner piece touching no opponent", {7, 5}, PLAYER_BLUE, false},
        {"Red's piece touching Blue", {1, 0}, PLAYER_RED, true},
        {"Red's lone corner piece", {0, 5}, PLAYER_RED, false},
        {"off the board", {-1, 0}, PLAYER_BLUE, false},
        {"off the board below", {0, 6}, PLAYER_RED, false},
    };
    const Board board = board_of(TURN_BOARD);
    for (const Case& c : cases) {
        EXPECT_EQ(game::can_jump_from(board, c.cell, c.player), c.result) << c.what;
    }
}

TEST(IsLegalJump, FromAChosenPieceOntoATouchingOpposingPiece) {
    struct Case {
        const char* what;
        Move move;
        int player;
        bool result;
    };
    const Case cases[] = {
        {"up", {{1, 1}, {1, 0}}, PLAYER_BLUE, true},
        {"up and right", {{1, 1}, {2, 0}}, PLAYER_BLUE, true},
        {"left", {{1, 1}, {0, 1}}, PLAYER_BLUE, true},
        {"down", {{1, 1}, {1, 2}}, PLAYER_BLUE, true},
        {"onto an own piece", {{1, 1}, {0, 0}}, PLAYER_BLUE, false},
        {"onto an empty cell", {{1, 1}, {2, 1}}, PLAYER_BLUE, false},
        {"onto itself", {{1, 1}, {1, 1}}, PLAYER_BLUE, false},
        {"an opposing piece two cells away", {{0, 0}, {2, 0}}, PLAYER_BLUE, false},
        {"off the board", {{0, 0}, {-1, 0}}, PLAYER_BLUE, false},
        {"from an opposing piece", {{1, 0}, {1, 1}}, PLAYER_BLUE, false},
        {"Red from the same piece", {{1, 0}, {1, 1}}, PLAYER_RED, true},
        {"Red onto a Blue piece out of reach", {{1, 2}, {0, 0}}, PLAYER_RED, false},
    };
    const Board board = board_of(TURN_BOARD);
    for (const Case& c : cases) {
        EXPECT_EQ(game::is_legal_jump(board, c.move, c.player), c.result) << c.what;
    }
}

TEST(LegalJumps, SourcesInWholeBoardOrderTargetsInBlockOrder) {
    const Board board = board_of(TURN_BOARD);
    EXPECT_EQ(game::legal_jumps(board, PLAYER_BLUE), (std::vector<Move>{
                                                         {{0, 0}, {1, 0}},
                                                         {{0, 0}, {0, 1}},
                                                         {{1, 1}, {1, 0}},
                                                         {{1, 1}, {2, 0}},
                                                         {{1, 1}, {0, 1}},
                                                         {{1, 1}, {1, 2}},
                                                         {{0, 2}, {0, 1}},
                                                         {{0, 2}, {1, 2}},
                                                     }));
    EXPECT_EQ(game::legal_jumps(board, PLAYER_RED), (std::vector<Move>{
                                                        {{1, 0}, {0, 0}},
                                                        {{1, 0}, {1, 1}},
                                                        {{2, 0}, {1, 1}},
                                                        {{0, 1}, {0, 0}},
                                                        {{0, 1}, {1, 1}},
                                                        {{0, 1}, {0, 2}},
                                                        {{1, 2}, {1, 1}},
                                                        {{1, 2}, {0, 2}},
                                                    }));
    EXPECT_TRUE(game::legal_jumps(board_of({"BB......", "........", "......RR", "........",
                                            "........", "........"}),
                                  PLAYER_BLUE)
                    .empty());
}

// ---- the end of a game

TEST(GameIsOver, OnlyWhenNoOpposingPiecesTouch) {
    struct Case {
        const char* what;
        BoardRows board;
        bool over;
    };
    const Case cases[] = {
        {"diagonal contact",
         {"........", "........", "..B.....", "...R....", "........", "........"},
         false},
        {"anti-diagonal contact",
         {"........", "........", "...B....", "..R.....", "........", "........"},
         false},
        {"side by side",
         {"RB......", "........", "........", "........", "........", "........"},
         false},
        {"one above the other",
         {"........", "........", "........", "........", ".......R", ".......B"},
         false},
        {"only Blue left",
         {"BBBB....", "BBBB....", "........", "........", "........", "...BBBBB"},
         true},
        {"only Red left",
         {"R.......", "........", "........", "........", "........", "........"},
         true},
        {"separated by empty cells",
         {"BB.RR...", "BB.RR...", "........", "RR.BB.RR", "........", "BBBB.RRR"},
         true},
        {"separated by the edge, no wrap",
         {"R......B", "........", "B......R", "........", "........", "R......B"},
         true},
        {"empty board",
         {"........", "........", "........", "........", "........", "........"},
         true},
        {"one contact in the far corner",
         {"BBB.....", "BBB.....", "........", "........", "......BB", "......BR"},
         false},
    };
    for (const Case& c : cases) {
        const Board board = board_of(c.board);
        EXPECT_EQ(game::game_is_over(board), c.over) << c.what;
        // While the game goes on, both players have a jump: no turn is ever passed.
        EXPECT_EQ(game::legal_jumps(board, PLAYER_BLUE).empty(), c.over) << c.what;
        EXPECT_EQ(game::legal_jumps(board, PLAYER_RED).empty(), c.over) << c.what;
    }
}

// ---- blocks and scan orders

TEST(ScanOrders, WholeBoardRowByRowBlocksClippedAtTheEdges) {
    const auto& order = game::board_order();
    EXPECT_EQ(order[0], (Cell{0, 0}));
    EXPECT_EQ(order[1], (Cell{1, 0}));
    EXPECT_EQ(order[7], (Cell{7, 0}));
    EXPECT_EQ(order[8], (Cell{0, 1}));
    EXPECT_EQ(order[47], (Cell{7, 5}));

    EXPECT_EQ(game::block_of({0, 0}), (std::vector<Cell>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
    EXPECT_EQ(game::block_of({7, 5}), (std::vector<Cell>{{6, 4}, {7, 4}, {6, 5}, {7, 5}}));
    EXPECT_EQ(game::block_of({0, 3}).size(), 6u);
    EXPECT_EQ(game::block_of({4, 0}).size(), 6u);
    EXPECT_EQ(game::block_of({2, 2}),
              (std::vector<Cell>{
                  {1, 1}, {2, 1}, {3, 1}, {1, 2}, {2, 2}, {3, 2}, {1, 3}, {2, 3}, {3, 3}}));
}

// ---- the jump

// Blue jumps at level 2 from column 3, row 2 onto the Red piece at column 4, row 3. Red pieces
// at (2,1) and (2,2) touch only the source, and (6,5) touches a converted piece only.
const BoardRows WORKED_BOARD = {
    "........", "..R.....", "..RBBR..", "....R...", "...RBR..", "......R.",
};
const BoardRows WORKED_RESULT = {
    "........", "..R.....", "..R.BB..", "....B...", "...BBB..", "......R.",
};

TEST(Jump, CellsConvertedAreTheOpposingPiecesOfTheTargetsBlock) {
    const Board board = board_of(WORKED_BOARD);
    EXPECT_EQ(game::cells_converted(board, PLAYER_BLUE, {4, 3}),
              (std::vector<Cell>{{5, 2}, {4, 3}, {3, 4}, {5, 4}}));
    EXPECT_EQ(game::cells_converted(board, PLAYER_RED, {4, 3}),
              (std::vector<Cell>{{3, 2}, {4, 2}, {4, 4}}));
    EXPECT_EQ(game::cells_converted(board, PLAYER_BLUE, {0, 0}), std::vector<Cell>{});
    EXPECT_EQ(game::cells_converted(board, PLAYER_BLUE, {2, 0}), (std::vector<Cell>{{2, 1}}));
}

TEST(Jump, TheWorkedJumpConvertsInBlockOrder) {
    Board board = board_of(WORKED_BOARD);
    const game::Jump jump = game::apply_jump(board, {{3, 2}, {4, 3}}, PLAYER_BLUE, 2);
    EXPECT_EQ(jump.move, (Move{{3, 2}, {4, 3}}));
    // The order in which the pieces change colour on the screen.
    EXPECT_EQ(jump.converted, (std::vector<Cell>{{5, 2}, {4, 3}, {3, 4}, {5, 4}}));
    EXPECT_EQ(jump.points, 16);
    EXPECT_EQ(rows_of(board), WORKED_RESULT);
}

TEST(Jump, BoardAndPointsAfterAJump) {
    struct Case {
        const char* what;
        BoardRows board;
        int player, level;
        Move move;
        BoardRows result;
        std::size_t converted;
        int points;
    };
    const Case cases[] = {
        {"the worked jump", WORKED_BOARD, PLAYER_BLUE, 2, {{3, 2}, {4, 3}}, WORKED_RESULT, 4, 16},
        {"a corner target converts at most its block",
         {"BBB.....", "BRB.....", "BBB.....", "........", "........", "........"},
         PLAYER_RED,
         1,
         {{1, 1}, {0, 0}},
         {"RRB.....", "R.B.....", "BBB.....", "........", "........", "........"},
         3,
         6},
        {"a lone target",
         {"........", "........", "........", "........", "......R.", "RR.....B"},
         PLAYER_RED,
         3,
         {{6, 4}, {7, 5}},
         {"........", "........", "........", "........", "........", "RR.....R"},
         1,
         6},
        {"a diagonal jump onto a crowd at level 5",
         {"........", ".B......", "..RRR...", "..RRR...", "..RRR...", "........"},
         PLAYER_BLUE,
         5,
         {{1, 1}, {2, 2}},
         {"........", "........", "..BBR...", "..BBR...", "..RRR...", "........"},
         4,
         40},
        {"points are not cut at the top here",
         WORKED_BOARD,
         PLAYER_BLUE,
         1000,
         {{3, 2}, {4, 3}},
         WORKED_RESULT,
         4,
         8000},
    };
    for (const Case& c : cases) {
        Board board = board_of(c.board);
        const int pieces = pieces_on(board);
        const game::Jump jump = game::apply_jump(board, c.move, c.player, c.level);
        EXPECT_EQ(rows_of(board), c.result) << c.what;
        EXPECT_EQ(jump.converted.size(), c.converted) << c.what;
        EXPECT_EQ(jump.points, c.points) << c.what;
        EXPECT_EQ(pieces_on(board), pieces - 1) << c.what;
        EXPECT_EQ(board.at(c.move.from), game::CELL_EMPTY) << c.what;
    }
}

// ---- the final count

// 10 Blue and 12 Red pieces, apart.
const BoardRows TALLY_BOARD = {
    "BBBBB...", "BBBBB...", "........", "RRRRRR..", "RRRRRR..", "........",
};

TEST(CountPieces, EveryPieceEarnsItsOwnerTheLevelBlueFirst) {
    const Board board = board_of(TALLY_BOARD);
    const std::int16_t score[2] = {10, 2};
    const game::Tally tally = game::count_pieces(board, score, 3);
    EXPECT_EQ(tally.score[PLAYER_BLUE], 40);
    EXPECT_EQ(tally.score[PLAYER_RED], 38);
    EXPECT_EQ(tally.winner, PLAYER_BLUE);
    // Each player's pieces in whole-board order, with the score once each is counted.
    ASSERT_EQ(tally.counted[PLAYER_BLUE].size(), 10u);
    ASSERT_EQ(tally.counted[PLAYER_RED].size(), 12u);
    std::size_t k = 0;
    for (const Cell cell : game::board_order()) {
        if (board.at(cell) == PLAYER_BLUE) {
            EXPECT_EQ(tally.counted[PLAYER_BLUE][k].cell, cell);
            EXPECT_EQ(tally.counted[PLAYER_BLUE][k].score, 10 + 3 * static_cast<int>(k + 1));
            ++k;
        }
    }
    EXPECT_EQ(tally.counted[PLAYER_RED].front().cell, (Cell{0, 3}));
    EXPECT_EQ(tally.counted[PLAYER_RED].front().score, 5);
    EXPECT_EQ(tally.counted[PLAYER_RED][6].cell, (Cell{0, 4}));
    EXPECT_EQ(tally.counted[PLAYER_RED].back().cell, (Cell{5, 4}));
    EXPECT_EQ(tally.counted[PLAYER_RED].back().score, 38);
}

TEST(CountPieces, WinnerByTheHigherScore) {
    struct Case {
        const char* what;
        BoardRows board;
        std::int16_t blue, red;
        int level;
        std::int16_t blue_after, red_after, winner;
    };
    // One piece each unless said otherwise.
    const BoardRows ONE_EACH = {"B.......", "........", "........",
                                "........", "........", ".......R"};
    const Case cases[] = {
        {"Blue wins", ONE_EACH, 41, 30, 1, 42, 31, PLAYER_BLUE},
        {"Red wins", ONE_EACH, 30, 41, 1, 31, 42, PLAYER_RED},
        {"a tie", ONE_EACH, 41, 41, 1, 42, 42, game::NO_WINNER},
        {"scores compared as signed numbers", ONE_EACH, -21, 9998, 1, -20, 9999, PLAYER_RED},
        {"no pieces, no points",
         {"RRR.....", "........", "........", "........", "........", "........"},
         20,
         0,
         4,
         20,
         12,
         PLAYER_BLUE},
        {"both stop at the top",
         {"BBBBBBBB", "BBBBBBBB", "........", "........", "........", "RRRRRRRR"},
         1000,
         32000,
         3000,
         32767,
         32767,
         game::NO_WINNER},
    };
    for (const Case& c : cases) {
        const std::int16_t score[2] = {c.blue, c.red};
        const game::Tally tally = game::count_pieces(board_of(c.board), score, c.level);
        EXPECT_EQ(tally.score[PLAYER_BLUE], c.blue_after) << c.what;
        EXPECT_EQ(tally.score[PLAYER_RED], c.red_after) << c.what;
        EXPECT_EQ(tally.winner, c.winner) << c.what;
    }
}

TEST(CountPieces, RunningScoresStopAtTheTop) {
    const std::int16_t score[2] = {32760, 0};
    const game::Tally tally = game::count_pieces(
        board_of({"BBB.....", "........", "........", "........", "........", "........"}), score,
        5);
    ASSERT_EQ(tally.counted[PLAYER_BLUE].size(), 3u);
    EXPECT_EQ(tally.counted[PLAYER_BLUE][0].score, 32765);
    EXPECT_EQ(tally.counted[PLAYER_BLUE][1].score, 32767);
    EXPECT_EQ(tally.counted[PLAYER_BLUE][2].score, 32767);
    EXPECT_TRUE(tally.counted[PLAYER_RED].empty());
}

}  // namespace

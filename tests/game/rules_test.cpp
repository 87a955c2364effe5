// The rules on board values: the deal, which pieces may jump and where, the end of a game, what
// a jump converts and scores, and the final count.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "board_text.h"
#include "fakes.h"
#include "game/board.h"

namespace {

using game::Board;
using game::Cell;
using game::Move;
using game::Side;
using testing_support::board_of;
using testing_support::BoardRows;
using testing_support::FakeRandom;
using testing_support::rows_of;

// Empty cells are left out, so comparing this sum before and after a jump shows whether a piece
// left the board or only changed colour.
int pieces_on(const Board& board) {
    return board.count(Side::blue) + board.count(Side::red);
}

// ---- add_points

TEST(AddPoints, AddsAndStopsAtTheTop) {
    // The points are a plain int while scores are 16 bits wide, so a sum can be larger than the
    // result type holds and has to be cut before it is stored.
    struct Case {
        std::int16_t score;
        int points;
        std::int16_t result;
    };
    // 32760 + 20 would be 32780 and is cut to 32767. 30000 + 30000 is 60000, which would turn into
    // -5536 if it were narrowed to 16 bits before the cut. A negative score is added to as usual:
    // -10 + 4 gives -6.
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
    // The checks in the loop hold for a deal whichever cells the seed leads to, so another seed
    // can be added without new expected values.
    for (const unsigned seed : {1u, 2u, 77u, 65535u}) {
        SCOPED_TRACE(seed);
        FakeRandom random;
        random.seed(seed);
        const game::Deal deal = game::deal_board(random);
        EXPECT_EQ(deal.board.count(Side::blue), 24);
        EXPECT_EQ(deal.board.count(Side::red), 24);
        EXPECT_EQ(deal.board.count(std::nullopt), 0);
        // On a full board that holds both colours some Blue and Red cells must be neighbours, so a
        // deal cannot be over before the first jump.
        EXPECT_FALSE(game::game_is_over(deal.board));
        // Every piece placed once, alternately, Red first, where the board holds it.
        ASSERT_EQ(deal.placements.size(), 48u);
        // The placements are played onto an empty board one by one. 48 placements that each find
        // their cell empty must cover the whole board, and the comparison after the loop shows
        // that the recorded sides give the dealt board.
        Board replayed;
        for (std::size_t k = 0; k < deal.placements.size(); ++k) {
            const game::Placement& p = deal.placements[k];
            EXPECT_EQ(p.side, k % 2 == 0 ? Side::red : Side::blue) << "piece " << k + 1;
            // This has to come before set(), which fills the cell and would hide a placement
            // listed twice.
            EXPECT_EQ(replayed.at(p.cell), std::nullopt) << "piece " << k + 1;
            replayed.set(p.cell, p.side);
        }
        EXPECT_EQ(rows_of(replayed), rows_of(deal.board));
    }
}

// The script fixes the number of draws: 48 pieces take two each, 96, and the one occupied cell
// costs two more, 98. A collision thus discards both the column and the row instead of drawing
// only one of them again. A change in the order or number of draws fails here even if the deals
// still look random.
TEST(Deal, DrawsColumnThenRowAndDrawsAgainOnOccupiedCells) {
    FakeRandom random;
    // Piece k goes to column k % 8, row k / 8; the values are raised by multiples of 8 and 6 to
    // show that only the remainders count. The second piece first hits the first piece's cell.
    for (int k = 0; k < 48; ++k) {
        // 800 % 8 and 1200 % 6 are both 0, which is cell (0,0), already taken by piece 0. The pair
        // pushed after this block is the retry that puts piece 1 on (1,0).
        if (k == 1) {
            random.script.push_back(8 * 100);
            random.script.push_back(6 * 200);
        }
        // For k = 10 the two values are 2 + 8 * 13 = 106 and 1 + 6 * 1010 = 6061; 106 % 8 = 2 and
        // 6061 % 6 = 1 give column 2, row 1. The column is pushed first because it is drawn first.
        random.script.push_back(k % 8 + 8 * (k + 3));
        random.script.push_back(k / 8 + 6 * (k + 1000));
    }
    const game::Deal deal = game::deal_board(random);
    EXPECT_EQ(random.draws, 98);
    EXPECT_TRUE(random.script.empty());
    ASSERT_EQ(deal.placements.size(), 48u);
    for (int k = 0; k < 48; ++k) {
        const Cell cell{k % 8, k / 8};
        EXPECT_EQ(deal.board.at(cell), k % 2 == 0 ? Side::red : Side::blue) << k;
        EXPECT_EQ(deal.placements[static_cast<std::size_t>(k)].cell, cell) << k;
    }
}

// ---- which pieces may be chosen, and their targets

TEST(HasAdjacentOpponent, LooksAtTheBlockOnly) {
    struct Case {
        const char* what;
        BoardRows board;
        Cell cell;
        Side side;
        bool result;
    };
    // For (7,5) the block is columns 6 and 7 of rows 4 and 5, so Red in column 5 is too far away,
    // and Red in column 0 or row 0 would be found only by wrapping round. In the last case the
    // cell asked about holds the opponent itself and the answer is still true, so a caller that
    // needs an own piece there must check that separately.
    const Case cases[] = {
        {"corner, opponents just outside its block",
         {"B.R.....", "..R.....", "RRR.....", "........", "........", "........"},
         {0, 0},
         Side::blue,
         false},
        {"corner, a diagonal opponent",
         {"B.......", ".R......", "........", "........", "........", "........"},
         {0, 0},
         Side::blue,
         true},
        {"far corner",
         {"........", "........", "........", "........", "......R.", ".......B"},
         {7, 5},
         Side::blue,
         true},
        {"far corner, no wrap to the other edge",
         {"R......R", "........", "........", "........", "R....R..", "R....R.B"},
         {7, 5},
         Side::blue,
         false},
        {"own pieces and empty cells only",
         {"........", ".BBB....", ".BBB....", ".B.B....", "........", "........"},
         {2, 2},
         Side::blue,
         false},
        {"Red asking, Blue below",
         {"........", "........", "...R....", "...B....", "........", "........"},
         {3, 2},
         Side::red,
         true},
        {"edge cell, opponent one row too far",
         {"........", "........", "........", "B.......", "........", "R......."},
         {0, 3},
         Side::blue,
         false},
        {"the centre itself counts",
         {"........", "........", "..R.....", "........", "........", "........"},
         {2, 2},
         Side::blue,
         true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(game::has_adjacent_opponent(board_of(c.board), c.cell, c.side), c.result)
            << c.what;
    }
}

// Blue at (1,1) touches Red at (1,0), (2,0), (0,1) and (1,2), Blue at (0,0) and (0,2), empty
// cells at (2,1) and (2,2). Blue at (6,1) and (7,5) touch no Red.
const BoardRows TURN_BOARD = {
    "BRR.....", "RB....B.", "BR......", "........", "........", "R......B",
};

// Ownership is tested apart from contact. The Red piece at (1,0) and the empty cell (2,1) both
// have Red in their blocks, so contact alone would let Blue start from them, yet neither may be a
// source.
TEST(CanJumpFrom, OnlyAnOwnPieceThatTouchesAnOpponent) {
    struct Case {
        const char* what;
        Cell cell;
        Side side;
        bool result;
    };
    // Cells outside the board, such as (-1,0) and (0,6), are accepted as questions and answered
    // with false, not treated as a broken precondition.
    const Case cases[] = {
        {"own piece touching four opponents", {1, 1}, Side::blue, true},
        {"own corner piece touching one diagonally", {0, 0}, Side::blue, true},
        {"an opposing piece", {1, 0}, Side::blue, false},
        {"an empty cell", {3, 3}, Side::blue, false},
        {"an empty cell beside opponents", {2, 1}, Side::blue, false},
        {"own piece touching no opponent", {6, 1}, Side::blue, false},
        {"own corner piece touching no opponent", {7, 5}, Side::blue, false},
        {"Red's piece touching Blue", {1, 0}, Side::red, true},
        {"Red's lone corner piece", {0, 5}, Side::red, false},
        {"off the board", {-1, 0}, Side::blue, false},
        {"off the board below", {0, 6}, Side::red, false},
    };
    const Board board = board_of(TURN_BOARD);
    for (const Case& c : cases) {
        EXPECT_EQ(game::can_jump_from(board, c.cell, c.side), c.result) << c.what;
    }
}

// Both ends of the move are judged for the side to move: the source as in can_jump_from, the
// target as an opposing piece within the source's block. That is why (1,0) to (1,1) is legal for
// Red and illegal for Blue.
TEST(IsLegalJump, FromAChosenPieceOntoATouchingOpposingPiece) {
    struct Case {
        const char* what;
        Move move;
        Side side;
        bool result;
    };
    // (0,0) to (2,0) ends on a Red piece but two columns away, and (1,2) to (0,0) ends on a Blue
    // piece two rows away. A jump onto itself fails because the piece there is the mover's own.
    const Case cases[] = {
        {"up", {{1, 1}, {1, 0}}, Side::blue, true},
        {"up and right", {{1, 1}, {2, 0}}, Side::blue, true},
        {"left", {{1, 1}, {0, 1}}, Side::blue, true},
        {"down", {{1, 1}, {1, 2}}, Side::blue, true},
        {"onto an own piece", {{1, 1}, {0, 0}}, Side::blue, false},
        {"onto an empty cell", {{1, 1}, {2, 1}}, Side::blue, false},
        {"onto itself", {{1, 1}, {1, 1}}, Side::blue, false},
        {"an opposing piece two cells away", {{0, 0}, {2, 0}}, Side::blue, false},
        {"off the board", {{0, 0}, {-1, 0}}, Side::blue, false},
        {"from an opposing piece", {{1, 0}, {1, 1}}, Side::blue, false},
        {"Red from the same piece", {{1, 0}, {1, 1}}, Side::red, true},
        {"Red onto a Blue piece out of reach", {{1, 2}, {0, 0}}, Side::red, false},
    };
    const Board board = board_of(TURN_BOARD);
    for (const Case& c : cases) {
        EXPECT_EQ(game::is_legal_jump(board, c.move, c.side), c.result) << c.what;
    }
}

TEST(LegalJumps, SourcesInWholeBoardOrderTargetsInBlockOrder) {
    const Board board = board_of(TURN_BOARD);
    // The vectors are compared element by element, so the order counts as well as the set of
    // jumps. With cells numbered row * 8 + column, the sources are 0, 9 and 16, and the targets of
    // (1,1) are 1, 2, 8 and 17. Blue at (6,1) is cell 14 and would come between 9 and 16, but it
    // touches no Red and adds nothing.
    EXPECT_EQ(game::legal_jumps(board, Side::blue), (std::vector<Move>{
                                                        {{0, 0}, {1, 0}},
                                                        {{0, 0}, {0, 1}},
                                                        {{1, 1}, {1, 0}},
                                                        {{1, 1}, {2, 0}},
                                                        {{1, 1}, {0, 1}},
                                                        {{1, 1}, {1, 2}},
                                                        {{0, 2}, {0, 1}},
                                                        {{0, 2}, {1, 2}},
                                                    }));
    // Contact works both ways, so these are Blue's eight jumps with their ends swapped, sorted
    // again by Red's sources.
    EXPECT_EQ(game::legal_jumps(board, Side::red), (std::vector<Move>{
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
                                  Side::blue)
                    .empty());
}

// ---- the end of a game

TEST(GameIsOver, OnlyWhenNoOpposingPiecesTouch) {
    struct Case {
        const char* what;
        BoardRows board;
        bool over;
    };
    // Both diagonals are needed: a scan that compares a cell only with those to its right, below,
    // and below right would miss the pair (3,2) and (2,3). The board separated by the edge has
    // opposing pieces in columns 0 and 7 of one row, which would touch only if columns wrapped
    // round. A board with a single colour, or with no piece, counts as over.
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
        EXPECT_EQ(game::legal_jumps(board, Side::blue).empty(), c.over) << c.what;
        // A touching pair gives each side a jump: in the first case Blue has (2,2) to (3,3) and
        // Red the reverse. Either list is therefore empty exactly when the game is over.
        EXPECT_EQ(game::legal_jumps(board, Side::red).empty(), c.over) << c.what;
    }
}

// ---- blocks and scan orders

TEST(ScanOrders, WholeBoardRowByRowBlocksClippedAtTheEdges) {
    // Index k stands for column k % 8, row k / 8, so 8 is (0,1) and 47 is (7,5). The tests of
    // legal_jumps and of the final count expect their results in this order too.
    const auto& order = game::board_order();
    EXPECT_EQ(order[0], (Cell{0, 0}));
    EXPECT_EQ(order[1], (Cell{1, 0}));
    EXPECT_EQ(order[7], (Cell{7, 0}));
    EXPECT_EQ(order[8], (Cell{0, 1}));
    EXPECT_EQ(order[47], (Cell{7, 5}));

    // A block includes its centre. Clipping leaves 2 * 2 = 4 cells in a corner, 2 * 3 = 6 along an
    // edge and the full 9 inside.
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
// (3,2) is vacated, and the Red pieces at (5,2), (4,3), (3,4) and (5,4) turn Blue. (6,5) stays Red
// although it touches the converted (5,4): conversion does not spread beyond the target's block.
const BoardRows WORKED_RESULT = {
    "........", "..R.....", "..R.BB..", "....B...", "...BBB..", "......R.",
};

TEST(Jump, CellsConvertedAreTheOpposingPiecesOfTheTargetsBlock) {
    const Board board = board_of(WORKED_BOARD);
    // The block of (4,3) is columns 3 to 5 of rows 2 to 4. For Blue the target itself is in the
    // list, being an opposing piece; for Red, in the next check, the centre is its own piece and
    // is left out.
    EXPECT_EQ(game::cells_converted(board, Side::blue, {4, 3}),
              (std::vector<Cell>{{5, 2}, {4, 3}, {3, 4}, {5, 4}}));
    EXPECT_EQ(game::cells_converted(board, Side::red, {4, 3}),
              (std::vector<Cell>{{3, 2}, {4, 2}, {4, 4}}));
    // The centre need not hold a piece, and no jump has to be possible. Around (0,0) there is
    // nothing to convert, while the empty (2,0) still finds Red below it at (2,1).
    EXPECT_EQ(game::cells_converted(board, Side::blue, {0, 0}), std::vector<Cell>{});
    EXPECT_EQ(game::cells_converted(board, Side::blue, {2, 0}), (std::vector<Cell>{{2, 1}}));
}

TEST(Jump, TheWorkedJumpConvertsInBlockOrder) {
    Board board = board_of(WORKED_BOARD);
    const game::Jump jump = game::apply_jump(board, {{3, 2}, {4, 3}}, Side::blue, 2);
    EXPECT_EQ(jump.move, (Move{{3, 2}, {4, 3}}));
    // The order in which the pieces change colour on the screen.
    EXPECT_EQ(jump.converted, (std::vector<Cell>{{5, 2}, {4, 3}, {3, 4}, {5, 4}}));
    // Each converted piece, the target included, is worth twice the level: 4 * 2 * 2 = 16.
    EXPECT_EQ(jump.points, 16);
    EXPECT_EQ(rows_of(board), WORKED_RESULT);
}

TEST(Jump, BoardAndPointsAfterAJump) {
    struct Case {
        const char* what;
        BoardRows board;
        Side side;
        int level;
        Move move;
        BoardRows result;
        std::size_t converted;
        int points;
    };
    // The points follow from the last two numbers of play: 3 * 1 * 2 = 6 for the corner, 1 * 3 * 2
    // = 6 for the lone target, 4 * 5 * 2 = 40 for the crowd. In the corner case the source (1,1)
    // lies within the block of (0,0), yet it ends empty and is not among the three converted.
    const Case cases[] = {
        {"the worked jump", WORKED_BOARD, Side::blue, 2, {{3, 2}, {4, 3}}, WORKED_RESULT, 4, 16},
        {"a corner target converts at most its block",
         {"BBB.....", "BRB.....", "BBB.....", "........", "........", "........"},
         Side::red,
         1,
         {{1, 1}, {0, 0}},
         {"RRB.....", "R.B.....", "BBB.....", "........", "........", "........"},
         3,
         6},
        {"a lone target",
         {"........", "........", "........", "........", "......R.", "RR.....B"},
         Side::red,
         3,
         {{6, 4}, {7, 5}},
         {"........", "........", "........", "........", "........", "RR.....R"},
         1,
         6},
        {"a diagonal jump onto a crowd at level 5",
         {"........", ".B......", "..RRR...", "..RRR...", "..RRR...", "........"},
         Side::blue,
         5,
         {{1, 1}, {2, 2}},
         {"........", "........", "..BBR...", "..BBR...", "..RRR...", "........"},
         4,
         40},
        {"points are not cut at the top here",
         WORKED_BOARD,
         Side::blue,
         1000,
         {{3, 2}, {4, 3}},
         WORKED_RESULT,
         4,
         8000},
    };
    for (const Case& c : cases) {
        // Each case needs its own board, because apply_jump changes the one it is given.
        Board board = board_of(c.board);
        const int pieces = pieces_on(board);
        const game::Jump jump = game::apply_jump(board, c.move, c.side, c.level);
        EXPECT_EQ(rows_of(board), c.result) << c.what;
        EXPECT_EQ(jump.converted.size(), c.converted) << c.what;
        EXPECT_EQ(jump.points, c.points) << c.what;
        // The jumper leaves its source, and the piece on the target changes colour without a
        // second one being added, so the total drops by exactly one. The worked jump goes from 3
        // Blue and 7 Red to 6 Blue and 3 Red.
        EXPECT_EQ(pieces_on(board), pieces - 1) << c.what;
        EXPECT_EQ(board.at(c.move.from), std::nullopt) << c.what;
    }
}

// ---- the final count

// 10 Blue and 12 Red pieces, apart.
const BoardRows TALLY_BOARD = {
    "BBBBB...", "BBBBB...", "........", "RRRRRR..", "RRRRRR..", "........",
};

// Blue ends with 10 + 10 * 3 = 40 and Red with 2 + 12 * 3 = 38. Blue wins with fewer pieces on the
// board, so it is the score that decides.
TEST(CountPieces, EveryPieceEarnsItsOwnerTheLevelBlueFirst) {
    const Board board = board_of(TALLY_BOARD);
    const game::PerSide<std::int16_t> score = {10, 2};
    const game::Tally tally = game::count_pieces(board, score, 3);
    EXPECT_EQ(tally.score[Side::blue], 40);
    EXPECT_EQ(tally.score[Side::red], 38);
    EXPECT_EQ(tally.winner, Side::blue);
    // Each player's pieces in whole-board order, with the score once each is counted.
    ASSERT_EQ(tally.counted[Side::blue].size(), 10u);
    // The sizes are asserted, not just expected, because the code below indexes into the lists and
    // would read past the end of a shorter one.
    ASSERT_EQ(tally.counted[Side::red].size(), 12u);
    std::size_t k = 0;
    for (const Cell cell : game::board_order()) {
        if (board.at(cell) == Side::blue) {
            EXPECT_EQ(tally.counted[Side::blue][k].cell, cell);
            // Each entry holds the running score with that piece already included, hence k + 1: 13
            // for the first Blue piece and 40, the final score, for the tenth.
            EXPECT_EQ(tally.counted[Side::blue][k].score, 10 + 3 * static_cast<int>(k + 1));
            ++k;
        }
    }
    EXPECT_EQ(tally.counted[Side::red].front().cell, (Cell{0, 3}));
    EXPECT_EQ(tally.counted[Side::red].front().score, 5);
    // Red has six pieces in row 3, so index 6 is the first piece of row 4.
    EXPECT_EQ(tally.counted[Side::red][6].cell, (Cell{0, 4}));
    EXPECT_EQ(tally.counted[Side::red].back().cell, (Cell{5, 4}));
    EXPECT_EQ(tally.counted[Side::red].back().score, 38);
}

TEST(CountPieces, WinnerByTheHigherScore) {
    struct Case {
        const char* what;
        BoardRows board;
        std::int16_t blue, red;
        int level;
        std::int16_t blue_after, red_after;
        std::optional<Side> winner;
    };
    // One piece each unless said otherwise.
    const BoardRows ONE_EACH = {"B.......", "........", "........",
                                "........", "........", ".......R"};
    // After the count, -20 read as an unsigned 16-bit number would be 65516 and beat 9999, so the
    // signed case would go to Blue. With no Blue pieces, Blue keeps its 20 and still beats Red's 3
    // * 4 = 12. In the last case the uncut sums would be 1000 + 16 * 3000 = 49000 and 32000 + 8 *
    // 3000 = 56000; the winner is taken from the cut scores, so it is a tie.
    const Case cases[] = {
        {"Blue wins", ONE_EACH, 41, 30, 1, 42, 31, Side::blue},
        {"Red wins", ONE_EACH, 30, 41, 1, 31, 42, Side::red},
        {"a tie", ONE_EACH, 41, 41, 1, 42, 42, std::nullopt},
        {"scores compared as signed numbers", ONE_EACH, -21, 9998, 1, -20, 9999, Side::red},
        {"no pieces, no points",
         {"RRR.....", "........", "........", "........", "........", "........"},
         20,
         0,
         4,
         20,
         12,
         Side::blue},
        {"both stop at the top",
         {"BBBBBBBB", "BBBBBBBB", "........", "........", "........", "RRRRRRRR"},
         1000,
         32000,
         3000,
         32767,
         32767,
         std::nullopt},
    };
    for (const Case& c : cases) {
        const game::PerSide<std::int16_t> score = {c.blue, c.red};
        const game::Tally tally = game::count_pieces(board_of(c.board), score, c.level);
        EXPECT_EQ(tally.score[Side::blue], c.blue_after) << c.what;
        EXPECT_EQ(tally.score[Side::red], c.red_after) << c.what;
        EXPECT_EQ(tally.winner, c.winner) << c.what;
    }
}

// The cut applies at every step, not only to the final score: 32760 + 5 = 32765, then 32770
// becomes 32767, and the third piece is still listed though it adds nothing.
TEST(CountPieces, RunningScoresStopAtTheTop) {
    const game::PerSide<std::int16_t> score = {32760, 0};
    const game::Tally tally = game::count_pieces(
        board_of({"BBB.....", "........", "........", "........", "........", "........"}), score,
        5);
    ASSERT_EQ(tally.counted[Side::blue].size(), 3u);
    EXPECT_EQ(tally.counted[Side::blue][0].score, 32765);
    EXPECT_EQ(tally.counted[Side::blue][1].score, 32767);
    EXPECT_EQ(tally.counted[Side::blue][2].score, 32767);
    // A side without pieces gets an empty list, so its front() or back() must not be read without
    // a check.
    EXPECT_TRUE(tally.counted[Side::red].empty());
}

}  // namespace

// The board of one game and its rules, as computations on values: the deal, the jumps a player
// may make, what a jump converts and scores, the end of a game and the final count.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "game/side.h"
#include "platform/platform.h"

namespace game {

inline constexpr int BOARD_COLS = 8;
inline constexpr int BOARD_ROWS = 6;
inline constexpr int BOARD_CELLS = BOARD_COLS * BOARD_ROWS;
// Scores and totals are 16-bit; they stop at the top instead of wrapping to negative values.
inline constexpr std::int16_t SCORE_MAX = 32767;
std::int16_t add_points(std::int16_t score, int points);

// A cell of the board: column 0 is the leftmost, row 0 the top.
struct Cell {
    int col = 0;
    int row = 0;
    bool operator==(const Cell&) const = default;
};

bool on_board(Cell cell);

// Every cell in whole-board order: rows 0 to 5, columns 0 to 7 within a row.
const std::array<Cell, BOARD_CELLS>& board_order();
// The cell and its neighbours in block order: rows row-1 to row+1, columns col-1 to col+1 within
// a row, clipped to the board.
std::vector<Cell> block_of(Cell cell);

// Each cell holds a piece of one side, or nothing; a new board is empty.
struct Board {
    std::optional<Side> at(Cell cell) const { return cells[cell.col][cell.row]; }
    void set(Cell cell, std::optional<Side> piece) { cells[cell.col][cell.row] = piece; }
    // The cells that hold `piece`: a side's pieces, or with nothing the empty cells.
    int count(std::optional<Side> piece) const;

    // Stored column by column.
    std::optional<Side> cells[BOARD_COLS][BOARD_ROWS];
};

// A jump: the mover's piece on `from` onto the opposing piece on `to`, one of its neighbours.
struct Move {
    Cell from;
    Cell to;
    bool operator==(const Move&) const = default;
};

// One piece of a deal, in the order the pieces are placed.
struct Placement {
    Cell cell;
    Side side;
};

// 24 Red and 24 Blue pieces placed alternately, Red first, each on the first empty cell drawn
// (a column, then a row, from the random source).
struct Deal {
    Board board;
    std::vector<Placement> placements;
};
Deal deal_board(platform::Random& random);

bool is_opposing_piece(const Board& board, Cell cell, Side side);
bool has_adjacent_opponent(const Board& board, Cell cell, Side side);
// The side's own piece, touching an opposing one: the piece may be chosen to jump.
bool can_jump_from(const Board& board, Cell cell, Side side);
bool is_legal_jump(const Board& board, Move move, Side side);
// Sources in whole-board order, the targets of each in block order.
std::vector<Move> legal_jumps(const Board& board, Side side);
// True when no two opposing pieces touch any more.
bool game_is_over(const Board& board);

// The opposing pieces in the block of `to`, in block order: those a jump onto it converts.
std::vector<Cell> cells_converted(const Board& board, Side side, Cell to);

// What a jump did: the pieces it converted, in block order (the target among them), and the
// points they earned the mover, 2 x level each.
struct Jump {
    Move move;
    std::vector<Cell> converted;
    int points = 0;
};
// The source empties and the converted pieces become the mover's.
Jump apply_jump(Board& board, Move move, Side side, int level);

// One piece of the final count, with its owner's score once it is counted.
struct CountedPiece {
    Cell cell;
    std::int16_t score;
};

// The final count: every remaining piece, Blue's then Red's, each in whole-board order, earns its
// owner `level` points; the higher score wins.
struct Tally {
    PerSide<std::vector<CountedPiece>> counted;
    PerSide<std::int16_t> score;
    // Nothing for a tie.
    std::optional<Side> winner;
};
Tally count_pieces(const Board& board, const PerSide<std::int16_t>& score, int level);

}  // namespace game

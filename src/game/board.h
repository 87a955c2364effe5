// The board of one game and its rules, as computations on values: the deal, the jumps a player
// may make, what a jump converts and scores, the end of a game and the final count.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace game {

inline constexpr int BOARD_COLS = 8;
inline constexpr int BOARD_ROWS = 6;
inline constexpr int BOARD_CELLS = BOARD_COLS * BOARD_ROWS;
inline constexpr std::int16_t PLAYER_BLUE = 0;
inline constexpr std::int16_t PLAYER_RED = 1;
inline constexpr std::int16_t CELL_EMPTY = 2;
inline constexpr std::int16_t NO_WINNER = 2;  // a tie, or a game still being played

int opponent_of(int player);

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

// Each cell holds PLAYER_BLUE, PLAYER_RED or CELL_EMPTY; a new board is empty.
struct Board {
    Board();
    std::int16_t at(Cell cell) const { return cells[cell.col][cell.row]; }
    void set(Cell cell, std::int16_t value) { cells[cell.col][cell.row] = value; }
    int count(std::int16_t value) const;

    // Stored column by column.
    std::int16_t cells[BOARD_COLS][BOARD_ROWS];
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
    std::int16_t player;
};

// 24 Red and 24 Blue pieces placed alternately, Red first, each on the first empty cell drawn
// (a column, then a row, from the random source).
struct Deal {
    Board board;
    std::vector<Placement> placements;
};
Deal deal_board(platform::Random& random);

bool is_opposing_piece(const Board& board, Cell cell, int player);
bool has_adjacent_opponent(const Board& board, Cell cell, int player);
// The player's own piece, touching an opposing one: the piece may be chosen to jump.
bool can_jump_from(const Board& board, Cell cell, int player);
bool is_legal_jump(const Board& board, Move move, int player);
// Sources in whole-board order, the targets of each in block order.
std::vector<Move> legal_jumps(const Board& board, int player);
// True when no two opposing pieces touch any more.
bool game_is_over(const Board& board);

// The opposing pieces in the block of `to`, in block order: those a jump onto it converts.
std::vector<Cell> cells_converted(const Board& board, int player, Cell to);

// What a jump did: the pieces it converted, in block order (the target among them), and the
// points they earned the mover, 2 x level each.
struct Jump {
    Move move;
    std::vector<Cell> converted;
    int points = 0;
};
// The source empties and the converted pieces become the mover's.
Jump apply_jump(Board& board, Move move, int player, int level);

// One piece of the final count, with its owner's score once it is counted.
struct CountedPiece {
    Cell cell;
    std::int16_t score;
};

// The final count: every remaining piece, Blue's then Red's, each in whole-board order, earns its
// owner `level` points; the higher score wins.
struct Tally {
    std::vector<CountedPiece> counted[2];
    std::int16_t score[2] = {0, 0};
    std::int16_t winner = NO_WINNER;
};
Tally count_pieces(const Board& board, const std::int16_t (&score)[2], int level);

}  // namespace game

/*
 * Computes the rules of a game on plain board values, from the deal to the final count. Most of
 * the functions rest on two walks: the whole board in row order, and the clipped block of up to
 * nine cells around one cell, which includes that cell itself. The jump tests build on each other,
 * from one opposing cell to a full list of moves. Only applying a jump changes a caller's board,
 * and it does not test legality, so that check has to come first.
 */
#include "game/board.h"

#include <algorithm>

namespace game {

std::int16_t add_points(std::int16_t score, int points) {
    // The sum is made in int, so it can pass the 16-bit range before it is clamped: 32760 plus 10
    // gives 32767.
    return static_cast<std::int16_t>(std::clamp(score + points, -32768, int{SCORE_MAX}));
}

bool on_board(Cell cell) {
    return cell.col >= 0 && cell.col < BOARD_COLS && cell.row >= 0 && cell.row < BOARD_ROWS;
}

const std::array<Cell, BOARD_CELLS>& board_order() {
    static const std::array<Cell, BOARD_CELLS> order = [] {
        std::array<Cell, BOARD_CELLS> cells{};
        for (int k = 0; k < BOARD_CELLS; ++k) {
            // Index 11, for example, becomes column 3, row 1.
            cells[static_cast<std::size_t>(k)] = {k % BOARD_COLS, k / BOARD_COLS};
        }
        return cells;
    }();
    return order;
}

std::vector<Cell> block_of(Cell cell) {
    std::vector<Cell> cells;
    cells.reserve(9);
    for (int row = cell.row - 1; row <= cell.row + 1; ++row) {
        for (int col = cell.col - 1; col <= cell.col + 1; ++col) {
            // A corner cell yields 4 cells and an edge cell 6.
            if (on_board({col, row})) {
                cells.push_back({col, row});
            }
        }
    }
    return cells;
}

int Board::count(std::optional<Side> piece) const {
    int n = 0;
    for (const Cell cell : board_order()) {
        n += at(cell) == piece ? 1 : 0;
    }
    return n;
}

Deal deal_board(platform::Random& random) {
    Deal deal;
    deal.placements.reserve(BOARD_CELLS);
    for (int piece = 0; piece < BOARD_CELLS; ++piece) {
        const Side side = piece % 2 == 0 ? Side::red : Side::blue;
        Cell cell;
        // A taken cell costs another two draws. At most 47 cells are filled at this point, so
        // there is always an empty one to find.
        do {
            cell.col = random.next() % BOARD_COLS;
            cell.row = random.next() % BOARD_ROWS;
        } while (deal.board.at(cell).has_value());
        deal.board.set(cell, side);
        deal.placements.push_back({cell, side});
    }
    return deal;
}

bool is_opposing_piece(const Board& board, Cell cell, Side side) {
    // This test must come first, because Board::at indexes its array without a range check.
    if (!on_board(cell)) {
        return false;
    }
    const std::optional<Side> piece = board.at(cell);
    return piece && *piece != side;
}

bool has_adjacent_opponent(const Board& board, Cell cell, Side side) {
    const std::vector<Cell> block = block_of(cell);
    return std::any_of(block.begin(), block.end(),
                       [&](Cell c) { return is_opposing_piece(board, c, side); });
}

bool can_jump_from(const Board& board, Cell cell, Side side) {
    return on_board(cell) && board.at(cell) == side && has_adjacent_opponent(board, cell, side);
}

bool is_legal_jump(const Board& board, Move move, Side side) {
    const std::vector<Cell> block = block_of(move.from);
    // The block also contains the source, but the mover's own piece there fails the last test.
    return can_jump_from(board, move.from, side) &&
           std::find(block.begin(), block.end(), move.to) != block.end() &&
           is_opposing_piece(board, move.to, side);
}

std::vector<Move> legal_jumps(const Board& board, Side side) {
    std::vector<Move> jumps;
    for (const Cell from : board_order()) {
        if (board.at(from) != side) {
            continue;
        }
        for (const Cell to : block_of(from)) {
            if (is_opposing_piece(board, to, side)) {
                jumps.push_back({from, to});
            }
        }
    }
    return jumps;
}

bool game_is_over(const Board& board) {
    for (const Cell cell : board_order()) {
        const std::optional<Side> here = board.at(cell);
        // Touching works both ways, so one such pair gives both sides a jump. An empty or
        // one-coloured board is over.
        if (here && has_adjacent_opponent(board, cell, *here)) {
            return false;
        }
    }
    return true;
}

std::vector<Cell> cells_converted(const Board& board, Side side, Cell to) {
    std::vector<Cell> cells;
    for (const Cell cell : block_of(to)) {
        if (is_opposing_piece(board, cell, side)) {
            cells.push_back(cell);
        }
    }
    return cells;
}

Jump apply_jump(Board& board, Move move, Side side, int level) {
    Jump jump{move, {}, 0};
    if (on_board(move.from)) {
        board.set(move.from, std::nullopt);
    }
    if (!on_board(move.to)) {
        return jump;
    }
    // The target changes hands only as one of these converted pieces, so it must hold an opposing
    // piece for the mover to arrive there.
    jump.converted = cells_converted(board, side, move.to);
    for (const Cell cell : jump.converted) {
        board.set(cell, side);
    }
    // Four pieces converted at level 3 earn 4 x 2 x 3 = 24 points.
    jump.points = static_cast<int>(jump.converted.size()) * 2 * level;
    return jump;
}

Tally count_pieces(const Board& board, const PerSide<std::int16_t>& score, int level) {
    Tally tally;
    for (const Side side : SIDES) {
        std::int16_t running = score[side];
        for (const Cell cell : board_order()) {
            if (board.at(cell) == side) {
                // From a score of 40 at level 3, two pieces are recorded with 43 and 46.
                running = add_points(running, level);
                tally.counted[side].push_back({cell, running});
            }
        }
        tally.score[side] = running;
    }
    if (tally.score[Side::blue] > tally.score[Side::red]) {
        tally.winner = Side::blue;
    } else if (tally.score[Side::red] > tally.score[Side::blue]) {
        tally.winner = Side::red;
    }
    return tally;
}

}  // namespace game

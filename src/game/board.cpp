#include "game/board.h"

#include <algorithm>

namespace game {

int opponent_of(int player) {
    return player == PLAYER_BLUE ? PLAYER_RED : PLAYER_BLUE;
}

std::int16_t add_points(std::int16_t score, int points) {
    return static_cast<std::int16_t>(std::clamp(score + points, -32768, int{SCORE_MAX}));
}

bool on_board(Cell cell) {
    return cell.col >= 0 && cell.col < BOARD_COLS && cell.row >= 0 && cell.row < BOARD_ROWS;
}

const std::array<Cell, BOARD_CELLS>& board_order() {
    static const std::array<Cell, BOARD_CELLS> order = [] {
        std::array<Cell, BOARD_CELLS> cells{};
        for (int k = 0; k < BOARD_CELLS; ++k) {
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
            if (on_board({col, row})) {
                cells.push_back({col, row});
            }
        }
    }
    return cells;
}

Board::Board() {
    for (auto& column : cells) {
        std::fill(std::begin(column), std::end(column), CELL_EMPTY);
    }
}

int Board::count(std::int16_t value) const {
    int n = 0;
    for (const Cell cell : board_order()) {
        n += at(cell) == value ? 1 : 0;
    }
    return n;
}

Deal deal_board(platform::Random& random) {
    Deal deal;
    deal.placements.reserve(BOARD_CELLS);
    for (int piece = 0; piece < BOARD_CELLS; ++piece) {
        const std::int16_t player = piece % 2 == 0 ? PLAYER_RED : PLAYER_BLUE;
        Cell cell;
        do {
            cell.col = random.next() % BOARD_COLS;
            cell.row = random.next() % BOARD_ROWS;
        } while (deal.board.at(cell) != CELL_EMPTY);
        deal.board.set(cell, player);
        deal.placements.push_back({cell, player});
    }
    return deal;
}

bool is_opposing_piece(const Board& board, Cell cell, int player) {
    if (!on_board(cell)) {
        return false;
    }
    const std::int16_t value = board.at(cell);
    return value != player && value != CELL_EMPTY;
}

bool has_adjacent_opponent(const Board& board, Cell cell, int player) {
    const std::vector<Cell> block = block_of(cell);
    return std::any_of(block.begin(), block.end(),
                       [&](Cell c) { return is_opposing_piece(board, c, player); });
}

bool can_jump_from(const Board& board, Cell cell, int player) {
    return on_board(cell) && board.at(cell) == player && has_adjacent_opponent(board, cell, player);
}

bool is_legal_jump(const Board& board, Move move, int player) {
    const std::vector<Cell> block = block_of(move.from);
    return can_jump_from(board, move.from, player) &&
           std::find(block.begin(), block.end(), move.to) != block.end() &&
           is_opposing_piece(board, move.to, player);
}

std::vector<Move> legal_jumps(const Board& board, int player) {
    std::vector<Move> jumps;
    for (const Cell from : board_order()) {
        if (board.at(from) != player) {
            continue;
        }
        for (const Cell to : block_of(from)) {
            if (is_opposing_piece(board, to, player)) {
                jumps.push_back({from, to});
            }
        }
    }
    return jumps;
}

bool game_is_over(const Board& board) {
    for (const Cell cell : board_order()) {
        const std::int16_t here = board.at(cell);
        if (here != CELL_EMPTY && has_adjacent_opponent(board, cell, here)) {
            return false;
        }
    }
    return true;
}

std::vector<Cell> cells_converted(const Board& board, int player, Cell to) {
    std::vector<Cell> cells;
    for (const Cell cell : block_of(to)) {
        if (is_opposing_piece(board, cell, player)) {
            cells.push_back(cell);
        }
    }
    return cells;
}

Jump apply_jump(Board& board, Move move, int player, int level) {
    Jump jump{move, {}, 0};
    if (on_board(move.from)) {
        board.set(move.from, CELL_EMPTY);
    }
    if (!on_board(move.to)) {
        return jump;
    }
    jump.converted = cells_converted(board, player, move.to);
    for (const Cell cell : jump.converted) {
        board.set(cell, static_cast<std::int16_t>(player));
    }
    jump.points = static_cast<int>(jump.converted.size()) * 2 * level;
    return jump;
}

Tally count_pieces(const Board& board, const std::int16_t (&score)[2], int level) {
    Tally tally;
    for (const int player : {PLAYER_BLUE, PLAYER_RED}) {
        std::int16_t running = score[player];
        for (const Cell cell : board_order()) {
            if (board.at(cell) == player) {
                running = add_points(running, level);
                tally.counted[player].push_back({cell, running});
            }
        }
        tally.score[player] = running;
    }
    if (tally.score[PLAYER_BLUE] > tally.score[PLAYER_RED]) {
        tally.winner = PLAYER_BLUE;
    } else if (tally.score[PLAYER_RED] > tally.score[PLAYER_BLUE]) {
        tally.winner = PLAYER_RED;
    }
    return tally;
}

}  // namespace game

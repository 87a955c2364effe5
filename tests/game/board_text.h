// Boards written as six rows of eight letters, row 0 first: 'B' Blue, 'R' Red, '.' empty.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "game/board.h"

namespace game {

inline void PrintTo(Side side, std::ostream* os) {
    *os << (side == Side::blue ? "Blue" : "Red");
}

// How a failing test shows cells and moves.
inline void PrintTo(const Cell& cell, std::ostream* os) {
    *os << "(" << cell.col << "," << cell.row << ")";
}
inline void PrintTo(const Move& move, std::ostream* os) {
    PrintTo(move.from, os);
    *os << "->";
    PrintTo(move.to, os);
}

}  // namespace game

namespace testing_support {

using BoardRows = std::vector<std::string>;

inline game::Board board_of(const BoardRows& rows) {
    game::Board board;
    for (int row = 0; row < game::BOARD_ROWS; ++row) {
        for (int col = 0; col < game::BOARD_COLS; ++col) {
            const char c = rows.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(col));
            board.set({col, row}, c == 'B'   ? std::optional(game::Side::blue)
                                  : c == 'R' ? std::optional(game::Side::red)
                                             : std::nullopt);
        }
    }
    return board;
}

inline BoardRows rows_of(const game::Board& board) {
    BoardRows rows;
    for (int row = 0; row < game::BOARD_ROWS; ++row) {
        std::string line;
        for (int col = 0; col < game::BOARD_COLS; ++col) {
            const std::optional<game::Side> cell = board.at({col, row});
            line += !cell                       ? '.'
                    : *cell == game::Side::blue ? 'B'
                    : *cell == game::Side::red  ? 'R'
                                                : '?';
        }
        rows.push_back(line);
    }
    return rows;
}

// The board of the turn's tests: Blue's piece at (1,1) touches Red at (1,0), (2,0), (0,1) and
// (1,2), Blue at (0,0) and (0,2), and empty cells at (2,1) and (2,2). Blue at (6,1) and (7,5)
// touch no Red.
inline const BoardRows TURN_BOARD = {
    "BRR.....", "RB....B.", "BR......", "........", "........", "R......B",
};

// "3,2" for column 3, row 2.
inline std::string cell_name(game::Cell cell) {
    return std::to_string(cell.col) + "," + std::to_string(cell.row);
}

}  // namespace testing_support

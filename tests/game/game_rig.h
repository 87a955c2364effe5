// A game on the fakes: the rig's terminal and platform with the run state of a game.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "fakes.h"
#include "game/board_screen.h"
#include "game/game.h"

namespace testing_support {

struct GameRig : Rig {
    game::Game g{term, random, clock, local_screen};

    // Fills the board from six strings of eight characters, row 0 first:
    // 'B' Blue, 'R' Red, '.' empty.
    void set_board(std::initializer_list<std::string_view> rows) {
        int row = 0;
        for (std::string_view line : rows) {
            for (int col = 0; col < game::BOARD_COLS; ++col) {
                const char c = line[static_cast<std::size_t>(col)];
                g.board[col][row] = c == 'B'   ? game::PLAYER_BLUE
                                    : c == 'R' ? game::PLAYER_RED
                                               : game::CELL_EMPTY;
            }
            ++row;
        }
    }

    // The board array in set_board's letters, row 0 first.
    std::vector<std::string> board_rows() const {
        std::vector<std::string> rows;
        for (int row = 0; row < game::BOARD_ROWS; ++row) {
            std::string line;
            for (int col = 0; col < game::BOARD_COLS; ++col) {
                const std::int16_t cell = g.board[col][row];
                line += cell == game::PLAYER_BLUE ? 'B' : cell == game::PLAYER_RED ? 'R' : '.';
            }
            rows.push_back(line);
        }
        return rows;
    }

    // What the screen shows at the centre of every cell, in the same letters: 'B' a Blue piece
    // (0xFE, colour 7 on blue), 'R' a Red piece (0xF9, colour 15 on red), '.' a blank, '?' else.
    std::vector<std::string> board_on_screen() {
        const VirtualScreen& s = screen();
        std::vector<std::string> rows;
        for (int row = 0; row < game::BOARD_ROWS; ++row) {
            std::string line;
            for (int col = 0; col < game::BOARD_COLS; ++col) {
                const int x = game::cell_x(col);
                const int y = game::cell_y(row);
                const unsigned char glyph = s.glyph(x, y);
                if (glyph == 0xFE && s.colour(x, y) == 7 && s.background(x, y) == 1) {
                    line += 'B';
                } else if (glyph == 0xF9 && s.colour(x, y) == 15 && s.background(x, y) == 4) {
                    line += 'R';
                } else if (glyph == ' ') {
                    line += '.';
                } else {
                    line += '?';
                }
            }
            rows.push_back(line);
        }
        return rows;
    }
};

// The cell operations that a stretch of the screen's write log shows, one text per operation, in
// the order of writing: "B 3,2" and "R 3,2" a piece drawn, ". 3,2" a centre blanked,
// "frame 9 3,2" a frame drawn in colour 9 (seen at its top-left corner) and, for speed mode,
// "mark 14 3,2" the one-character marker under the centre. Other writes are left out.
inline std::vector<std::string> cell_operations(const std::vector<VirtualScreen::Write>& log,
                                                bool speed_mode) {
    std::vector<std::string> operations;
    for (const VirtualScreen::Write& w : log) {
        for (int row = 0; row < game::BOARD_ROWS; ++row) {
            for (int col = 0; col < game::BOARD_COLS; ++col) {
                const int x = game::cell_x(col);
                const int y = game::cell_y(row);
                const std::string cell = std::to_string(col) + "," + std::to_string(row);
                if (w.column == x && w.row == y) {
                    operations.push_back(w.glyph == 0xFE   ? "B " + cell
                                         : w.glyph == 0xF9 ? "R " + cell
                                         : w.glyph == ' '  ? ". " + cell
                                                           : "? " + cell);
                } else if (!speed_mode && w.column == x - 2 && w.row == y - 1 && w.glyph == 0xDA) {
                    operations.push_back("frame " + std::to_string(w.colour) + " " + cell);
                } else if (speed_mode && w.column == x && w.row == y + 1) {
                    operations.push_back("mark " + std::to_string(w.colour) + " " + cell);
                }
            }
        }
    }
    return operations;
}

}  // namespace testing_support

// A game on the fakes: the rig's terminal and platform with the run state of a game.
#pragma once

#include <initializer_list>
#include <string_view>

#include "fakes.h"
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
};

}  // namespace testing_support

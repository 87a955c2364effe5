#include "game/computer.h"

#include "game/board_screen.h"
#include "game/rules.h"
#include "terminal/terminal.h"

namespace game {
namespace {

// The pieces a jump onto the target would convert, every one after the first counted only when
// a draw modulo 11 does not exceed the level.
int blurred_value(Game& g, Cell target) {
    int value = 0;
    for ([[maybe_unused]] const Cell cell :
         cells_converted(g, PLAYER_RED, target.col, target.row)) {
        if (value == 0) {
            value = 1;
        } else if (g.random.next() % 11 <= g.level) {
            ++value;
        }
    }
    return value;
}

}  // namespace

void computer_move(Game& g) {
    int best_value = 0;
    Cell best_source{0, 0};
    Cell best_target{0, 0};
    for (int row = 0; row < BOARD_ROWS; ++row) {
        for (int col = 0; col < BOARD_COLS; ++col) {
            if (g.board[col][row] != PLAYER_RED) {
                continue;
            }
            for (const Cell target : block_of(col, row)) {
                if (g.board[target.col][target.row] != PLAYER_BLUE) {
                    continue;
                }
                const int value = blurred_value(g, target);
                if (value > best_value) {
                    best_value = value;
                    best_source = {col, row};
                    best_target = target;
                }
            }
        }
    }
    g.from_col = static_cast<std::int16_t>(best_source.col);
    g.from_row = static_cast<std::int16_t>(best_source.row);
    g.to_col = static_cast<std::int16_t>(best_target.col);
    g.to_row = static_cast<std::int16_t>(best_target.row);

    pause_unless_speed(g, 20);
    draw_cell_frame(g, g.from_col, g.from_row, 15);
    pause_unless_speed(g, 20);
    draw_cell_frame(g, g.to_col, g.to_row, 14);
    pause_unless_speed(g, 20);
    draw_red_piece(g, g.to_col, g.to_row);
}

void pause_unless_speed(Game& g, int steps) {
    if (g.speed_mode == 0) {
        busy_delay(g, steps);
    }
}

void busy_delay(Game& g, int steps) {
    terminal::flush(g.term);
    if (steps > 0) {
        g.clock.sleep_ms(steps * PAUSE_STEP_MS);
    }
}

}  // namespace game

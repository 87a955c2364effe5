#include "game/turns.h"

#include <cstdint>
#include <string_view>

#include "game/board_screen.h"
#include "game/commands.h"
#include "game/computer.h"
#include "game/rules.h"
#include "terminal/keys.h"
#include "terminal/screen.h"

namespace game {
namespace {

constexpr int PROMPT_ROW = 17;
constexpr int PROMPT_WIDTH = 13;  // the prompt, a gap and the park position
constexpr int SPEED_MESSAGE_X = 33;
constexpr int SPEED_MESSAGE_Y = 24;
constexpr int SPEED_MESSAGE_COLOUR = 3;
constexpr int GRID_COLOUR = 8;
constexpr int CHOSEN_COLOUR = 15;
constexpr int TARGET_COLOUR = 14;

constexpr std::string_view MOVE_PROMPT = "Move [#,?]";
constexpr std::string_view JUMP_PROMPT = "Jump [#,?]";

struct Direction {
    int col;
    int row;
};

// The board step of a keypad digit; false for any other key.
bool direction_of(int key, Direction& d) {
    switch (key) {
        case '7':
            d = {-1, -1};
            return true;
        case '8':
            d = {0, -1};
            return true;
        case '9':
            d = {1, -1};
            return true;
        case '4':
            d = {-1, 0};
            return true;
        case '6':
            d = {1, 0};
            return true;
        case '1':
            d = {-1, 1};
            return true;
        case '2':
            d = {0, 1};
            return true;
        case '3':
            d = {1, 1};
            return true;
        default:
            return false;
    }
}

bool is_computer(const Game& g, int player) {
    return g.players == 1 && player == PLAYER_RED;
}

int player_colour(int player) {
    return player == PLAYER_BLUE ? 9 : 12;
}
int prompt_x(int player) {
    return player == PLAYER_BLUE ? 2 : 67;
}
int park_x(int player) {
    return player == PLAYER_BLUE ? 13 : 78;
}

std::int16_t wrap(int value, int size) {
    if (value < 0) {
        return static_cast<std::int16_t>(size - 1);
    }
    if (value >= size) {
        return 0;
    }
    return static_cast<std::int16_t>(value);
}

void write_prompt(Game& g, int player, std::string_view prompt) {
    terminal::goto_xy(g.term, prompt_x(player), PROMPT_ROW);
    terminal::put_text(g.term, player_colour(player), prompt);
}

void erase_prompt(Game& g, int player) {
    terminal::put_text_at(g.term, prompt_x(player), PROMPT_ROW, 0, terminal::blanks(PROMPT_WIDTH));
}

void draw_cursor_frame(Game& g, int player) {
    draw_cell_frame(g, g.cursor_col, g.cursor_row, player_colour(player));
}

// Leaves the screen's cursor one column right of the prompt while the phase waits for a key.
void park_cursor(Game& g, int player) {
    terminal::put_text_at(g.term, park_x(player), PROMPT_ROW, 0, " ");
    terminal::goto_xy(g.term, park_x(player), PROMPT_ROW);
}

void flip_speed_mode(Game& g) {
    g.speed_mode = g.speed_mode == 0 ? 1 : 0;
}

std::string_view speed_message(const Game& g) {
    return g.speed_mode == 0 ? "Speed mode ON" : "Speed mode OFF";
}

// The message stays until a key is waiting; that key is left for the next read, as a command.
void wait_and_blank_speed_message(Game& g, std::string_view message) {
    terminal::wait_for_waiting_key(g.term);
    terminal::put_text_at(g.term, SPEED_MESSAGE_X, SPEED_MESSAGE_Y, 0, message);
}

// Every highlighted frame goes back to the grid in the old mode before it is drawn again in the
// new one, so no half of a full frame is left behind.
void toggle_speed_mode_moving(Game& g, int player) {
    const std::string_view message = speed_message(g);
    if (g.speed_mode == 0) {
        draw_cell_frame(g, g.cursor_col, g.cursor_row, GRID_COLOUR);
        terminal::put_text_at(g.term, SPEED_MESSAGE_X, SPEED_MESSAGE_Y, SPEED_MESSAGE_COLOUR,
                              message);
    } else {
        terminal::put_text_at(g.term, SPEED_MESSAGE_X, SPEED_MESSAGE_Y, SPEED_MESSAGE_COLOUR,
                              message);
        draw_cell_frame(g, g.cursor_col, g.cursor_row, GRID_COLOUR);
    }
    flip_speed_mode(g);
    draw_cursor_frame(g, player);
    wait_and_blank_speed_message(g, message);
}

void toggle_speed_mode_jumping(Game& g) {
    const std::string_view message = speed_message(g);
    const bool distinct = g.to_col != g.cursor_col || g.to_row != g.cursor_row;
    terminal::put_text_at(g.term, SPEED_MESSAGE_X, SPEED_MESSAGE_Y, SPEED_MESSAGE_COLOUR, message);
    draw_cell_frame(g, g.cursor_col, g.cursor_row, GRID_COLOUR);
    if (distinct) {
        draw_cell_frame(g, g.to_col, g.to_row, GRID_COLOUR);
    }
    flip_speed_mode(g);
    draw_cell_frame(g, g.cursor_col, g.cursor_row, CHOSEN_COLOUR);
    if (distinct) {
        draw_cell_frame(g, g.to_col, g.to_row, TARGET_COLOUR);
    }
    wait_and_blank_speed_message(g, message);
}

bool can_jump_from(const Game& g, int col, int row, int player) {
    return g.board[col][row] == player && has_adjacent_opponent(g, col, row, player) == 1;
}

bool is_opposing_piece(const Game& g, int col, int row, int player) {
    if (!on_board(col, row)) {
        return false;
    }
    const std::int16_t cell = g.board[col][row];
    return cell != player && cell != CELL_EMPTY;
}

}  // namespace

void move_phase(Game& g, int player) {
    if (is_computer(g, player)) {
        computer_move(g);
        return;
    }
    write_prompt(g, player, MOVE_PROMPT);
    bool chosen = false;
    while (!chosen) {
        bool restore_previous = true;
        draw_cursor_frame(g, player);
        park_cursor(g, player);
        const int previous_col = g.cursor_col;
        const int previous_row = g.cursor_row;
        const int key = terminal::choose_key(g.term, TURN_KEYS);
        Direction d{};
        if (direction_of(key, d)) {
            g.cursor_col = static_cast<std::int16_t>(g.cursor_col + d.col);
            g.cursor_row = static_cast<std::int16_t>(g.cursor_row + d.row);
        } else {
            switch (key) {
                case '5':
                    if (can_jump_from(g, g.cursor_col, g.cursor_row, player)) {
                        chosen = true;
                        draw_cell_frame(g, g.cursor_col, g.cursor_row, CHOSEN_COLOUR);
                        g.from_col = g.cursor_col;
                        g.from_row = g.cursor_row;
                    }
                    break;
                case '?':
                    show_key_help(g, player);
                    break;
                case 'C':
                case 'c':
                    chat_mode(g);
                    break;
                case 'Q':
                case 'q':
                    confirm_quit(g);
                    break;
                case 'R':
                case 'r':
                    redraw_board_screen(g);
                    write_prompt(g, player, MOVE_PROMPT);
                    break;
                case 'S':
                case 's':
                    toggle_speed_mode_moving(g, player);
                    restore_previous = false;
                    break;
                default:
                    break;
            }
        }
        g.cursor_col = wrap(g.cursor_col, BOARD_COLS);
        g.cursor_row = wrap(g.cursor_row, BOARD_ROWS);
        if (!chosen && restore_previous) {
            draw_cell_frame(g, previous_col, previous_row, GRID_COLOUR);
        }
        if (chosen) {
            erase_prompt(g, player);
        }
    }
}

void jump_phase(Game& g, int player) {
    g.move_done = 1;
    if (is_computer(g, player)) {
        return;
    }
    write_prompt(g, player, JUMP_PROMPT);
    // The target now highlighted; column and row -1 while none is shown.
    int shown_col = -1;
    int shown_row = -1;
    bool confirmed = false;
    g.to_col = g.cursor_col;
    g.to_row = g.cursor_row;
    while (!confirmed) {
        const int key = terminal::choose_key(g.term, TURN_KEYS);
        Direction d{};
        if (direction_of(key, d)) {
            g.to_col = static_cast<std::int16_t>(g.cursor_col + d.col);
            g.to_row = static_cast<std::int16_t>(g.cursor_row + d.row);
        } else {
            switch (key) {
                case '5':
                    confirmed = shown_col != -1;
                    break;
                case '?':
                    show_key_help(g, player);
                    break;
                case 'C':
                case 'c':
                    chat_mode(g);
                    break;
                case 'Q':
                case 'q':
                    g.move_done = 0;
                    draw_cell_frame(g, g.to_col, g.to_row, GRID_COLOUR);
                    break;
                case 'R':
                case 'r':
                    redraw_board_screen(g);
                    draw_cell_frame(g, g.cursor_col, g.cursor_row, CHOSEN_COLOUR);
                    write_prompt(g, player, JUMP_PROMPT);
                    break;
                case 'S':
                case 's':
                    toggle_speed_mode_jumping(g);
                    break;
                default:
                    break;
            }
        }
        if (g.move_done == 0) {
            return;
        }
        if (is_opposing_piece(g, g.to_col, g.to_row, player)) {
            if (key != '5') {
                if (shown_col != -1) {
                    draw_cell_frame(g, shown_col, shown_row, GRID_COLOUR);
                }
                draw_cell_frame(g, g.to_col, g.to_row, TARGET_COLOUR);
            }
            shown_col = g.to_col;
            shown_row = g.to_row;
            park_cursor(g, player);
        } else {
            g.to_col = static_cast<std::int16_t>(shown_col);
            g.to_row = static_cast<std::int16_t>(shown_row);
        }
        if (confirmed) {
            g.cursor_col = g.to_col;
            g.cursor_row = g.to_row;
            if (player == PLAYER_BLUE) {
                draw_blue_piece(g, g.to_col, g.to_row);
            } else {
                draw_red_piece(g, g.to_col, g.to_row);
            }
            erase_prompt(g, player);
        }
    }
}

}  // namespace game

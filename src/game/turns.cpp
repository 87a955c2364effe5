#include "game/turns.h"

#include <string_view>

#include "game/board_screen.h"
#include "game/commands.h"
#include "game/side_look.h"
#include "terminal/keys.h"
#include "terminal/message_rows.h"
#include "terminal/palette.h"
#include "terminal/screen.h"

namespace game {
namespace {

namespace colour = terminal::colour;

constexpr int PROMPT_ROW = 17;
constexpr int PROMPT_WIDTH = 13;  // the prompt, a gap and the park position
constexpr int SPEED_MESSAGE_COLOUR = colour::CYAN;

constexpr std::string_view MOVE_PROMPT = "Move [#,?]";
constexpr std::string_view JUMP_PROMPT = "Jump [#,?]";

// The board step of a keypad digit; nothing for any other key.
std::optional<Cell> direction_of(int key) {
    switch (key) {
        case '7':
            return Cell{-1, -1};
        case '8':
            return Cell{0, -1};
        case '9':
            return Cell{1, -1};
        case '4':
            return Cell{-1, 0};
        case '6':
            return Cell{1, 0};
        case '1':
            return Cell{-1, 1};
        case '2':
            return Cell{0, 1};
        case '3':
            return Cell{1, 1};
        default:
            return std::nullopt;
    }
}

Cell step(Cell cell, Cell direction) {
    return {cell.col + direction.col, cell.row + direction.row};
}

// Off one edge of the board is on at the other.
int wrap(int value, int size) {
    if (value < 0) {
        return size - 1;
    }
    return value >= size ? 0 : value;
}

void write_prompt(Game& g, Side side, std::string_view prompt) {
    terminal::goto_xy(g.screen.term, look_of(side).prompt_x, PROMPT_ROW);
    terminal::put_text(g.screen.term, look_of(side).colour, prompt);
}

void erase_prompt(Game& g, Side side) {
    terminal::put_text_at(g.screen.term, look_of(side).prompt_x, PROMPT_ROW, colour::BLACK,
                          terminal::blanks(PROMPT_WIDTH));
}

// Leaves the screen's cursor one column right of the prompt while the phase waits for a key.
void park_cursor(Game& g, Side side) {
    terminal::put_text_at(g.screen.term, look_of(side).park_x, PROMPT_ROW, colour::BLACK, " ");
    terminal::goto_xy(g.screen.term, look_of(side).park_x, PROMPT_ROW);
}

std::string_view speed_message(const Game& g) {
    return g.screen.speed_mode ? "Speed mode OFF" : "Speed mode ON";
}

void show_speed_message(Game& g, std::string_view message) {
    terminal::show_message(g.screen.term, terminal::SPEED_MESSAGE, SPEED_MESSAGE_COLOUR, message);
}

// The message stays until a key is waiting; that key is left for the next read, as a command.
terminal::Waited<> wait_and_blank_speed_message(Game& g, std::string_view message) {
    const terminal::Waited<> waiting = terminal::wait_for_waiting_key(g.screen.term);
    if (waiting) {
        terminal::show_message(g.screen.term, terminal::SPEED_MESSAGE, colour::BLACK, message);
    }
    return waiting;
}

// Every highlighted frame goes back to the grid in the old mode before it is drawn again in the
// new one, so no half of a full frame is left behind.
terminal::Waited<> toggle_speed_mode_moving(Game& g, Side side) {
    const std::string_view message = speed_message(g);
    const Cell cursor = g.match.cursor;
    if (!g.screen.speed_mode) {
        draw_cell_frame(g.screen, cursor, GRID_COLOUR);
        show_speed_message(g, message);
    } else {
        show_speed_message(g, message);
        draw_cell_frame(g.screen, cursor, GRID_COLOUR);
    }
    g.screen.speed_mode = !g.screen.speed_mode;
    draw_cell_frame(g.screen, cursor, look_of(side).colour);
    return wait_and_blank_speed_message(g, message);
}

terminal::Waited<> toggle_speed_mode_jumping(Game& g, Cell chosen, Cell target) {
    const std::string_view message = speed_message(g);
    const bool distinct = target != chosen;
    show_speed_message(g, message);
    draw_cell_frame(g.screen, chosen, GRID_COLOUR);
    if (distinct) {
        draw_cell_frame(g.screen, target, GRID_COLOUR);
    }
    g.screen.speed_mode = !g.screen.speed_mode;
    draw_cell_frame(g.screen, chosen, CHOSEN_COLOUR);
    if (distinct) {
        draw_cell_frame(g.screen, target, TARGET_COLOUR);
    }
    return wait_and_blank_speed_message(g, message);
}

}  // namespace

TurnResult human_turn(Game& g, Side side) {
    for (;;) {
        const MoveResult chosen = move_phase(g, side);
        if (const GameEnd* end = std::get_if<GameEnd>(&chosen)) {
            return *end;
        }
        if (const terminal::Stop* stop = std::get_if<terminal::Stop>(&chosen)) {
            return *stop;
        }
        if (const std::optional<TurnResult> turn = jump_phase(g, side, std::get<Cell>(chosen))) {
            return *turn;
        }
    }
}

MoveResult move_phase(Game& g, Side side) {
    terminal::Terminal& t = g.screen.term;
    Cell& cursor = g.match.cursor;
    write_prompt(g, side, MOVE_PROMPT);
    for (;;) {
        draw_cell_frame(g.screen, cursor, look_of(side).colour);
        park_cursor(g, side);
        const Cell previous = cursor;
        const terminal::Waited<int> key = terminal::choose_key(t, TURN_KEYS);
        if (!key) {
            return key.stop();
        }
        bool restore_previous = true;
        if (const std::optional<Cell> direction = direction_of(*key)) {
            cursor = step(cursor, *direction);
        } else {
            switch (command_of(*key)) {
                case Command::choose:
                    if (can_jump_from(g.match.board, cursor, side)) {
                        draw_cell_frame(g.screen, cursor, CHOSEN_COLOUR);
                        erase_prompt(g, side);
                        return cursor;
                    }
                    break;
                case Command::help:
                    show_key_help(t, side);
                    break;
                case Command::chat:
                    if (const terminal::Waited<> chat = chat_mode(t); !chat) {
                        return chat.stop();
                    }
                    break;
                case Command::quit: {
                    const terminal::Waited<bool> quits = confirm_quit(t);
                    if (!quits) {
                        return quits.stop();
                    }
                    if (*quits) {
                        return GameEnd::quit;
                    }
                    break;
                }
                case Command::redraw:
                    redraw_board_screen(g.screen, g.settings, g.match);
                    write_prompt(g, side, MOVE_PROMPT);
                    break;
                case Command::speed:
                    if (const terminal::Waited<> seen = toggle_speed_mode_moving(g, side); !seen) {
                        return seen.stop();
                    }
                    restore_previous = false;
                    break;
                case Command::none:
                    break;
            }
        }
        cursor = {wrap(cursor.col, BOARD_COLS), wrap(cursor.row, BOARD_ROWS)};
        if (restore_previous) {
            draw_cell_frame(g.screen, previous, GRID_COLOUR);
        }
    }
}

std::optional<TurnResult> jump_phase(Game& g, Side side, Cell from) {
    terminal::Terminal& t = g.screen.term;
    const Cell nowhere{-1, -1};
    write_prompt(g, side, JUMP_PROMPT);
    // The target now highlighted, if any, and the one the last key pointed at.
    std::optional<Cell> shown;
    Cell target = from;
    for (;;) {
        const terminal::Waited<int> key = terminal::choose_key(t, TURN_KEYS);
        if (!key) {
            return key.stop();
        }
        bool confirmed = false;
        const Command command = command_of(*key);
        if (const std::optional<Cell> direction = direction_of(*key)) {
            target = step(from, *direction);
        } else {
            switch (command) {
                case Command::choose:
                    confirmed = shown.has_value();
                    break;
                case Command::help:
                    show_key_help(t, side);
                    break;
                case Command::chat:
                    if (const terminal::Waited<> chat = chat_mode(t); !chat) {
                        return chat.stop();
                    }
                    break;
                case Command::quit:
                    draw_cell_frame(g.screen, target, GRID_COLOUR);
                    return std::nullopt;
                case Command::redraw:
                    redraw_board_screen(g.screen, g.settings, g.match);
                    draw_cell_frame(g.screen, from, CHOSEN_COLOUR);
                    write_prompt(g, side, JUMP_PROMPT);
                    break;
                case Command::speed:
                    if (const terminal::Waited<> seen = toggle_speed_mode_jumping(g, from, target);
                        !seen) {
                        return seen.stop();
                    }
                    break;
                case Command::none:
                    break;
            }
        }
        if (is_opposing_piece(g.match.board, target, side)) {
            if (command != Command::choose) {
                if (shown) {
                    draw_cell_frame(g.screen, *shown, GRID_COLOUR);
                }
                draw_cell_frame(g.screen, target, TARGET_COLOUR);
            }
            shown = target;
            park_cursor(g, side);
        } else {
            target = shown.value_or(nowhere);
        }
        if (confirmed) {
            g.match.cursor = target;
            draw_piece(g.screen, target, side);
            erase_prompt(g, side);
            return Move{from, target};
        }
    }
}

}  // namespace game

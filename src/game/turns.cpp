#include "game/turns.h"

#include <optional>
#include <string>
#include <string_view>

#include "game/board_screen.h"
#include "game/commands.h"
#include "game/opponent.h"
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
constexpr std::string_view THEIR_MOVE = "Their move";

constexpr Cell NOWHERE{-1, -1};

std::string_view prompt_of(Phase phase) {
    return phase == Phase::move ? MOVE_PROMPT : JUMP_PROMPT;
}

// On the other run's turn of a match its prompt's place names whose move it is, since this
// caller has no move to give: "Bob's move", or "Their move" for a name too long for the place.
std::string prompt_text(const Game& g, const TurnState& state) {
    if (g.opponent == nullptr || g.opponent->side() != state.side) {
        return std::string(prompt_of(state.phase));
    }
    std::string text(g.settings.player_name[state.side].text());
    text += "'s move";
    return text.size() <= MOVE_PROMPT.size() ? text : std::string(THEIR_MOVE);
}

void write_prompt(Game& g, const TurnState& state) {
    terminal::goto_xy(g.screen.term, look_of(state.side).prompt_x, PROMPT_ROW);
    terminal::put_text(g.screen.term, look_of(state.side).colour, prompt_text(g, state));
}

void erase_prompt(Game& g, Side side) {
    terminal::put_text_at(g.screen.term, look_of(side).prompt_x, PROMPT_ROW, colour::BLACK,
                          terminal::blanks(PROMPT_WIDTH));
}

// Leaves the screen's cursor one column right of the prompt while the turn waits for a key.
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
terminal::Waited<> toggle_speed_mode_moving(Game& g, const TurnState& state) {
    const std::string_view message = speed_message(g);
    if (!g.screen.speed_mode) {
        draw_cell_frame(g.screen, state.cursor, GRID_COLOUR);
        show_speed_message(g, message);
    } else {
        show_speed_message(g, message);
        draw_cell_frame(g.screen, state.cursor, GRID_COLOUR);
    }
    g.screen.speed_mode = !g.screen.speed_mode;
    draw_cell_frame(g.screen, state.cursor, look_of(state.side).colour);
    return wait_and_blank_speed_message(g, message);
}

terminal::Waited<> toggle_speed_mode_jumping(Game& g, const TurnState& state) {
    const std::string_view message = speed_message(g);
    const Cell chosen = state.cursor;
    const Cell pointed = state.pointed.value_or(NOWHERE);
    const bool distinct = pointed != chosen;
    show_speed_message(g, message);
    draw_cell_frame(g.screen, chosen, GRID_COLOUR);
    if (distinct) {
        draw_cell_frame(g.screen, pointed, GRID_COLOUR);
    }
    g.screen.speed_mode = !g.screen.speed_mode;
    draw_cell_frame(g.screen, chosen, CHOSEN_COLOUR);
    if (distinct) {
        draw_cell_frame(g.screen, pointed, TARGET_COLOUR);
    }
    return wait_and_blank_speed_message(g, message);
}

// The commands of both phases. A wait in one that stops, or a confirmed quit, ends the turn.
std::optional<TurnResult> run_command(Game& g, const TurnState& state, Act act) {
    terminal::Terminal& t = g.screen.term;
    switch (act) {
        case Act::help:
            show_key_help(t, state.side);
            break;
        case Act::chat:
            if (const terminal::Waited<> chat = chat_mode(t, g.chat); !chat) {
                return chat.stop();
            }
            break;
        case Act::quit: {
            const terminal::Waited<bool> quits = confirm_quit(t);
            if (!quits) {
                return quits.stop();
            }
            if (*quits) {
                return GameEnd::quit;
            }
            break;
        }
        case Act::redraw:
            redraw_board_screen(g.screen, g.settings, g.standing);
            show_standing_chat_line(t, g.chat);
            if (state.phase == Phase::jump) {
                draw_cell_frame(g.screen, state.cursor, CHOSEN_COLOUR);
            }
            write_prompt(g, state);
            break;
        case Act::speed: {
            const terminal::Waited<> seen = state.phase == Phase::move
                                                ? toggle_speed_mode_moving(g, state)
                                                : toggle_speed_mode_jumping(g, state);
            if (!seen) {
                return seen.stop();
            }
            break;
        }
        default:
            break;
    }
    return std::nullopt;
}

// Carries out what a key does in the Move phase: the cursor's frame goes back to the grid (the
// next wait draws it where the cursor then stands), except after the speed toggle, which drew it.
void move_phase_step(Game& g, TurnState& state, const TurnAction& action) {
    switch (action.act) {
        case Act::move_cursor:
            draw_cell_frame(g.screen, state.cursor, GRID_COLOUR);
            state.cursor = action.cell;
            g.standing.cursor = action.cell;
            break;
        case Act::choose:
            draw_cell_frame(g.screen, state.cursor, CHOSEN_COLOUR);
            erase_prompt(g, state.side);
            state.phase = Phase::jump;
            state.pointed = state.cursor;
            write_prompt(g, state);
            break;
        case Act::speed:
            break;
        default:
            draw_cell_frame(g.screen, state.cursor, GRID_COLOUR);
            break;
    }
}

// Carries out what a key does in the Jump phase; the confirmed jump, which ends the turn.
std::optional<Move> jump_phase_step(Game& g, TurnState& state, const TurnAction& action) {
    const std::optional<Cell> target = target_of(state);
    switch (action.act) {
        case Act::point_at:
            if (target) {
                draw_cell_frame(g.screen, *target, GRID_COLOUR);
            }
            draw_cell_frame(g.screen, action.cell, TARGET_COLOUR);
            state.pointed = action.cell;
            park_cursor(g, state.side);
            return std::nullopt;
        case Act::confirm:
            // The other run of a match hears of the move before this one draws it, so that both
            // draw it at once.
            if (g.opponent != nullptr && g.opponent->side() != state.side) {
                g.opponent->tell_move(Move{state.cursor, action.cell});
            }
            park_cursor(g, state.side);
            g.standing.cursor = action.cell;
            draw_piece(g.screen, action.cell, state.side);
            erase_prompt(g, state.side);
            return Move{state.cursor, action.cell};
        case Act::back_to_move:
            if (state.pointed) {
                draw_cell_frame(g.screen, *state.pointed, GRID_COLOUR);
            }
            state.phase = Phase::move;
            state.pointed = std::nullopt;
            write_prompt(g, state);
            return std::nullopt;
        case Act::nothing:
            break;
        default:
            // After a command the target, if any, is shown again.
            if (target) {
                draw_cell_frame(g.screen, *target, GRID_COLOUR);
                draw_cell_frame(g.screen, *target, TARGET_COLOUR);
                park_cursor(g, state.side);
            }
            break;
    }
    state.pointed = target;
    return std::nullopt;
}

// A move made elsewhere, drawn as a jump confirmed here is: the turn's highlights go back to the
// grid, then the piece chosen, its target and the mover's piece on it, and the prompt goes.
void show_other_runs_move(Game& g, const TurnState& state, Move move) {
    draw_cell_frame(g.screen, state.cursor, GRID_COLOUR);
    if (const std::optional<Cell> target = target_of(state)) {
        draw_cell_frame(g.screen, *target, GRID_COLOUR);
    }
    draw_cell_frame(g.screen, move.from, CHOSEN_COLOUR);
    draw_cell_frame(g.screen, move.to, TARGET_COLOUR);
    g.standing.cursor = move.to;
    draw_piece(g.screen, move.to, state.side);
    erase_prompt(g, state.side);
}

// The next key, or the next move from elsewhere that is a legal jump for the side to move.
terminal::Waited<TurnInput> next_input(const Game& g, const TurnState& state, TurnInputs& inputs) {
    for (;;) {
        terminal::Waited<TurnInput> input = inputs.next(state);
        if (!input || std::holds_alternative<platform::Key>(*input) ||
            is_legal_jump(g.standing.board, std::get<Move>(*input), state.side)) {
            return input;
        }
    }
}

}  // namespace

terminal::Waited<TurnInput> Keyboard::next(const TurnState& /*state*/) {
    const terminal::Waited<char> key = terminal::choose_key(t_, TURN_KEYS);
    if (!key) {
        return key.stop();
    }
    return TurnInput{platform::character_key(static_cast<unsigned char>(*key))};
}

TurnResult play_turn(Game& g, TurnState& state, TurnInputs& inputs) {
    write_prompt(g, state);
    for (;;) {
        if (state.phase == Phase::move) {
            draw_cell_frame(g.screen, state.cursor, look_of(state.side).colour);
            park_cursor(g, state.side);
        }
        const terminal::Waited<TurnInput> input = next_input(g, state, inputs);
        if (!input) {
            return input.stop();
        }
        if (const Move* move = std::get_if<Move>(&*input)) {
            show_other_runs_move(g, state, *move);
            return *move;
        }
        const TurnAction action =
            interpret_key(state, g.standing.board, std::get<platform::Key>(*input));
        if (const std::optional<TurnResult> end = run_command(g, state, action.act)) {
            return *end;
        }
        if (state.phase == Phase::move) {
            move_phase_step(g, state, action);
        } else if (const std::optional<Move> move = jump_phase_step(g, state, action)) {
            return *move;
        }
    }
}

TurnResult human_turn(Game& g, Side side) {
    TurnState state{side, Phase::move, g.standing.cursor, std::nullopt};
    Keyboard keyboard(g.screen.term);
    return play_turn(g, state, keyboard);
}

TurnResult other_runs_turn(Game& g, Side side) {
    TurnState state{side, Phase::move, g.standing.cursor, std::nullopt, true};
    return play_turn(g, state, g.opponent->inputs());
}

}  // namespace game

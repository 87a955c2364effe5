/*
 * Turns a key into a TurnAction without changing the state or the board; the caller carries the
 * action out. A key is tried first as a direction and then as a command, and the phase decides
 * what either means. A key with no effect gives the default action, Act::nothing.
 */
#include "game/turn_keys.h"

#include "game/commands.h"

namespace game {
namespace {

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

// The result may lie off the board; only the Move phase wraps it.
Cell step(Cell cell, Cell direction) {
    return {cell.col + direction.col, cell.row + direction.row};
}

// Off one edge of the board is on at the other.
int wrap(int value, int size) {
    // Enough for single steps only: with size 8, -1 gives 7 and 8 gives 0, but -2 would give 7
    // too.
    if (value < 0) {
        return size - 1;
    }
    return value >= size ? 0 : value;
}

TurnAction interpret_direction(const TurnState& state, const Board& board, Cell direction) {
    const Cell to = step(state.cursor, direction);
    if (state.phase == Phase::move) {
        // Column and row wrap separately, so "7" in the top left corner leads to the bottom right
        // one.
        return {Act::move_cursor, {wrap(to.col, BOARD_COLS), wrap(to.row, BOARD_ROWS)}};
    }
    // The cell is not wrapped here, so a piece at the opposite edge never counts as a neighbour.
    if (is_opposing_piece(board, to, state.side)) {
        return {Act::point_at, to};
    }
    return {};
}

TurnAction interpret_choice(const TurnState& state, const Board& board) {
    if (state.phase == Phase::move) {
        if (can_jump_from(board, state.cursor, state.side)) {
            return {Act::choose, state.cursor};
        }
        return {};
    }
    // Until an opposing neighbour has been pointed at there is no target, and the choose key does
    // nothing.
    if (const std::optional<Cell> target = target_of(state)) {
        return {Act::confirm, *target};
    }
    return {};
}

}  // namespace

std::optional<Cell> target_of(const TurnState& state) {
    // A jump phase pointing at its own piece has no target yet; an empty `pointed` passes this
    // test but is returned as empty anyway.
    if (state.phase != Phase::jump || state.pointed == state.cursor) {
        return std::nullopt;
    }
    return state.pointed;
}

TurnAction interpret_key(const TurnState& state, const Board& board, int key) {
    if (const std::optional<Cell> direction = direction_of(key)) {
        return interpret_direction(state, board, *direction);
    }
    switch (command_of(key)) {
        case Command::choose:
            return interpret_choice(state, board);
        case Command::help:
            return {Act::help, {}};
        case Command::chat:
            return {Act::chat, {}};
        case Command::quit:
            // In the Jump phase the quit key only gives up the chosen piece; it takes another
            // press, in the Move phase, to ask about quitting.
            return {state.phase == Phase::move ? Act::quit : Act::back_to_move, {}};
        case Command::redraw:
            return {Act::redraw, {}};
        case Command::speed:
            return {Act::speed, {}};
        case Command::none:
            break;
    }
    return {};
}

}  // namespace game

#include "game/turn_keys.h"

#include <cstddef>
#include <iterator>

namespace game {
namespace {

enum class Meaning { direction, choose, help, chat, quit, redraw, speed };

// The table of the turn's keys: what each stands for, the board step of a direction, and whether
// this run's caller may give it while the other run of a match plays the turn.
struct TurnKey {
    char key;
    Meaning meaning;
    bool meanwhile;
    Cell step{};
};

constexpr TurnKey TURN_KEY_TABLE[] = {
    {'5', Meaning::choose, false},
    {'1', Meaning::direction, false, {-1, 1}},
    {'2', Meaning::direction, false, {0, 1}},
    {'3', Meaning::direction, false, {1, 1}},
    {'4', Meaning::direction, false, {-1, 0}},
    {'6', Meaning::direction, false, {1, 0}},
    {'7', Meaning::direction, false, {-1, -1}},
    {'8', Meaning::direction, false, {0, -1}},
    {'9', Meaning::direction, false, {1, -1}},
    {'Q', Meaning::quit, true},
    {'q', Meaning::quit, true},
    {'C', Meaning::chat, true},
    {'c', Meaning::chat, true},
    {'S', Meaning::speed, true},
    {'s', Meaning::speed, true},
    {'R', Meaning::redraw, true},
    {'r', Meaning::redraw, true},
    {'?', Meaning::help, true},
};

// The table and the key list of the waits are one.
constexpr bool table_is_the_key_list() {
    if (std::size(TURN_KEY_TABLE) != TURN_KEYS.size()) {
        return false;
    }
    for (std::size_t i = 0; i < TURN_KEYS.size(); ++i) {
        if (TURN_KEY_TABLE[i].key != TURN_KEYS[i]) {
            return false;
        }
    }
    return true;
}
static_assert(table_is_the_key_list());

// The key's row of the table, when the turn as it stands takes it.
const TurnKey* row_of(const TurnState& state, platform::Key key) {
    for (const TurnKey& row : TURN_KEY_TABLE) {
        if (key.is(row.key)) {
            return !state.played_by_other_run || row.meanwhile ? &row : nullptr;
        }
    }
    return nullptr;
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

bool takes_key(const TurnState& state, platform::Key key) {
    return row_of(state, key) != nullptr;
}

TurnAction interpret_key(const TurnState& state, const Board& board, platform::Key key) {
    const TurnKey* row = row_of(state, key);
    if (row == nullptr) {
        return {};
    }
    switch (row->meaning) {
        case Meaning::direction:
            return interpret_direction(state, board, row->step);
        case Meaning::choose:
            return interpret_choice(state, board);
        case Meaning::help:
            return {Act::help, {}};
        case Meaning::chat:
            return {Act::chat, {}};
        case Meaning::quit:
            return {state.phase == Phase::move ? Act::quit : Act::back_to_move, {}};
        case Meaning::redraw:
            return {Act::redraw, {}};
        case Meaning::speed:
            return {Act::speed, {}};
    }
    return {};
}

}  // namespace game

// What one key does in a turn, from the turn's state and the board alone: the cursor's steps and
// their wrapping, the choice, the Jump phase's targets and confirmation, and the commands.
#include "game/turn_keys.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "board_text.h"

namespace game {

// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of TurnAction. Without it a failed comparison would not show the action by name.
inline void PrintTo(const TurnAction& a, std::ostream* os) {
    // Indexed by the enumerator's integer value, so the names must stand in the order in which Act
    // declares them, starting at zero. A new enumerator needs its name at the same position, or
    // later actions print under wrong names and the last one reads past the array.
    static const char* const NAMES[] = {"move_cursor",  "choose", "point_at", "confirm",
                                        "back_to_move", "help",   "chat",     "quit",
                                        "redraw",       "speed",  "nothing"};
    *os << NAMES[static_cast<int>(a.act)] << " ";
    PrintTo(a.cell, os);
}

}  // namespace game

namespace {

using game::Act;
using game::Cell;
using game::Phase;
using game::Side;
using game::TurnAction;
using game::TurnState;
using testing_support::board_of;

// Shared by all the key cases, whose expectations rest on its layout: Blue stands at (0,0), (1,1)
// and (0,2), and at (6,1) with no opponent near; Red stands at (1,0), (2,0), (0,1) and (1,2);
// (2,1) and (3,3) are empty. Moving one of these pieces changes what the cases should expect.
const game::Board BOARD = board_of(testing_support::TURN_BOARD);

// Nothing is pointed at in the Move phase, hence the empty last value. The flag
// played_by_other_run is not set here, so the state is this run's own turn until a test sets it.
TurnState moving(Cell cursor, Side side = Side::blue) {
    return {side, Phase::move, cursor, std::nullopt};
}
// The Jump phase from the chosen piece, pointing at `pointed`: the piece itself when it begins.
TurnState jumping(Cell chosen, std::optional<Cell> pointed, Side side = Side::blue) {
    return {side, Phase::jump, chosen, pointed};
}

// The label only describes the case in failure messages and may repeat, as GoogleTest numbers the
// cases. The key is a plain character, so cursor and function keys are tried in a separate test
// below.
struct KeyCase {
    const char* what;
    TurnState state;
    char key;
    TurnAction action;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.what << ", key '" << c.key << "'";
}

class InterpretKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(InterpretKey, GivesTheActionOfTheKeyInTheTurnAsItStands) {
    const KeyCase& c = GetParam();
    // The same board serves both phases; the state alone decides what a key means. For example,
    // '7' at (0,0) wraps to (7,5) in the Move phase but does nothing in the Jump phase.
    EXPECT_EQ(game::interpret_key(c.state, BOARD, platform::character_key(c.key)), c.action);
}

const TurnAction NOTHING{Act::nothing, {}};

// Digits step as they lie on the keypad, and each coordinate wraps by itself on the 8 by 6 board:
// '9' from (3,0) gives column 4 and row -1, which becomes 5. The '5' chooses only a piece of the
// side to move that touches an opponent, so Blue's lone piece at (6,1) is refused.
INSTANTIATE_TEST_SUITE_P(
    MovePhase, InterpretKey,
    ::testing::Values(
        KeyCase{"a step", moving({3, 3}), '8', {Act::move_cursor, {3, 2}}},
        KeyCase{"a diagonal step", moving({3, 3}), '1', {Act::move_cursor, {2, 4}}},
        KeyCase{"round both edges", moving({0, 0}), '7', {Act::move_cursor, {7, 5}}},
        KeyCase{"round both far edges", moving({7, 5}), '3', {Act::move_cursor, {0, 0}}},
        KeyCase{"round the right edge", moving({7, 2}), '6', {Act::move_cursor, {0, 2}}},
        KeyCase{"round the bottom", moving({4, 5}), '2', {Act::move_cursor, {4, 0}}},
        KeyCase{"round the top only", moving({3, 0}), '9', {Act::move_cursor, {4, 5}}},
        KeyCase{"Red's cursor", moving({0, 3}, Side::red), '4', {Act::move_cursor, {7, 3}}},
        KeyCase{"an own piece touching opponents", moving({1, 1}), '5', {Act::choose, {1, 1}}},
        KeyCase{"an own corner piece", moving({0, 0}), '5', {Act::choose, {0, 0}}},
        KeyCase{"Red's piece for Red", moving({1, 0}, Side::red), '5', {Act::choose, {1, 0}}},
        KeyCase{"an opposing piece", moving({1, 0}), '5', NOTHING},
        KeyCase{"an empty cell", moving({3, 3}), '5', NOTHING},
        KeyCase{"an own piece touching no opponent", moving({6, 1}), '5', NOTHING},
        KeyCase{"Blue's piece for Red", moving({1, 1}, Side::red), '5', NOTHING},
        KeyCase{"help", moving({3, 3}), '?', {Act::help, {}}},
        KeyCase{"chat", moving({3, 3}), 'c', {Act::chat, {}}},
        KeyCase{"chat", moving({3, 3}), 'C', {Act::chat, {}}},
        KeyCase{"quit", moving({3, 3}), 'q', {Act::quit, {}}},
        KeyCase{"quit", moving({3, 3}), 'Q', {Act::quit, {}}},
        KeyCase{"redraw", moving({3, 3}), 'r', {Act::redraw, {}}},
        KeyCase{"redraw", moving({3, 3}), 'R', {Act::redraw, {}}},
        KeyCase{"speed", moving({3, 3}), 's', {Act::speed, {}}},
        KeyCase{"speed", moving({3, 3}), 'S', {Act::speed, {}}},
        KeyCase{"no key of the turn", moving({3, 3}), 'x', NOTHING},
        KeyCase{"no key of the turn", moving({3, 3}), '0', NOTHING}));

// Directions count from the chosen piece, not from the target shown: with (1,1) chosen and (1,0)
// pointed at, '2' gives (1,2) and not (1,1). Targets do not wrap round the edges. The '5' confirms
// the cell pointed at, and 'q' gives up the piece where in the Move phase it asks to quit.
INSTANTIATE_TEST_SUITE_P(
    JumpPhase, InterpretKey,
    ::testing::Values(
        KeyCase{"an opposing neighbour", jumping({1, 1}, Cell{1, 1}), '8', {Act::point_at, {1, 0}}},
        KeyCase{"a diagonal one", jumping({1, 1}, Cell{1, 1}), '9', {Act::point_at, {2, 0}}},
        KeyCase{"one in the row", jumping({1, 1}, Cell{1, 1}), '4', {Act::point_at, {0, 1}}},
        KeyCase{"below", jumping({1, 1}, Cell{1, 1}), '2', {Act::point_at, {1, 2}}},
        KeyCase{"another target", jumping({1, 1}, Cell{1, 0}), '2', {Act::point_at, {1, 2}}},
        KeyCase{"the same target again", jumping({1, 1}, Cell{1, 0}), '8', {Act::point_at, {1, 0}}},
        KeyCase{"an own piece", jumping({1, 1}, Cell{1, 1}), '7', NOTHING},
        KeyCase{"an own piece, a target shown", jumping({1, 1}, Cell{1, 0}), '1', NOTHING},
        KeyCase{"an empty cell", jumping({1, 1}, Cell{1, 1}), '6', NOTHING},
        KeyCase{"no wrapping off the board", jumping({0, 0}, Cell{0, 0}), '7', NOTHING},
        KeyCase{"no wrapping to the left", jumping({0, 0}, Cell{0, 0}), '4', NOTHING},
        KeyCase{"from the corner", jumping({0, 0}, Cell{0, 0}), '6', {Act::point_at, {1, 0}}},
        KeyCase{
            "Red at Blue", jumping({1, 0}, Cell{1, 0}, Side::red), '4', {Act::point_at, {0, 0}}},
        KeyCase{"Red off the top", jumping({1, 0}, Cell{1, 0}, Side::red), '8', NOTHING},
        KeyCase{"Red at its own piece", jumping({1, 0}, Cell{1, 0}, Side::red), '6', NOTHING},
        KeyCase{"confirms the target", jumping({1, 1}, Cell{2, 0}), '5', {Act::confirm, {2, 0}}},
        KeyCase{"no target before a key", jumping({1, 1}, Cell{1, 1}), '5', NOTHING},
        KeyCase{"no target after a key", jumping({1, 1}, std::nullopt), '5', NOTHING},
        KeyCase{
            "back to the Move phase", jumping({1, 1}, Cell{1, 0}), 'q', {Act::back_to_move, {}}},
        KeyCase{
            "back to the Move phase", jumping({1, 1}, Cell{1, 1}), 'Q', {Act::back_to_move, {}}},
        KeyCase{"help", jumping({1, 1}, Cell{1, 0}), '?', {Act::help, {}}},
        KeyCase{"chat", jumping({1, 1}, Cell{1, 0}), 'c', {Act::chat, {}}},
        KeyCase{"redraw", jumping({1, 1}, Cell{1, 0}), 'R', {Act::redraw, {}}},
        KeyCase{"speed", jumping({1, 1}, Cell{1, 0}), 's', {Act::speed, {}}},
        KeyCase{"no key of the turn", jumping({1, 1}, Cell{1, 0}), 'x', NOTHING}));

TEST(TurnKeys, TheTableIsTheKeyListOfTheWaits) {
    // Compares the whole string, so the order of the keys is fixed as well as their set. The next
    // test loops over this same table and would not notice a key missing from it.
    EXPECT_EQ(game::TURN_KEYS, "512346789QqCcSsRr?");
}

// The table decides which keys a turn takes: every key of the list at this run's own turn; while
// the other run of a match plays it, only the commands, and never Enter or a cursor key (which the
// own turn's key wait turns into "5" and digits before the table sees them).
TEST(TurnKeys, WhichKeysATurnTakes) {
    using platform::Key;
    TurnState own = moving({3, 3});
    TurnState other = moving({3, 3}, Side::red);
    // This flag, not the side, is what shuts out the digits: Red's cases above move and choose
    // with the flag unset.
    other.played_by_other_run = true;
    for (const char c : game::TURN_KEYS) {
        // Nine of the eighteen keys are commands; the other nine are the digits, which must be
        // refused while the other run plays.
        const bool command = std::string_view("QqCcSsRr?").find(c) != std::string_view::npos;
        EXPECT_TRUE(game::takes_key(own, platform::character_key(c))) << c;
        EXPECT_EQ(game::takes_key(other, platform::character_key(c)), command) << c;
    }
    // Keys outside the list are refused whoever plays. The '0' shows that not every digit belongs
    // to a turn, and Enter is tried both as character 13 and as its own key.
    const Key others[] = {
        platform::character_key('x'), platform::character_key('0'),
        platform::character_key(13),  platform::KEY_ENTER,
        platform::KEY_ESCAPE,         platform::cursor_key(platform::CursorKey::up),
        platform::function_key(1)};
    for (const Key key : others) {
        EXPECT_FALSE(game::takes_key(own, key)) << key;
        EXPECT_FALSE(game::takes_key(other, key)) << key;
    }
}

// Here interpret_key itself is held to the rule, apart from takes_key: '8' at (3,3) would be a
// step to (3,2) in an own turn, yet gives nothing here.
TEST(TurnKeys, WhileTheOtherRunMovesOnlyItsCommandsAct) {
    TurnState other = moving({3, 3}, Side::red);
    other.played_by_other_run = true;
    const std::pair<char, TurnAction> cases[] = {
        {'8', NOTHING},         {'5', NOTHING},           {'q', {Act::quit, {}}},
        {'C', {Act::chat, {}}}, {'r', {Act::redraw, {}}}, {'S', {Act::speed, {}}},
        {'?', {Act::help, {}}},
    };
    for (const auto& [key, action] : cases) {
        EXPECT_EQ(game::interpret_key(other, BOARD, platform::character_key(key)), action) << key;
    }
}

// The function gets the state without the board, so it cannot look up whether an opposing piece
// stands on the cell. It relies on the state pointing only at a valid target, at the chosen piece
// or at nothing; the last two both mean that there is no target, just as '5' confirms nothing in
// those states.
TEST(TargetOf, OnlyAnOpposingNeighbourPointedAtInTheJumpPhase) {
    struct Case {
        const char* what;
        TurnState state;
        std::optional<Cell> target;
    };
    const Case cases[] = {
        {"the Move phase", moving({1, 1}), std::nullopt},
        {"the chosen piece itself", jumping({1, 1}, Cell{1, 1}), std::nullopt},
        {"nothing", jumping({1, 1}, std::nullopt), std::nullopt},
        {"a target", jumping({1, 1}, Cell{1, 0}), Cell{1, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(game::target_of(c.state), c.target) << c.what;
    }
}

}  // namespace

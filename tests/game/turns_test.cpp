// A turn on a scripted keyboard: the Move phase's cursor and choice, the Jump phase's target and
// confirmation, the commands of both phases, speed mode and the lost line; and moves made
// elsewhere, fed to the same turn.
#include "game/turns.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "game/board_screen.h"
#include "game_rig.h"

namespace {

using game::Cell;
using game::cell_x;
using game::cell_y;
using game::GameEnd;
using game::Move;
using game::Side;
using testing_support::end_of;
using testing_support::GameRig;
using testing_support::still_waiting;
using testing_support::VirtualScreen;

constexpr unsigned char FRAME_TOP_LEFT = 0xDA;
constexpr unsigned char FRAME_LINE = 0xC4;
constexpr unsigned char SPEED_MARKER = 0xDC;
constexpr unsigned char BLUE_GLYPH = 0xFE;
constexpr unsigned char RED_GLYPH = 0xF9;
constexpr int NONE = -1;  // no target shown

// The screen places of a cell's box, optionally without the middle of its bottom line, where
// speed mode puts its marker.
std::vector<std::pair<int, int>> box_places(Cell cell, bool with_marker_place) {
    const int x = cell_x(cell.col);
    const int y = cell_y(cell.row);
    std::vector<std::pair<int, int>> places;
    for (int dx = -2; dx <= 2; ++dx) {
        places.emplace_back(x + dx, y - 1);
        if (dx != 0 || with_marker_place) {
            places.emplace_back(x + dx, y + 1);
        }
    }
    places.emplace_back(x - 2, y);
    places.emplace_back(x + 2, y);
    return places;
}

// The colour of a whole box when every place of it has the same colour, else -1.
int uniform_colour(const VirtualScreen& s, const std::vector<std::pair<int, int>>& places) {
    const int colour = s.colour(places.front().first, places.front().second);
    for (const auto& [x, y] : places) {
        if (s.colour(x, y) != colour) {
            return -1;
        }
    }
    return colour;
}

// A two-player game on the turn's board (TURN_BOARD). The cursor starts top left, as after the
// deal.
struct TurnRig : GameRig {
    TurnRig() {
        settings.players = 2;
        set_board(testing_support::TURN_BOARD);
        game::redraw_board_screen(board_screen, settings, g.standing);
        forget_output();
    }

    // The colour of a full frame, or -1 when the box is not one frame in one colour.
    int frame_colour(Cell cell) {
        const VirtualScreen& s = screen();
        if (s.glyph(cell_x(cell.col) - 2, cell_y(cell.row) - 1) != FRAME_TOP_LEFT) {
            return -1;
        }
        return uniform_colour(s, box_places(cell, true));
    }
    // The colour of a box apart from the marker place, or -1 when it is mixed.
    int outline_colour(Cell cell) { return uniform_colour(screen(), box_places(cell, false)); }
    unsigned char marker_glyph(Cell cell) {
        return screen().glyph(cell_x(cell.col), cell_y(cell.row) + 1);
    }
    int marker_colour(Cell cell) { return screen().colour(cell_x(cell.col), cell_y(cell.row) + 1); }

    // A turn on the keyboard from the cursor where it stands; `state` keeps where it stopped.
    game::TurnResult turn(Side side) {
        state = game::TurnState{side, game::Phase::move, g.standing.cursor, std::nullopt};
        game::Keyboard keyboard(term);
        return game::play_turn(g, state, keyboard);
    }
    game::TurnState state;

    // The cursor on the piece at `cell` and "5", which chooses it when the turn is played.
    void choose(Cell cell) {
        g.standing.cursor = cell;
        console.type("5");
    }

    bool all_black_blanks(int x, int y, int length) {
        const VirtualScreen& s = screen();
        for (int k = 0; k < length; ++k) {
            if (s.glyph(x + k, y) != ' ' || s.colour(x + k, y) != 0) {
                return false;
            }
        }
        return true;
    }
};

// A confirmed jump, when the result is one.
std::optional<Move> move_of(const game::TurnResult& result) {
    if (const Move* move = std::get_if<Move>(&result)) {
        return *move;
    }
    return std::nullopt;
}

// Keys as a test name shows them.
std::string key_names(const std::string& keys) {
    std::string names;
    for (const char k : keys) {
        names += k == '\r' ? std::string("<Enter>") : std::string(1, k);
    }
    return names;
}

// --- Move phase -----------------------------------------------------------------------------

struct CursorCase {
    Cell start;
    std::string keys;
    int scan_code;  // an extended key typed after the keys, 0 for none
    Cell end;
};

void PrintTo(const CursorCase& c, std::ostream* os) {
    *os << "from " << c.start.col << "," << c.start.row << " keys \"" << key_names(c.keys)
        << "\" scan " << c.scan_code;
}

class CursorMoves : public ::testing::TestWithParam<CursorCase> {};

TEST_P(CursorMoves, KeysMoveTheCursorAndWrapEachCoordinate) {
    const CursorCase& c = GetParam();
    TurnRig rig;
    rig.g.standing.cursor = c.start;
    rig.console.type(c.keys);
    if (c.scan_code != 0) {
        rig.console.type_key(c.scan_code);
    }
    EXPECT_TRUE(still_waiting(rig, rig.turn(Side::blue)));
    EXPECT_EQ(rig.g.standing.cursor, c.end);
    EXPECT_EQ(rig.frame_colour(c.end), 9);
    if (c.start != c.end) {
        EXPECT_EQ(rig.frame_colour(c.start), 8);
    }
}

INSTANTIATE_TEST_SUITE_P(
    MovePhase, CursorMoves,
    ::testing::Values(CursorCase{{0, 0}, "7", 0, {7, 5}}, CursorCase{{3, 0}, "8", 0, {3, 5}},
                      CursorCase{{7, 2}, "6", 0, {0, 2}}, CursorCase{{0, 3}, "4", 0, {7, 3}},
                      CursorCase{{7, 0}, "9", 0, {0, 5}}, CursorCase{{0, 5}, "1", 0, {7, 0}},
                      CursorCase{{4, 5}, "2", 0, {4, 0}}, CursorCase{{7, 5}, "3", 0, {0, 0}},
                      CursorCase{{3, 3}, "9", 0, {4, 2}}, CursorCase{{3, 3}, "1", 0, {2, 4}},
                      CursorCase{{2, 2}, "666", 0, {5, 2}}, CursorCase{{2, 2}, "", 71, {1, 1}},
                      CursorCase{{2, 2}, "", 81, {3, 3}}, CursorCase{{5, 4}, "xX0", 0, {5, 4}}));

TEST(MovePhase, PromptAndParkPositionBelongToTheMover) {
    struct Case {
        Side player;
        int prompt_x;
        int colour;
        int park_x;
    };
    for (const Case& c : {Case{Side::blue, 2, 9, 13}, Case{Side::red, 67, 12, 78}}) {
        SCOPED_TRACE(testing::PrintToString(c.player));
        TurnRig rig;
        rig.g.standing.cursor = {4, 3};
        EXPECT_TRUE(still_waiting(rig, rig.turn(c.player)));
        const VirtualScreen& s = rig.screen();
        EXPECT_EQ(s.text(c.prompt_x, 17, 10), "Move [#,?]");
        for (int k = 0; k < 10; ++k) {
            EXPECT_EQ(s.colour(c.prompt_x + k, 17), c.colour);
        }
        EXPECT_EQ(s.cursor_column(), c.park_x);
        EXPECT_EQ(s.cursor_row(), 17);
        EXPECT_EQ(rig.frame_colour({4, 3}), c.colour);
        // The other panel's prompt place is never written.
        const int other_x = c.player == Side::blue ? 67 : 2;
        EXPECT_TRUE(s.writes_at(other_x, 17).empty());
    }
}

TEST(MovePhase, FiveChoosesOnlyAnOwnPieceThatTouchesAnOpponent) {
    struct Case {
        const char* what;
        Cell cell;
    };
    for (const Case& c : {Case{"empty cell", {3, 3}}, Case{"opposing piece", {1, 0}},
                          Case{"own piece touching no opponent", {6, 1}},
                          Case{"own corner piece touching no opponent", {7, 5}}}) {
        SCOPED_TRACE(c.what);
        TurnRig rig;
        rig.g.standing.cursor = c.cell;
        rig.console.type("5\r");
        EXPECT_TRUE(still_waiting(rig, rig.turn(Side::blue))) << "nothing was chosen";
        EXPECT_EQ(rig.g.standing.cursor, c.cell);
        EXPECT_EQ(rig.frame_colour(c.cell), 9);
        EXPECT_EQ(rig.screen().text(2, 17, 10), "Move [#,?]");
    }
}

// The glyphs written at one place since the log began.
std::string glyphs_written(const VirtualScreen& s, int x, int y) {
    std::string glyphs;
    for (const auto& w : s.writes_at(x, y)) {
        glyphs += static_cast<char>(w.glyph);
    }
    return glyphs;
}

// The piece is chosen, the Move prompt erased and the Jump prompt written in its place; the Jump
// phase then waits without parking the cursor.
TEST(MovePhase, FiveOrEnterChoosesThePieceAndErasesThePrompt) {
    struct Case {
        const char* key;
        Side side;
        Cell cell;
        int prompt_x;
    };
    for (const Case& c : {Case{"5", Side::blue, {1, 1}, 2}, Case{"\r", Side::blue, {1, 1}, 2},
                          Case{"5", Side::red, {1, 0}, 67}}) {
        SCOPED_TRACE(testing::Message()
                     << key_names(c.key) << " for " << testing::PrintToString(c.side));
        TurnRig rig;
        rig.g.standing.cursor = c.cell;
        rig.new_log();
        rig.console.type(c.key);
        EXPECT_TRUE(still_waiting(rig, rig.turn(c.side))) << "waiting in the Jump phase";
        EXPECT_EQ(rig.state.phase, game::Phase::jump);
        EXPECT_EQ(rig.state.cursor, c.cell);
        EXPECT_EQ(rig.g.standing.cursor, c.cell);
        EXPECT_EQ(rig.frame_colour(c.cell), 15);
        const VirtualScreen& s = rig.screen();
        EXPECT_EQ(glyphs_written(s, c.prompt_x, 17), "M J");
        EXPECT_EQ(s.text(c.prompt_x, 17, 10), "Jump [#,?]");
        EXPECT_TRUE(rig.all_black_blanks(c.prompt_x + 10, 17, 3));
        EXPECT_EQ(s.cursor_column(), c.prompt_x + 10);
        EXPECT_TRUE(rig.console.empty());
    }
}

TEST(MovePhase, RedrawRepaintsTheScreenAndPutsBackPromptAndCursor) {
    TurnRig rig;
    rig.g.standing.cursor = {5, 4};
    const int clears = rig.screen().clears;
    rig.console.type("r");
    EXPECT_TRUE(still_waiting(rig, rig.turn(Side::blue)));
    const VirtualScreen& s = rig.screen();
    EXPECT_EQ(s.clears, clears + 1);
    EXPECT_EQ(s.text(2, 17, 10), "Move [#,?]");
    EXPECT_EQ(s.colour(2, 17), 9);
    EXPECT_EQ(rig.frame_colour({5, 4}), 9);
    EXPECT_EQ(s.glyph(cell_x(1), cell_y(1)), BLUE_GLYPH);
    EXPECT_EQ(rig.board_on_screen(), rig.board_rows());
    EXPECT_EQ(s.cursor_column(), 13);
    EXPECT_EQ(s.cursor_row(), 17);
}

TEST(MovePhase, KeyHelpAndChatLeaveTheCursorWhereItWas) {
    for (const char* keys : {"?", "??", "c*\r", "C*\r"}) {
        SCOPED_TRACE(keys);
        TurnRig rig;
        rig.g.standing.cursor = {2, 3};
        rig.console.type(keys);
        EXPECT_TRUE(still_waiting(rig, rig.turn(Side::blue)));
        EXPECT_EQ(rig.g.standing.cursor, (Cell{2, 3}));
        EXPECT_EQ(rig.frame_colour({2, 3}), 9);
        EXPECT_EQ(rig.screen().text(2, 17, 10), "Move [#,?]");
    }
}

TEST(MovePhase, HelpKeyShowsTheKeyHelp) {
    TurnRig rig;
    rig.console.type("?");
    EXPECT_TRUE(still_waiting(rig, rig.turn(Side::blue)));
    EXPECT_EQ(rig.screen().text(2, 19, 5), "7 8 9");
    EXPECT_EQ(rig.screen().text(9, 19, 4), "Quit");
}

TEST(MovePhase, LineGoneDuringChatStopsTheGame) {
    TurnRig rig;
    rig.console.type("cHello");
    EXPECT_TRUE(still_waiting(rig, rig.turn(Side::blue)));
    EXPECT_EQ(rig.screen().text(3, 24, 5), "Hello");
}

// --- Speed mode in the Move phase -----------------------------------------------------------

TEST(MovePhaseSpeed, MessageStaysUntilAKeyIsWaiting) {
    TurnRig rig;
    rig.g.standing.cursor = {3, 2};
    rig.console.type("s");
    // The line went while the message was shown.
    EXPECT_TRUE(still_waiting(rig, rig.turn(Side::blue)));
    const VirtualScreen& s = rig.screen();
    EXPECT_EQ(s.text(33, 24, 13), "Speed mode ON");
    for (int k = 0; k < 13; ++k) {
        EXPECT_EQ(s.colour(33 + k, 24), 3);
    }
    EXPECT_TRUE(rig.board_screen.speed_mode);
    EXPECT_GE(rig.console.polls, 1);
    EXPECT_EQ(rig.console.reads, 1);
    // The full frame is back to the grid; only the marker shows the cursor.
    EXPECT_EQ(rig.outline_colour({3, 2}), 8);
    EXPECT_EQ(rig.marker_glyph({3, 2}), SPEED_MARKER);
    EXPECT_EQ(rig.marker_colour({3, 2}), 9);
}

TEST(MovePhaseSpeed, TheWaitingKeyActsAsACommandAndBlanksTheMessage) {
    TurnRig rig;
    rig.g.standing.cursor = {3, 2};
    rig.console.type("s6");
    EXPECT_TRUE(still_waiting(rig, rig.turn(Side::blue)));
    EXPECT_TRUE(rig.board_screen.speed_mode);
    EXPECT_EQ(rig.g.standing.cursor, (Cell{4, 2}));
    // Blanked by writing the message again in black.
    EXPECT_EQ(rig.screen().text(33, 24, 13), "Speed mode ON");
    for (int k = 0; k < 13; ++k) {
        EXPECT_EQ(rig.screen().colour(33 + k, 24), 0);
    }
    // The old cell's marker is back to the grid line, the new one carries the cursor.
    EXPECT_EQ(rig.marker_glyph({3, 2}), FRAME_LINE);
    EXPECT_EQ(rig.marker_colour({3, 2}), 8);
    EXPECT_EQ(rig.marker_glyph({4, 2}), SPEED_MARKER);
    EXPECT_EQ(rig.marker_colour({4, 2}), 9);
    EXPECT_EQ(rig.outline_colour({3, 2}), 8);
    EXPECT_EQ(rig.outline_colour({4, 2}), 8);
}

TEST(MovePhaseSpeed, CursorIsNotTakenBackAfterTheToggle) {
    TurnRig rig;
    rig.g.standing.cursor = {3, 2};
    rig.new_log();
    rig.console.type("s6");
    EXPECT_TRUE(still_waiting(rig, rig.turn(Side::blue)));
    // The middle of the bottom line: the cursor's full frame, the frame back to the grid, the
    // marker drawn by the toggle and again by the next pass, and the marker back to the grid
    // when the cursor moves on. The toggle's own marker is not taken back in between.
    std::vector<std::pair<unsigned char, int>> seen;
    for (const auto& w : rig.screen().writes_at(cell_x(3), cell_y(2) + 1)) {
        seen.emplace_back(w.glyph, w.colour);
    }
    const std::vector<std::pair<unsigned char, int>> expected = {
        {FRAME_LINE, 9}, {FRAME_LINE, 8}, {SPEED_MARKER, 9}, {SPEED_MARKER, 9}, {FRAME_LINE, 8}};
    EXPECT_EQ(seen, expected);
}

TEST(MovePhaseSpeed, SecondToggleShowsOffAndReturnsToFullFrames) {
    TurnRig rig;
    rig.g.standing.cursor = {3, 2};
    rig.console.type("ss");
    EXPECT_TRUE(still_waiting(rig, rig.turn(Side::blue)));
    const VirtualScreen& s = rig.screen();
    EXPECT_FALSE(rig.board_screen.speed_mode);
    EXPECT_EQ(s.text(33, 24, 14), "Speed mode OFF");
    for (int k = 0; k < 14; ++k) {
        EXPECT_EQ(s.colour(33 + k, 24), 3);  // shown, waiting for the next key
    }
    EXPECT_EQ(rig.frame_colour({3, 2}), 9);
    EXPECT_EQ(rig.marker_glyph({3, 2}), FRAME_LINE);
}

TEST(MovePhaseSpeed, OffMessageIsBlankedByTheNextKey) {
    TurnRig rig;
    rig.board_screen.speed_mode = true;
    rig.console.type("s2");
    EXPECT_TRUE(still_waiting(rig, rig.turn(Side::blue)));
    EXPECT_FALSE(rig.board_screen.speed_mode);
    for (int k = 0; k < 14; ++k) {
        EXPECT_EQ(rig.screen().colour(33 + k, 24), 0);
    }
    EXPECT_EQ(rig.g.standing.cursor, (Cell{0, 1}));
    EXPECT_EQ(rig.frame_colour({0, 1}), 9);
    EXPECT_EQ(rig.frame_colour({0, 0}), 8);
}

TEST(MovePhaseSpeed, CarrierLossDuringTheWaitStopsTheGame) {
    TurnRig rig;
    rig.go_remote(3);
    rig.console.type("s");
    rig.console.type("6", 1000);  // arrives long after the caller has gone
    rig.carrier.drop_after = 20;
    EXPECT_EQ(end_of(rig.turn(Side::blue)), terminal::Stop::line_gone);
    EXPECT_FALSE(rig.console.empty());  // the line was still there: the carrier ended it
    EXPECT_EQ(rig.console.reads, 1);
    EXPECT_GT(rig.carrier.reads, 20);
    EXPECT_EQ(rig.g.standing.cursor, (Cell{0, 0}));
    // The message is still shown: nothing was written after the wait.
    EXPECT_TRUE(rig.quiet_since_line_went()) << "nothing written after the line went";
    EXPECT_EQ(rig.screen().text(33, 24, 13), "Speed mode ON");
    EXPECT_EQ(rig.screen().colour(33, 24), 3);
}

TEST(MovePhaseSpeed, WaitWithCarrierPresentEndsWithTheKey) {
    TurnRig rig;
    rig.go_remote(2);
    rig.console.type("s");
    rig.console.type("6", 50);
    EXPECT_TRUE(still_waiting(rig, rig.turn(Side::blue)));
    EXPECT_TRUE(rig.console.empty());
    EXPECT_EQ(rig.g.standing.cursor, (Cell{1, 0}));
    EXPECT_EQ(rig.screen().colour(33, 24), 0);
}

TEST(MovePhase, CarrierLossAtTheKeyReadStopsTheGame) {
    TurnRig rig;
    rig.go_remote(1);
    rig.console.type("66");
    rig.console.type("5", 1000);
    rig.carrier.drop_after = 4;  // the two reads of each of the first two keys
    EXPECT_EQ(end_of(rig.turn(Side::blue)), terminal::Stop::line_gone);
    EXPECT_EQ(rig.g.standing.cursor, (Cell{2, 0}));
    EXPECT_TRUE(rig.quiet_since_line_went()) << "nothing written after the line went";
    EXPECT_EQ(rig.frame_colour({2, 0}), 9);
}

// --- Jump phase -----------------------------------------------------------------------------

struct TargetCase {
    Cell chosen;
    std::string keys;
    Cell shown;  // {NONE, NONE} when no target is shown
};

void PrintTo(const TargetCase& c, std::ostream* os) {
    *os << "from " << c.chosen.col << "," << c.chosen.row << " keys \"" << key_names(c.keys)
        << "\"";
}

class JumpTargets : public ::testing::TestWithParam<TargetCase> {};

TEST_P(JumpTargets, OnlyAnOpposingNeighbourBecomesTheTarget) {
    const TargetCase& c = GetParam();
    TurnRig rig;
    rig.choose(c.chosen);
    rig.console.type(c.keys);
    EXPECT_TRUE(still_waiting(rig, rig.turn(Side::blue)));
    EXPECT_EQ(rig.g.standing.cursor, c.chosen);
    for (const Cell cell : game::block_of(c.chosen)) {
        SCOPED_TRACE(testing::Message() << "cell " << testing_support::cell_name(cell));
        EXPECT_EQ(rig.frame_colour(cell), cell == c.chosen ? 15 : cell == c.shown ? 14 : 8);
    }
    EXPECT_EQ(rig.screen().text(2, 17, 10), "Jump [#,?]");
    if (c.shown.col != NONE) {
        EXPECT_EQ(rig.screen().cursor_column(), 13);
        EXPECT_EQ(rig.screen().cursor_row(), 17);
    }
}

TEST_P(JumpTargets, FiveThenJumpsOntoTheShownTarget) {
    const TargetCase& c = GetParam();
    TurnRig rig;
    rig.choose(c.chosen);
    rig.console.type(c.keys + "5");
    const game::TurnResult result = rig.turn(Side::blue);
    if (c.shown.col == NONE) {
        EXPECT_TRUE(still_waiting(rig, result)) << "no target to confirm";
    } else {
        EXPECT_EQ(move_of(result), (Move{c.chosen, c.shown}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    JumpPhase, JumpTargets,
    ::testing::Values(
        // opposing neighbours, including one in the same row and one in the same column
        TargetCase{{1, 1}, "8", {1, 0}}, TargetCase{{1, 1}, "9", {2, 0}},
        TargetCase{{1, 1}, "4", {0, 1}}, TargetCase{{1, 1}, "2", {1, 2}},
        // own pieces and empty cells
        TargetCase{{1, 1}, "7", {NONE, NONE}}, TargetCase{{1, 1}, "1", {NONE, NONE}},
        TargetCase{{1, 1}, "6", {NONE, NONE}}, TargetCase{{1, 1}, "3", {NONE, NONE}},
        // a later invalid direction keeps the target; a valid one replaces it
        TargetCase{{1, 1}, "96", {2, 0}}, TargetCase{{1, 1}, "97", {2, 0}},
        TargetCase{{1, 1}, "98", {1, 0}}, TargetCase{{1, 1}, "88", {1, 0}},
        TargetCase{{1, 1}, "842", {1, 2}},
        // no wrapping: every direction off the board from the corner is ignored
        TargetCase{{0, 0}, "7", {NONE, NONE}}, TargetCase{{0, 0}, "8", {NONE, NONE}},
        TargetCase{{0, 0}, "9", {NONE, NONE}}, TargetCase{{0, 0}, "4", {NONE, NONE}},
        TargetCase{{0, 0}, "1", {NONE, NONE}}, TargetCase{{0, 0}, "3", {NONE, NONE}},
        TargetCase{{0, 0}, "67", {1, 0}}, TargetCase{{0, 0}, "2", {0, 1}},
        // commands as the first key leave no target; later they show the same target again
        TargetCase{{1, 1}, "?", {NONE, NONE}}, TargetCase{{1, 1}, "8?", {1, 0}},
        TargetCase{{1, 1}, "8c*\r", {1, 0}}, TargetCase{{1, 1}, "8r", {1, 0}},
        TargetCase{{1, 1}, "r", {NONE, NONE}}));

TEST(JumpPhase, FiveWithoutATargetDoesNothing) {
    for (const char* keys : {"5", "\r", "65", "75", "?5"}) {
        SCOPED_TRACE(keys);
        TurnRig rig;
        rig.choose({1, 1});
        rig.console.type(keys);
        EXPECT_TRUE(still_waiting(rig, rig.turn(Side::blue)));
        EXPECT_EQ(rig.g.standing.cursor, (Cell{1, 1}));
        // No piece was drawn: every cell still shows what the board holds.
        EXPECT_EQ(rig.board_on_screen(), rig.board_rows());
        EXPECT_EQ(rig.screen().text(2, 17, 10), "Jump [#,?]");
    }
}

TEST(JumpPhase, ConfirmedTargetLandsTheCursorAndDrawsThePiece) {
    TurnRig rig;
    rig.choose({1, 1});
    rig.console.type("8\r");
    EXPECT_EQ(move_of(rig.turn(Side::blue)), (Move{{1, 1}, {1, 0}}));
    EXPECT_EQ(rig.g.standing.cursor, (Cell{1, 0}));
    const VirtualScreen& s = rig.screen();
    EXPECT_EQ(s.glyph(cell_x(1), cell_y(0)), BLUE_GLYPH);
    EXPECT_EQ(s.background(cell_x(1), cell_y(0)), 1);
    EXPECT_EQ(rig.frame_colour({1, 1}), 15);
    EXPECT_EQ(rig.frame_colour({1, 0}), 14);
    EXPECT_TRUE(rig.all_black_blanks(2, 17, 13));
    // The board itself is the rules' business: the jump is not made here.
    EXPECT_EQ(rig.g.standing.board.at({1, 0}), Side::red);
    EXPECT_EQ(rig.g.standing.board.at({1, 1}), Side::blue);
}

// The colours a cell's frame was drawn in since the log began, seen at its top-left corner.
std::vector<int> frame_writes(const VirtualScreen& s, Cell cell) {
    std::vector<int> colours;
    for (const auto& w : s.writes_at(cell_x(cell.col) - 2, cell_y(cell.row) - 1)) {
        colours.push_back(w.colour);
    }
    return colours;
}

TEST(JumpPhase, ConfirmingDrawsNoFrame) {
    TurnRig rig;
    rig.new_log();
    rig.choose({1, 1});
    rig.console.type("8\r");
    EXPECT_TRUE(move_of(rig.turn(Side::blue)).has_value());
    const VirtualScreen& s = rig.screen();
    EXPECT_EQ(frame_writes(s, {1, 0}), std::vector<int>{14}) << "the highlight of \"8\" only";
    EXPECT_EQ(frame_writes(s, {1, 1}), (std::vector<int>{9, 15})) << "the cursor, then chosen";
}

TEST(JumpPhase, NextPlayersMoveStartsOnTheLandingCell) {
    TurnRig rig;
    rig.choose({1, 1});
    rig.console.type("45");
    const std::optional<Move> move = move_of(rig.turn(Side::blue));
    ASSERT_EQ(move, (Move{{1, 1}, {0, 1}}));
    const game::Jump jump = game::apply_jump(rig.g.standing.board, *move, Side::blue, 1);
    game::show_jump(rig.board_screen, jump, Side::blue);
    EXPECT_TRUE(still_waiting(rig, rig.turn(Side::red)));
    EXPECT_EQ(rig.g.standing.cursor, (Cell{0, 1}));
    EXPECT_EQ(rig.frame_colour({0, 1}), 12);
    EXPECT_EQ(rig.screen().text(67, 17, 10), "Move [#,?]");
}

TEST(JumpPhase, RedConfirmsWithARedPiece) {
    TurnRig rig;
    rig.choose({1, 0});
    rig.console.type("45");
    EXPECT_EQ(move_of(rig.turn(Side::red)), (Move{{1, 0}, {0, 0}}));
    EXPECT_EQ(rig.screen().glyph(cell_x(0), cell_y(0)), RED_GLYPH);
    EXPECT_EQ(rig.screen().background(cell_x(0), cell_y(0)), 4);
    EXPECT_TRUE(rig.all_black_blanks(67, 17, 13));
}

TEST(JumpPhase, QuitKeyAsksNothingAndResetsTheTarget) {
    TurnRig rig;
    rig.choose({1, 1});
    rig.console.type("8qy");
    EXPECT_TRUE(still_waiting(rig, rig.turn(Side::blue))) << "in the Move phase, not quitting";
    EXPECT_EQ(rig.state.phase, game::Phase::move);
    EXPECT_TRUE(rig.screen().blank(30, 24, 20)) << "no quit question";
    EXPECT_EQ(rig.frame_colour({1, 0}), 8);
    EXPECT_EQ(rig.frame_colour({1, 1}), 9);
    EXPECT_EQ(rig.g.standing.cursor, (Cell{1, 1}));
}

// Going back takes the frame the Jump phase points at back to the grid: the chosen piece's own
// before any other key, the target's, or none; the Move phase then draws its cursor.
TEST(JumpPhase, QuitKeyTakesBackWhatThePhasePointsAt) {
    struct Case {
        const char* keys;
        std::vector<int> chosen_frames;
        std::vector<int> target_frames;  // those of (1,0)
    };
    const Case cases[] = {
        {"q", {9, 15, 8, 9}, {}},     {"8q", {9, 15, 9}, {14, 8}}, {"6q", {9, 15, 9}, {}},
        {"86q", {9, 15, 9}, {14, 8}}, {"?q", {9, 15, 9}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        TurnRig rig;
        rig.new_log();
        rig.choose({1, 1});
        rig.console.type(c.keys);
        EXPECT_TRUE(still_waiting(rig, rig.turn(Side::blue)));
        EXPECT_EQ(frame_writes(rig.screen(), {1, 1}), c.chosen_frames);
        EXPECT_EQ(frame_writes(rig.screen(), {1, 0}), c.target_frames);
    }
}

TEST(JumpPhase, QuitKeyGoesBackToTheMovePhase) {
    for (const char* keys : {"8q", "Q", "6q", "98Q"}) {
        SCOPED_TRACE(keys);
        TurnRig rig;
        rig.g.standing.cursor = {1, 1};
        rig.console.type("5");
        rig.console.type(keys);
        EXPECT_TRUE(still_waiting(rig, rig.turn(Side::blue))) << "waiting in the new Move phase";
        EXPECT_EQ(rig.g.standing.cursor, (Cell{1, 1}));
        EXPECT_EQ(rig.screen().text(2, 17, 10), "Move [#,?]");
        EXPECT_EQ(rig.frame_colour({1, 1}), 9);
        for (const Cell cell : game::block_of({1, 1})) {
            if (cell != Cell{1, 1}) {
                EXPECT_EQ(rig.frame_colour(cell), 8) << testing_support::cell_name(cell);
            }
        }
    }
}

TEST(JumpPhase, AnotherPieceCanBeChosenAfterQuitting) {
    TurnRig rig;
    rig.g.standing.cursor = {1, 1};
    rig.console.type("5q");  // abandon (1,1)
    rig.console.type("75");  // choose (0,0)
    rig.console.type("6\r");
    EXPECT_EQ(move_of(rig.turn(Side::blue)), (Move{{0, 0}, {1, 0}}));
    EXPECT_EQ(rig.g.standing.cursor, (Cell{1, 0}));
    EXPECT_EQ(rig.frame_colour({1, 1}), 8);
    EXPECT_TRUE(rig.console.empty());
}

TEST(JumpPhase, RedrawPutsBackTheChosenPieceAndThePrompt) {
    TurnRig rig;
    rig.choose({1, 1});
    const int clears = rig.screen().clears;
    rig.console.type("9r");
    EXPECT_TRUE(still_waiting(rig, rig.turn(Side::blue)));
    const VirtualScreen& s = rig.screen();
    EXPECT_EQ(s.clears, clears + 1);
    EXPECT_EQ(rig.frame_colour({1, 1}), 15);
    EXPECT_EQ(rig.frame_colour({2, 0}), 14);
    EXPECT_EQ(s.text(2, 17, 10), "Jump [#,?]");
    EXPECT_EQ(s.colour(2, 17), 9);
    EXPECT_EQ(rig.board_on_screen(), rig.board_rows());
}

TEST(JumpPhase, LineGoneAtAnyKeyStopsTheTurn) {
    for (const char* keys : {"5", "58", "58?", "5c", "5cab\r", "5q6"}) {
        SCOPED_TRACE(keys);
        TurnRig rig;
        rig.g.standing.cursor = {1, 1};
        rig.console.type(keys);
        EXPECT_TRUE(still_waiting(rig, rig.turn(Side::blue)));
    }
}

// --- Speed mode in the Jump phase -----------------------------------------------------------

struct JumpSpeedCase {
    std::string keys;  // before the speed key
    Cell target;       // {NONE, NONE} when none is shown
};

void PrintTo(const JumpSpeedCase& c, std::ostream* os) {
    *os << "keys \"" << key_names(c.keys) << "\"";
}

class JumpSpeedOn : public ::testing::TestWithParam<JumpSpeedCase> {};

TEST_P(JumpSpeedOn, LeavesNoFullFrameBehind) {
    const JumpSpeedCase& c = GetParam();
    TurnRig rig;
    rig.choose({1, 1});
    rig.console.type(c.keys + "s");
    EXPECT_TRUE(still_waiting(rig, rig.turn(Side::blue))) << "waiting after the message";
    EXPECT_TRUE(rig.board_screen.speed_mode);
    EXPECT_EQ(rig.screen().text(33, 24, 13), "Speed mode ON");
    EXPECT_EQ(rig.screen().colour(33, 24), 3);
    for (const Cell cell : game::block_of({1, 1})) {
        SCOPED_TRACE(testing::Message() << "cell " << testing_support::cell_name(cell));
        EXPECT_EQ(rig.outline_colour(cell), 8);
    }
    EXPECT_EQ(rig.marker_glyph({1, 1}), SPEED_MARKER);
    EXPECT_EQ(rig.marker_colour({1, 1}), 15);
    if (c.target.col != NONE) {
        EXPECT_EQ(rig.marker_glyph(c.target), SPEED_MARKER);
        EXPECT_EQ(rig.marker_colour(c.target), 14);
    }
}

INSTANTIATE_TEST_SUITE_P(JumpPhase, JumpSpeedOn,
                         ::testing::Values(JumpSpeedCase{"4", {0, 1}},  // same row
                                           JumpSpeedCase{"8", {1, 0}},  // same column
                                           JumpSpeedCase{"9", {2, 0}},
                                           JumpSpeedCase{"", {NONE, NONE}},
                                           JumpSpeedCase{"6", {NONE, NONE}}));

TEST(JumpPhaseSpeed, OffReturnsBothHighlightsToFullFrames) {
    TurnRig rig;
    rig.board_screen.speed_mode = true;
    rig.choose({1, 1});
    rig.console.type("4s");
    EXPECT_TRUE(still_waiting(rig, rig.turn(Side::blue)));
    EXPECT_FALSE(rig.board_screen.speed_mode);
    EXPECT_EQ(rig.screen().text(33, 24, 14), "Speed mode OFF");
    EXPECT_EQ(rig.screen().colour(46, 24), 3);
    EXPECT_EQ(rig.frame_colour({1, 1}), 15);
    EXPECT_EQ(rig.frame_colour({0, 1}), 14);
    EXPECT_EQ(rig.marker_glyph({1, 1}), FRAME_LINE);
    EXPECT_EQ(rig.marker_glyph({0, 1}), FRAME_LINE);
}

TEST(JumpPhaseSpeed, TheWaitingKeyActsAsACommand) {
    TurnRig rig;
    rig.choose({1, 1});
    rig.console.type("4s8");
    EXPECT_TRUE(still_waiting(rig, rig.turn(Side::blue)));
    EXPECT_TRUE(rig.board_screen.speed_mode);
    for (int k = 0; k < 13; ++k) {
        EXPECT_EQ(rig.screen().colour(33 + k, 24), 0);
    }
    EXPECT_EQ(rig.marker_glyph({0, 1}), FRAME_LINE);
    EXPECT_EQ(rig.marker_colour({0, 1}), 8);
    EXPECT_EQ(rig.marker_glyph({1, 0}), SPEED_MARKER);
    EXPECT_EQ(rig.marker_colour({1, 0}), 14);
    EXPECT_EQ(rig.marker_colour({1, 1}), 15);

    // The key after the message moved the target: "5" jumps there.
    TurnRig again;
    again.choose({1, 1});
    again.console.type("4s85");
    EXPECT_EQ(move_of(again.turn(Side::blue)), (Move{{1, 1}, {1, 0}}));
}

TEST(JumpPhaseSpeed, CarrierLossDuringTheWaitStopsTheGame) {
    TurnRig rig;
    rig.choose({1, 1});
    rig.go_remote(2);
    rig.console.type("s");
    rig.console.type("8", 1000);
    rig.carrier.drop_after = rig.carrier.reads + 20;
    EXPECT_EQ(end_of(rig.turn(Side::blue)), terminal::Stop::line_gone);
    EXPECT_FALSE(rig.console.empty());
    EXPECT_TRUE(rig.board_screen.speed_mode);
    EXPECT_TRUE(rig.quiet_since_line_went()) << "nothing written after the line went";
    EXPECT_EQ(rig.screen().colour(33, 24), 3) << "the message is not blanked";
}

// --- Moves made elsewhere ---------------------------------------------------------------------

// Keys and moves handed to the turn one by one, as another node's moves would come; the line
// goes when they run out. Each wait's turn state is kept.
game::TurnInput key(char c) {
    return platform::character_key(c);
}

class ScriptedInputs final : public game::TurnInputs {
  public:
    explicit ScriptedInputs(std::vector<game::TurnInput> script) : script_(std::move(script)) {}

    terminal::Waited<game::TurnInput> next(const game::TurnState& state) override {
        asked.push_back(state);
        if (script_.empty()) {
            return terminal::Stop::line_gone;
        }
        const game::TurnInput input = script_.front();
        script_.erase(script_.begin());
        return input;
    }

    std::vector<game::TurnState> asked;

  private:
    std::vector<game::TurnInput> script_;
};

game::TurnResult play_from(TurnRig& rig, Side side, ScriptedInputs& inputs) {
    rig.state = game::TurnState{side, game::Phase::move, rig.g.standing.cursor, std::nullopt};
    return game::play_turn(rig.g, rig.state, inputs);
}

TEST(MovesFromElsewhere, ALegalMoveEndsTheTurnDrawnAsAConfirmedJump) {
    struct Case {
        Side side;
        Move move;
        int prompt_x;
    };
    for (const Case& c :
         {Case{Side::blue, {{1, 1}, {1, 2}}, 2}, Case{Side::red, {{1, 0}, {0, 0}}, 67}}) {
        SCOPED_TRACE(testing::PrintToString(c.side));
        TurnRig rig;
        rig.g.standing.cursor = {5, 4};
        ScriptedInputs inputs({c.move});
        EXPECT_EQ(move_of(play_from(rig, c.side, inputs)), c.move);
        EXPECT_EQ(inputs.asked.size(), 1u);
        EXPECT_EQ(rig.g.standing.cursor, c.move.to);
        EXPECT_EQ(rig.frame_colour({5, 4}), 8) << "the cursor's frame is taken back";
        EXPECT_EQ(rig.frame_colour(c.move.from), 15);
        EXPECT_EQ(rig.frame_colour(c.move.to), 14);
        const VirtualScreen& s = rig.screen();
        EXPECT_EQ(s.glyph(cell_x(c.move.to.col), cell_y(c.move.to.row)),
                  c.side == Side::blue ? BLUE_GLYPH : RED_GLYPH);
        EXPECT_TRUE(rig.all_black_blanks(c.prompt_x, 17, 13));
        // The board is the rules' business: the jump is not made here.
        EXPECT_EQ(rig.g.standing.board.at(c.move.to), game::opponent_of(c.side));
    }
}

TEST(MovesFromElsewhere, OnlyALegalJumpForTheSideToMoveIsTaken) {
    const Move legal{{1, 1}, {1, 0}};
    const Move others[] = {
        {{1, 0}, {1, 1}},  // Red's jump, in Blue's turn
        {{1, 1}, {0, 0}},  // onto an own piece
        {{1, 1}, {2, 1}},  // onto an empty cell
        {{0, 0}, {2, 0}},  // out of reach
        {{6, 1}, {7, 1}},  // a piece that touches no opponent
        {{-1, 0}, {0, 0}}, {{7, 5}, {8, 5}},
    };
    for (const Move other : others) {
        SCOPED_TRACE(testing::PrintToString(other));
        TurnRig rig;
        ScriptedInputs inputs({other, legal});
        EXPECT_EQ(move_of(play_from(rig, Side::blue, inputs)), legal);
        EXPECT_EQ(inputs.asked.size(), 2u) << "the wait went on after the other move";
    }
}

TEST(MovesFromElsewhere, KeysAndMovesComeThroughTheSameWait) {
    TurnRig rig;
    rig.g.standing.cursor = {1, 1};
    ScriptedInputs inputs({key('6'), key('4'), key('5'), key('8'), Move{{1, 1}, {1, 2}}});
    EXPECT_EQ(move_of(play_from(rig, Side::blue, inputs)), (Move{{1, 1}, {1, 2}}));
    // The turn as each wait saw it: the cursor moved and came back, the piece was chosen, and
    // the Jump phase pointed at (1,0) when the move came.
    ASSERT_EQ(inputs.asked.size(), 5u);
    EXPECT_EQ(inputs.asked[1].cursor, (Cell{2, 1}));
    EXPECT_EQ(inputs.asked[2].phase, game::Phase::move);
    EXPECT_EQ(inputs.asked[3].phase, game::Phase::jump);
    EXPECT_EQ(inputs.asked[4].pointed, (Cell{1, 0}));
    // The Jump phase's highlights went back to the grid before the move was drawn.
    EXPECT_EQ(rig.frame_colour({1, 0}), 8);
    EXPECT_EQ(rig.frame_colour({1, 1}), 15);
    EXPECT_EQ(rig.frame_colour({1, 2}), 14);
}

TEST(MovesFromElsewhere, TheWaitsStopEndsTheTurn) {
    TurnRig rig;
    ScriptedInputs inputs({key('6')});
    EXPECT_EQ(end_of(play_from(rig, Side::blue, inputs)), terminal::Stop::line_gone);
    EXPECT_EQ(rig.state.cursor, (Cell{1, 0}));
}

}  // namespace

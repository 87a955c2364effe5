// One game from the deal to the final count, through setup_board, play_game and final_tally on
// a scripted keyboard: the deal and the standing it resets, the turns of Blue and Red with the
// computer's among them, how a game stops early, the count written into the standing; and whole
// games typed key by key, checked at every turn against the rules that hold for any game.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "game/board_screen.h"
#include "game/computer.h"
#include "game/opponent.h"
#include "game/play.h"
#include "game/side_look.h"
#include "game_rig.h"

namespace {

using game::Board;
using game::Cell;
using game::GameEnd;
using game::Move;
using game::Side;
using testing_support::BoardRows;
using testing_support::FakeConsole;
using testing_support::FakeRandom;
using testing_support::GameRig;
using testing_support::rows_of;
using testing_support::still_waiting;

int pieces_on(const Board& board) {
    return board.count(Side::blue) + board.count(Side::red);
}

// How often the score panel was written: its Blue share's place.
int score_panels(const std::string& bytes) {
    int panels = 0;
    for (std::size_t at = bytes.find("\x1b[11;3H"); at != std::string::npos;
         at = bytes.find("\x1b[11;3H", at + 1)) {
        ++panels;
    }
    return panels;
}

// ---- the deal

TEST(SetupBoard, ResetsTheStandingAndDealsAFullBoard) {
    for (const unsigned seed : {1u, 2u, 77u, 65535u}) {
        SCOPED_TRACE(seed);
        GameRig rig;
        rig.random.seed(seed);
        rig.g.standing.score[Side::blue] = 5;
        rig.g.standing.score[Side::red] = 7;
        rig.g.standing.winner = Side::red;
        rig.g.standing.cursor = {4, 3};
        rig.settings.level = 6;
        rig.settings.total_score = 99;
        rig.board_screen.speed_mode = true;
        rig.new_log();
        game::setup_board(rig.g);

        EXPECT_EQ(rig.g.standing.board.count(Side::blue), 24);
        EXPECT_EQ(rig.g.standing.board.count(Side::red), 24);
        EXPECT_EQ(rig.g.standing.score[Side::blue], 0);
        EXPECT_EQ(rig.g.standing.score[Side::red], 0);
        EXPECT_EQ(rig.g.standing.winner, std::nullopt);
        EXPECT_EQ(rig.g.standing.cursor, (Cell{0, 0}));
        // What the deal leaves alone.
        EXPECT_EQ(rig.settings.level, 6);
        EXPECT_EQ(rig.settings.total_score, 99);
        EXPECT_TRUE(rig.board_screen.speed_mode);
        EXPECT_FALSE(game::game_is_over(rig.g.standing.board));

        // The deal of the game's own random source, each piece drawn as it is placed.
        FakeRandom same;
        same.seed(seed);
        EXPECT_EQ(rig.board_rows(), rows_of(game::deal_board(same).board));
        EXPECT_EQ(rig.random.draws, same.draws);
        EXPECT_EQ(rig.board_on_screen(), rig.board_rows());
        EXPECT_EQ(rig.screen().log.size(), 48u);
        EXPECT_TRUE(rig.clock.sleeps.empty());
        EXPECT_EQ(rig.console.reads + rig.console.polls, 0);
    }
}

// ---- the turns

TEST(PlayGame, ReturnsAtOnceWhenNothingTouches) {
    GameRig rig;
    rig.set_board({"BB......", "........", "......RR", "........", "........", "........"});
    EXPECT_EQ(game::play_game(rig.g), GameEnd::over);
    EXPECT_EQ(rig.written(), "");
    EXPECT_EQ(rig.console.reads, 0);
}

TEST(PlayGame, BlueFirstThenTheComputerUntilTheEnd) {
    for (const bool speed : {true, false}) {
        SCOPED_TRACE(testing::Message() << "speed mode " << speed);
        GameRig rig;
        rig.settings.players = 1;
        rig.settings.level = 2;
        rig.board_screen.speed_mode = speed;
        // Blue takes (1,0) from (0,0); the computer then takes (7,1) from (6,1); nothing
        // touches.
        rig.set_board({"BR......", "......RB", "........", "........", "........", "........"});
        // Blue chooses the piece, abandons it once, chooses it again and jumps to the right.
        rig.console.type("5q565");
        EXPECT_EQ(game::play_game(rig.g), GameEnd::over);
        EXPECT_TRUE(rig.console.empty());
        EXPECT_EQ(rig.console.reads, 5) << "the computer's turn reads no key";
        EXPECT_EQ(rig.console.polls, 0);
        EXPECT_EQ(rig.board_rows(), (BoardRows{".B......", ".......R", "........", "........",
                                               "........", "........"}));
        EXPECT_EQ(rig.g.standing.score[Side::blue], 4);
        EXPECT_EQ(rig.g.standing.score[Side::red], 4);
        EXPECT_EQ(rig.g.standing.cursor, (Cell{1, 0})) << "the computer leaves the cursor alone";
        EXPECT_EQ(rig.board_on_screen(), rig.board_rows());
        const std::vector<int> pauses =
            speed ? std::vector<int>{} : std::vector<int>{200, 200, 200};
        EXPECT_EQ(rig.clock.sleeps, pauses);
        // No prompt on the right panel: the computer is not asked.
        EXPECT_TRUE(rig.screen().writes_at(67, 17).empty());
        EXPECT_TRUE(rig.screen().writes_at(78, 17).empty());

        // The score panel before each of the two turns, not after the last one.
        const std::string& bytes = rig.written();
        EXPECT_EQ(score_panels(bytes), 2);
        // The second panel stands between Blue's jump (the source blanked) and the computer's
        // first frame or marker on its source (6,1).
        const std::size_t second_panel = bytes.rfind("\x1b[11;3H");
        const std::string computer_source = speed ? "\x1b[8;55H" : "\x1b[6;53H";
        EXPECT_LT(bytes.find("\x1b[4;19H "), second_panel);
        EXPECT_NE(bytes.find(computer_source), std::string::npos);
        EXPECT_LT(second_panel, bytes.find(computer_source));
    }
}

TEST(PlayGame, TwoPlayersAlternate) {
    GameRig rig;
    rig.settings.players = 2;
    rig.settings.level = 1;
    rig.board_screen.speed_mode = true;
    // Blue (0,0) takes (1,0); Red (7,5) then takes (6,5), whose block also holds (6,4).
    rig.set_board({"BR......", "........", "........", "........", "......B.", "......BR"});
    rig.console.type("56");
    rig.console.type("5");
    // Red's cursor starts where Blue landed, (1,0); "7" and "4" wrap it to (7,5).
    rig.console.type("74");
    rig.console.type("545");
    EXPECT_EQ(game::play_game(rig.g), GameEnd::over) << rig.screen().dump();
    EXPECT_TRUE(rig.console.empty());
    EXPECT_EQ(rig.board_rows(),
              (BoardRows{".B......", "........", "........", "........", "......R.", "......R."}));
    EXPECT_EQ(rig.g.standing.score[Side::blue], 2);
    EXPECT_EQ(rig.g.standing.score[Side::red], 4);
    EXPECT_EQ(rig.g.standing.cursor, (Cell{6, 5}));
    EXPECT_EQ(rig.screen().text(67, 17, 10), std::string(10, ' ')) << "Red's prompt erased";
}

// The other run of a match in a test: Red's turns come from a script of moves, and what this
// run tells it is kept.
class ScriptedOpponent final : public game::Opponent, public game::TurnInputs {
  public:
    explicit ScriptedOpponent(std::vector<Move> moves) : moves_(std::move(moves)) {}

    Side side() const override { return Side::red; }
    game::TurnInputs& inputs() override { return *this; }
    void tell_move(Move move) override { told.push_back(move); }
    void tell_quit() override { quit_told = true; }

    terminal::Waited<game::TurnInput> next(const game::TurnState& /*state*/) override {
        if (moves_.empty()) {
            return terminal::Stop::match_over;
        }
        const Move move = moves_.front();
        moves_.erase(moves_.begin());
        return game::TurnInput{move};
    }

    std::vector<Move> told;
    bool quit_told = false;

  private:
    std::vector<Move> moves_;
};

TEST(PlayGame, TheOtherRunsTurnsComeFromItAndOwnMovesGoToIt) {
    GameRig rig;
    rig.settings.players = 2;
    rig.settings.level = 1;
    rig.board_screen.speed_mode = true;
    rig.set_board({"BR......", "........", "........", "........", "......B.", "......BR"});
    ScriptedOpponent opponent({Move{{7, 5}, {6, 5}}});
    rig.g.opponent = &opponent;
    rig.console.type("565");
    EXPECT_EQ(game::play_game(rig.g), GameEnd::over) << rig.screen().dump();
    EXPECT_TRUE(rig.console.empty()) << "Red's turn took no key";
    EXPECT_EQ(opponent.told, (std::vector<Move>{Move{{0, 0}, {1, 0}}})) << "only Blue's own move";
    EXPECT_EQ(rig.board_rows(),
              (BoardRows{".B......", "........", "........", "........", "......R.", "......R."}));
    EXPECT_FALSE(opponent.quit_told);
}

TEST(PlayGame, AQuitIsToldToTheOtherRunAndItsEndStopsTheGame) {
    {
        GameRig rig;
        rig.settings.players = 2;
        rig.set_board({"BR......", "........", "........", "........", "........", "........"});
        ScriptedOpponent opponent({});
        rig.g.opponent = &opponent;
        rig.console.type("qy");
        EXPECT_EQ(game::play_game(rig.g), GameEnd::quit);
        EXPECT_TRUE(opponent.quit_told);
    }
    {
        GameRig rig;
        rig.settings.players = 2;
        rig.set_board({"BR......", "........", "........", "........", "......B.", "......BR"});
        ScriptedOpponent opponent({});
        rig.g.opponent = &opponent;
        rig.console.type("565");
        EXPECT_EQ(game::play_game(rig.g), terminal::Stop::match_over) << "Red's run went";
        EXPECT_FALSE(opponent.quit_told);
    }
}

TEST(PlayGame, ScoresStopAtTheTop) {
    GameRig rig;
    rig.settings.players = 2;
    rig.settings.level = 1000;
    rig.g.standing.score[Side::blue] = 30000;
    rig.g.standing.score[Side::red] = 77;
    // Blue's jump from (3,2) onto (4,3) converts four pieces: 8000 points.
    rig.set_board({"........", "..R.....", "..RBBR..", "....R...", "...RBR..", "......R."});
    rig.console.type("336");  // the cursor to (3,2)
    rig.console.type("535");
    EXPECT_TRUE(still_waiting(rig, game::play_game(rig.g))) << "waiting for Red's move";
    EXPECT_EQ(rig.g.standing.score[Side::blue], 32767);
    EXPECT_EQ(rig.g.standing.score[Side::red], 77);
    EXPECT_EQ(rig.screen().text(3, 9, 11), "32767      ") << "the panel before Red's turn";
}

TEST(PlayGame, AConfirmedQuitStopsTheGameAsItStands) {
    GameRig rig;
    rig.settings.players = 1;
    rig.settings.level = 3;
    rig.set_board({"BR......", "........", "........", "........", "........", "........"});
    const BoardRows before = rig.board_rows();
    rig.console.type("6q");
    rig.console.type("y");
    rig.console.type("5");
    EXPECT_EQ(game::play_game(rig.g), GameEnd::quit);
    EXPECT_FALSE(rig.console.empty()) << "no key read after the answer";
    EXPECT_EQ(rig.board_rows(), before);
    EXPECT_EQ(rig.g.standing.score[Side::blue], 0);
    EXPECT_EQ(rig.g.standing.winner, std::nullopt);
    EXPECT_EQ(rig.settings.level, 3) << "the run lowers the level, not the game";
    const std::string& bytes = rig.written();
    EXPECT_EQ(bytes.substr(bytes.size() - 3), "Yes") << "nothing written after the answer";
}

TEST(PlayGame, ALostLineStopsTheGameWithNothingMoreWritten) {
    for (const char* keys : {"", "5", "56", "5q", "?", "c", "s", "q"}) {
        SCOPED_TRACE(keys);
        GameRig rig;
        rig.settings.players = 2;
        rig.set_board({"BR......", "........", "........", "........", "........", "........"});
        rig.console.type(keys);
        EXPECT_TRUE(still_waiting(rig, game::play_game(rig.g)));
    }
}

TEST(PlayGame, ALostLineDuringTheComputersPausesIsNoticedAtBluesNextKey) {
    GameRig rig;
    rig.go_remote(2);
    rig.settings.players = 1;
    rig.set_board({"BR......", "......RB", "......B.", ".....B..", "........", "........"});
    game::redraw_board_screen(rig.board_screen, rig.settings, rig.g.standing);
    rig.console.type("565");
    rig.console.type("6");
    // The caller hangs up during the computer's pauses; its move is still shown and made.
    rig.clock.on_sleep = [&rig] { rig.carrier.present = false; };
    EXPECT_EQ(game::play_game(rig.g), terminal::Stop::line_gone);
    EXPECT_EQ(rig.clock.sleeps.size(), 3u);
    EXPECT_FALSE(rig.console.empty()) << "Blue's next key is not read";
    EXPECT_EQ(rig.board_rows(),
              (BoardRows{".B......", ".......R", "......R.", ".....B..", "........", "........"}));
    EXPECT_TRUE(rig.quiet_since_line_went()) << "nothing written after the line went";
    EXPECT_EQ(rig.board_on_screen(), rig.board_rows());
    EXPECT_EQ(rig.screen().text(2, 17, 10), "Move [#,?]");
}

// ---- the final count

// 10 Blue and 12 Red pieces, apart.
const BoardRows TALLY_BOARD = {
    "BBBBB...", "BBBBB...", "........", "RRRRRR..", "RRRRRR..", "........",
};

TEST(FinalTally, WritesTheCountIntoTheStandingAndLeavesTheBoard) {
    GameRig rig;
    rig.set_board(TALLY_BOARD);
    rig.settings.level = 3;
    rig.g.standing.score[Side::blue] = 10;
    rig.g.standing.score[Side::red] = 2;
    rig.g.standing.winner = Side::red;
    game::redraw_board_screen(rig.board_screen, rig.settings, rig.g.standing);
    game::final_tally(rig.g);
    EXPECT_EQ(rig.g.standing.score[Side::blue], 40);
    EXPECT_EQ(rig.g.standing.score[Side::red], 38);
    EXPECT_EQ(rig.g.standing.winner, Side::blue);
    EXPECT_EQ(rig.board_rows(), TALLY_BOARD) << "the board keeps the final position";
    for (const std::string& row : rig.board_on_screen()) {
        EXPECT_EQ(row, "........") << "though the pieces are off the screen";
    }
    EXPECT_EQ(rig.screen().text(3, 15, 7), "Winner!");
}

TEST(FinalTally, ThePanelFirstThenTheScoreRisingPieceByPiece) {
    GameRig rig;
    rig.set_board({"BB......", "........", "........", "........", "........", "......RR"});
    rig.settings.level = 3;
    game::final_tally(rig.g);
    std::vector<std::string> blue;
    std::vector<std::string> red;
    const std::string& bytes = rig.written();
    for (std::size_t at = bytes.find("\x1b[9;3H"); at != std::string::npos;
         at = bytes.find("\x1b[9;3H", at + 1)) {
        blue.push_back(bytes.substr(bytes.find('m', at) + 1, 11));
    }
    for (std::size_t at = bytes.find("\x1b[9;67H"); at != std::string::npos;
         at = bytes.find("\x1b[9;67H", at + 1)) {
        red.push_back(bytes.substr(bytes.find('m', at) + 1, 11));
    }
    // The panel, one print per piece, then the tie: both again.
    EXPECT_EQ(blue, (BoardRows{"0          ", "0003       ", "0006       ", "0006       "}));
    EXPECT_EQ(red, (BoardRows{"          0", "       0003", "       0006", "       0006"}));
    EXPECT_EQ(rig.g.standing.winner, std::nullopt);
    EXPECT_EQ(score_panels(bytes), 1);
}

TEST(FinalTally, WinnerOfEachResult) {
    struct Case {
        std::int16_t blue, red;
        std::optional<Side> winner;
    };
    for (const Case& c : {Case{41, 30, Side::blue}, Case{30, 41, Side::red},
                          Case{41, 41, std::nullopt}, Case{-21, 9998, Side::red}}) {
        GameRig rig;
        rig.set_board({"B.......", "........", "........", "........", "........", ".......R"});
        rig.g.standing.score[Side::blue] = c.blue;
        rig.g.standing.score[Side::red] = c.red;
        rig.g.standing.winner = Side::red;
        game::final_tally(rig.g);
        EXPECT_EQ(rig.g.standing.winner, c.winner) << c.blue << " against " << c.red;
        EXPECT_EQ(rig.g.standing.score[Side::blue], c.blue + 1);
        EXPECT_EQ(rig.g.standing.score[Side::red], c.red + 1);
    }
}

// ---- whole games

// A jump worked out here, from the rule itself: the source empties, and the target and every
// opposing piece around it become the mover's.
Board jumped(Board board, Move move, Side mover) {
    board.set(move.from, std::nullopt);
    for (const Cell cell : game::block_of(move.to)) {
        if (board.at(cell).has_value()) {
            board.set(cell, mover);
        }
    }
    return board;
}

// Checks one jump against the rules that hold for any jump; returns the pieces it converted.
int expect_jump(const Board& before, const Board& after, Move move, Side mover,
                const std::string& where) {
    EXPECT_TRUE(game::is_legal_jump(before, move, mover)) << where;
    EXPECT_EQ(pieces_on(after), pieces_on(before) - 1) << where;
    EXPECT_EQ(after.at(move.from), std::nullopt) << where;
    EXPECT_EQ(after.at(move.to), mover) << where;
    const std::vector<Cell> block = game::block_of(move.to);
    int converted = 0;
    for (const Cell cell : game::board_order()) {
        if (before.at(cell) == after.at(cell) || cell == move.from) {
            continue;
        }
        ++converted;
        EXPECT_NE(std::find(block.begin(), block.end(), cell), block.end())
            << where << ": " << testing_support::cell_name(cell) << " lies outside the block";
        EXPECT_NE(before.at(cell), std::nullopt) << where;
        EXPECT_EQ(after.at(cell), mover) << where;
    }
    for (const Cell cell : block) {
        EXPECT_NE(after.at(cell), game::opponent_of(mover))
            << where << ": an opposing piece was left in the target's block";
    }
    return converted;
}

// Every frame on the screen is the plain grid again, but the cursor's in the mover's colour if
// a cursor is given: full frames in colour 8 and the line under every centre (a speed-mode
// marker's place) the grid's own line in colour 8.
void expect_no_highlight(GameRig& rig, const std::string& where,
                         std::optional<Cell> cursor = std::nullopt, int cursor_colour = 8) {
    auto& s = rig.screen();
    for (const Cell cell : game::board_order()) {
        const int x = game::cell_x(cell.col);
        const int y = game::cell_y(cell.row);
        const std::string at = where + ", cell " + testing_support::cell_name(cell);
        if (cursor == cell && rig.board_screen.speed_mode) {
            ASSERT_EQ(s.glyph(x, y + 1), 0xDC) << at;
            ASSERT_EQ(s.colour(x, y + 1), cursor_colour) << at;
            ASSERT_EQ(s.colour(x - 2, y - 1), 8) << at;
            ASSERT_EQ(s.colour(x + 2, y), 8) << at;
            continue;
        }
        const int colour = cursor == cell ? cursor_colour : 8;
        ASSERT_EQ(s.glyph(x, y + 1), 0xC4) << at;
        ASSERT_EQ(s.colour(x, y + 1), colour) << at;
        ASSERT_EQ(s.colour(x - 2, y - 1), colour) << at;
        ASSERT_EQ(s.colour(x + 2, y), colour) << at;
    }
}

// The digits of the keypad and the scan codes of the cursor keys that stand for them.
char digit_of(int dc, int dr) {
    static const char DIGITS[3][3] = {{'7', '8', '9'}, {'4', '5', '6'}, {'1', '2', '3'}};
    return DIGITS[dr + 1][dc + 1];
}
int scan_code_of(char digit) {
    switch (digit) {
        case '7':
            return 71;
        case '8':
            return 72;
        case '9':
            return 73;
        case '4':
            return 75;
        case '6':
            return 77;
        case '1':
            return 79;
        case '2':
            return 80;
        default:
            return 81;
    }
}

// The shorter way round from one coordinate to another on a ring of `size`: -1, 0 or +1.
int step_towards(int from, int to, int size) {
    const int ahead = ((to - from) % size + size) % size;
    return ahead == 0 ? 0 : ahead * 2 <= size ? 1 : -1;
}

// A player at the keyboard: steers the cursor to the piece of a random legal jump, chooses it,
// points at the target and confirms, with commands, ignored keys, cursor keys, abandoned pieces
// and unanswered quits among the keys now and then.
class Typist {
  public:
    explicit Typist(unsigned seed) : chooser_(seed) {}

    Move type_turn(FakeConsole& console, const Board& board, Cell cursor, Side mover) {
        const std::vector<Move> jumps = game::legal_jumps(board, mover);
        const Move move = jumps[chooser_() % jumps.size()];
        Cell at = cursor;
        for (;;) {
            steer(console, board, at, move.from, mover);
            console.type(chance(20) ? "\r" : "5");
            if (!chance(15)) {
                break;
            }
            // Points around, then abandons the piece; the Move phase starts on it again.
            strays_in_jump_phase(console, board, move, mover);
            console.type(chance(50) ? "q" : "Q");
        }
        strays_in_jump_phase(console, board, move, mover);
        press(console, digit_of(move.to.col - move.from.col, move.to.row - move.from.row));
        console.type(chance(20) ? "\r" : "5");
        return move;
    }

  private:
    bool chance(int percent) { return static_cast<int>(chooser_() % 100) < percent; }

    void press(FakeConsole& console, char digit) {
        if (chance(25)) {
            console.type_key(scan_code_of(digit));
        } else {
            console.type(std::string(1, digit));
        }
    }

    // Commands and keys that change nothing of the turn.
    void command(FakeConsole& console) {
        switch (chooser_() % 8) {
            case 0:
                console.type("?");
                break;
            case 1:
                console.type(chance(50) ? "r" : "R");
                break;
            case 2:
                console.type(chance(50) ? "s" : "S");  // the next key ends the message
                break;
            case 3:
                console.type(chance(50) ? "c" : "C");
                console.type(chance(50) ? "hello\r*\r" : "*bye\r");
                break;
            case 4:
                console.type("x");
                break;
            case 5:
                console.type_key(76);  // the keypad's middle: no key of the turn
                break;
            default:
                break;
        }
    }

    void steer(FakeConsole& console, const Board& board, Cell& at, Cell to, Side mover) {
        while (at != to) {
            int dc = step_towards(at.col, to.col, game::BOARD_COLS);
            int dr = step_towards(at.row, to.row, game::BOARD_ROWS);
            if (dc != 0 && dr != 0 && chance(50)) {
                (chance(50) ? dc : dr) = 0;
            }
            press(console, digit_of(dc, dr));
            at = {(at.col + dc + game::BOARD_COLS) % game::BOARD_COLS,
                  (at.row + dr + game::BOARD_ROWS) % game::BOARD_ROWS};
            if (chance(10)) {
                command(console);
            }
            if (chance(10) && !game::can_jump_from(board, at, mover)) {
                console.type("5");  // nothing to choose here
            }
            if (chance(3)) {
                console.type("q");
                console.type(chance(50) ? "n" : "\r");  // not quitting after all
            }
        }
    }

    void strays_in_jump_phase(FakeConsole& console, const Board& board, Move move, Side mover) {
        bool shown = false;
        const int strays = static_cast<int>(chooser_() % 4);
        for (int k = 0; k < strays; ++k) {
            const int dc = static_cast<int>(chooser_() % 3) - 1;
            const int dr = static_cast<int>(chooser_() % 3) - 1;
            const Cell target{move.from.col + dc, move.from.row + dr};
            if (dc == 0 && dr == 0) {
                if (!shown) {
                    console.type("5");  // no target to confirm yet
                }
                continue;
            }
            // An opposing neighbour is shown, any other direction ignored.
            press(console, digit_of(dc, dr));
            shown = shown || game::is_opposing_piece(board, target, mover);
            if (chance(30)) {
                command(console);
            }
        }
    }

    std::mt19937 chooser_;
};

// A whole game on the keyboard, checked whenever a human's turn begins (when the keys typed so
// far have run out) and during the computer's pauses.
struct WholeGame {
    WholeGame(unsigned seed_, bool computer_plays_red_)
        : seed(seed_), computer_plays_red(computer_plays_red_), typist(seed_) {
        rig.random.seed(seed);
        rig.settings.level = static_cast<std::int16_t>(1 + seed % 12);
        rig.board_screen.speed_mode = seed % 3 == 0;
        rig.settings.players = computer_plays_red ? 1 : 2;
        rig.settings.player_name[Side::red] =
            game::PlayerName(computer_plays_red ? "Tangoryl" : "Player 2");
        name = "seed " + std::to_string(seed);
        rig.console.on_empty = [this] { on_turn(); };
        rig.clock.on_sleep = [this] { on_pause(); };
    }

    // The jumps since the last check: the human's typed move, then perhaps the computer's.
    void check_since_last_turn(const std::string& where) {
        const Board& now = rig.g.standing.board;
        const int level = rig.settings.level;
        const Board after_human = jumped(before, *typed, mover);
        const int converted = expect_jump(before, after_human, *typed, mover, where);
        game::PerSide<std::int16_t> expected = score_before;
        expected[mover] = game::add_points(expected[mover], 2 * level * converted);
        ++turns;
        if (computer_plays_red && !game::game_is_over(after_human)) {
            // The computer's choice: the one it makes with the random numbers as they stood.
            FakeRandom replay;
            replay.seed(seed);
            for (int k = 0; k < draws_before; ++k) {
                replay.next();
            }
            replay.draws = 0;
            const Move computer = game::computer_move(after_human, level, replay);
            EXPECT_EQ(rig.random.draws - draws_before, replay.draws) << where;
            EXPECT_EQ(rows_of(now), rows_of(jumped(after_human, computer, Side::red))) << where;
            const int taken = expect_jump(after_human, now, computer, Side::red, where);
            expected[Side::red] = game::add_points(expected[Side::red], 2 * level * taken);
            ++turns;
        } else {
            EXPECT_EQ(rows_of(now), rows_of(after_human)) << where;
        }
        EXPECT_EQ(rig.g.standing.score[Side::blue], expected[Side::blue]) << where;
        EXPECT_EQ(rig.g.standing.score[Side::red], expected[Side::red]) << where;
        EXPECT_LE(turns, 47) << where;
    }

    void on_turn() {
        const std::string where = name + ", turn " + std::to_string(turns + 1);
        if (typed) {
            check_since_last_turn(where);
            mover = computer_plays_red ? Side::blue : game::opponent_of(mover);
        }
        const Board& board = rig.g.standing.board;
        EXPECT_FALSE(game::game_is_over(board)) << where << ": a turn of a game that is over";
        EXPECT_EQ(rig.board_on_screen(), rows_of(board)) << where << "\n" << rig.screen().dump();
        expect_no_highlight(rig, where, rig.g.standing.cursor, game::look_of(mover).colour);
        if (testing::Test::HasFailure()) {
            return;  // no more keys: the line goes and the game stops
        }
        before = board;
        score_before = rig.g.standing.score;
        typed = typist.type_turn(rig.console, board, rig.g.standing.cursor, mover);
        after_typed = jumped(board, *typed, mover);
        draws_before = rig.random.draws;
        rig.console.on_empty = [this] { on_turn(); };
    }

    // The first of the computer's pauses: the human's jump is on the screen, every highlight
    // gone, and nothing of the computer's move yet.
    void on_pause() {
        if (pauses++ % 3 != 0) {
            return;
        }
        const std::string where =
            name + ", computer's turn after turn " + std::to_string(turns + 1);
        ASSERT_TRUE(typed.has_value()) << where;
        EXPECT_EQ(rig.board_on_screen(), rows_of(after_typed)) << where;
        EXPECT_EQ(rows_of(rig.g.standing.board), rows_of(after_typed)) << where;
        expect_no_highlight(rig, where);
    }

    unsigned seed;
    bool computer_plays_red;
    Typist typist;
    GameRig rig;
    std::string name;
    Side mover = Side::blue;
    int turns = 0;
    int pauses = 0;
    std::optional<Move> typed;
    Board before;
    Board after_typed;
    game::PerSide<std::int16_t> score_before;
    int draws_before = 0;
};

TEST(WholeGames, RulesHoldAtEveryTurn) {
    for (unsigned seed = 1; seed <= 200; ++seed) {
        WholeGame game(seed, seed % 2 == 1);
        GameRig& rig = game.rig;
        const std::string& name = game.name;

        game::draw_board_screen(rig.board_screen, rig.settings);
        game::setup_board(rig.g);
        ASSERT_EQ(rig.board_on_screen(), rig.board_rows()) << name;

        ASSERT_EQ(game::play_game(rig.g), GameEnd::over) << name;
        ASSERT_TRUE(game.typed.has_value()) << name;
        game.check_since_last_turn(name + ", the last turn");
        EXPECT_TRUE(game::game_is_over(rig.g.standing.board)) << name;
        EXPECT_TRUE(rig.console.empty()) << name << ": every key typed was read";
        EXPECT_EQ(rig.board_on_screen(), rig.board_rows()) << name;
        expect_no_highlight(rig, name + " at the end");
        if (!rig.board_screen.speed_mode && game.computer_plays_red) {
            EXPECT_EQ(rig.clock.sleeps.size() % 3, 0u) << name;
        }

        game::redraw_board_screen(rig.board_screen, rig.settings, rig.g.standing);
        EXPECT_EQ(rig.board_on_screen(), rig.board_rows()) << name << " after the redraw";
        expect_no_highlight(rig, name + " after the redraw");

        const int level = rig.settings.level;
        const int blue = rig.g.standing.board.count(Side::blue);
        const int red = rig.g.standing.board.count(Side::red);
        const int blue_score = rig.g.standing.score[Side::blue];
        const int red_score = rig.g.standing.score[Side::red];
        const BoardRows final_position = rig.board_rows();
        game::final_tally(rig.g);
        const int blue_after = rig.g.standing.score[Side::blue];
        const int red_after = rig.g.standing.score[Side::red];
        EXPECT_EQ(blue_after, std::min(32767, blue_score + level * blue)) << name;
        EXPECT_EQ(red_after, std::min(32767, red_score + level * red)) << name;
        EXPECT_EQ(rig.board_rows(), final_position) << name;
        std::optional<Side> expected_winner;
        if (blue_after != red_after) {
            expected_winner = blue_after > red_after ? Side::blue : Side::red;
        }
        EXPECT_EQ(rig.g.standing.winner, expected_winner) << name;
        if (testing::Test::HasFailure()) {
            return;
        }
    }
}

}  // namespace

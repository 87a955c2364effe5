/*
 * Plays a program on the fakes by reading the drawn screen and typing into the rig's console. The
 * console's empty hook calls the answering method, which looks for known questions at fixed
 * places, queues keys for the one it finds and sets the hook again. A turn takes two such calls:
 * the first moves the cursor to a piece and picks it, the second repeats the same search from that
 * piece to choose the direction. On an unknown screen the hook is not set again and no keys are
 * added.
 */
#include "program_rig.h"

#include <gtest/gtest.h>

namespace testing_support {
namespace {

// The keypad digit for a step of (dc, dr), both -1 to 1.
char direction_key(int dc, int dr) {
    // Rows are indexed by dr and columns by dc, each shifted by one: the step (1, -1) reads
    // KEYS[0][2], the digit 9, up and to the right.
    static const char KEYS[3][3] = {{'7', '8', '9'}, {'4', '5', '6'}, {'1', '2', '3'}};
    return KEYS[dr + 1][dc + 1];
}

bool opposing(const game::Game& g, int col, int row, int player) {
    // The bounds test must come first, because the neighbours of an edge piece lie outside the
    // array.
    return game::on_board(col, row) && g.board[col][row] != player &&
           g.board[col][row] != game::CELL_EMPTY;
}

// The first opposing piece around (col, row) in block order, as a step; false when none.
bool first_target(const game::Game& g, int col, int row, int player, int& dc, int& dr) {
    // The loop variables are the caller's own, so a return of true leaves them at the step found.
    // After a failed search both are 2, which is no step.
    for (dr = -1; dr <= 1; ++dr) {
        for (dc = -1; dc <= 1; ++dc) {
            if (opposing(g, col + dc, row + dr, player)) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

ScriptedPlayer::ScriptedPlayer(ProgramRig& rig) : rig_(rig) {
    arm();
}

void ScriptedPlayer::arm() {
    // The hook keeps this object's address, so the player must outlive the program's reads from
    // the console.
    rig_.console.on_empty = [this] { answer(); };
}

void ScriptedPlayer::record_result() {
    // One result can show twice, at the key prompt and again at "Continue? ". The flag keeps one
    // entry for each game until the next move prompt clears it.
    if (!result_recorded_) {
        winners.push_back(rig_.p.game.winner);
        result_recorded_ = true;
    }
}

void ScriptedPlayer::answer() {
    VirtualScreen& screen = rig_.view();
    game::Game& g = rig_.p.game;
    const bool board_up = screen.text(19, 1, 7) == "T     A";
    const bool game_result =
        board_up && (screen.text(3, 15, 7) == "Winner!" || screen.text(71, 15, 7) == "Winner!" ||
                     screen.text(3, 15, 3) == "Tie");
    int player = -1;
    std::string prompt;
    if (board_up && screen.text(2, 17, 4) != "    ") {
        player = game::PLAYER_BLUE;
        prompt = screen.text(2, 17, 10);
    } else if (board_up && screen.text(67, 17, 4) != "    ") {
        player = game::PLAYER_RED;
        prompt = screen.text(67, 17, 10);
    }

    if (screen.text(34, 24, 10) == "Continue? ") {
        ++questions;
        record_result();
        const char key = continue_answers.empty() ? 'n' : continue_answers.front();
        if (!continue_answers.empty()) {
            continue_answers.erase(0, 1);
        }
        rig_.console.type(std::string(1, key));
    } else if (screen.text(16, 24, 36) == "Enter your name for the Hall of Fame") {
        rig_.console.type(hall_of_fame_name);
    } else if (screen.text(28, 24, 25) == "Press any key to continue") {
        if (game_result) {
            record_result();
        }
        rig_.console.type(" ");
    } else if (prompt == "Move [#,?]") {
        ++turns;
        result_recorded_ = false;
        // These keys must leave the cursor where it is, since the distances below are taken from
        // its present place.
        rig_.console.type(before_next_move);
        before_next_move.clear();
        int dc = 0, dr = 0;
        for (int row = 0; row < game::BOARD_ROWS; ++row) {
            for (int col = 0; col < game::BOARD_COLS; ++col) {
                if (g.board[col][row] == player && first_target(g, col, row, player, dc, dr)) {
                    // Only right and down are typed, so a target to the left is reached by
                    // wrapping round the edge: two columns left takes BOARD_COLS - 2 presses.
                    // Adding the size keeps the remainder from being negative.
                    const int right = (col - g.cursor_col + game::BOARD_COLS) % game::BOARD_COLS;
                    const int down = (row - g.cursor_row + game::BOARD_ROWS) % game::BOARD_ROWS;
                    rig_.console.type(std::string(static_cast<std::size_t>(right), '6') +
                                      std::string(static_cast<std::size_t>(down), '2') + "5");
                    arm();
                    return;
                }
            }
        }
        ADD_FAILURE() << "a turn without a legal jump\n" << screen.dump();
        return;
    } else if (prompt == "Jump [#,?]") {
        int dc = 0, dr = 0;
        if (!first_target(g, g.from_col, g.from_row, player, dc, dr)) {
            ADD_FAILURE() << "a chosen piece without a target\n" << screen.dump();
            return;
        }
        rig_.console.type(std::string(1, direction_key(dc, dr)) + "5");
    } else {
        // Nothing this player knows: the run's line ends here.
        return;
    }
    arm();
}

}  // namespace testing_support

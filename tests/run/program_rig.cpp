/*
 * Plays the program from the far side of its console: when the typed keys run out, the player
 * reads the virtual screen, works out which prompt is up and queues the keys that answer it. Moves
 * are picked with the game's own rules from its standing and turned into cursor steps. Winners and
 * scores are gathered on the way, and the number of finished games decides when to quit. An answer
 * ends by setting the console's hook again; a hang-up or a failed turn does not.
 */
#include "program_rig.h"

#include <gtest/gtest.h>

namespace testing_support {
namespace {

// The keypad digit for a step of (dc, dr), both -1 to 1.
char direction_key(int dc, int dr) {
    // Rows go from up to down and columns from left to right: a step of dc 1 and dr -1 reads
    // KEYS[0][2], the 9. A longer step would read outside the table.
    static const char KEYS[3][3] = {{'7', '8', '9'}, {'4', '5', '6'}, {'1', '2', '3'}};
    return KEYS[dr + 1][dc + 1];
}

}  // namespace

ScriptedPlayer::ScriptedPlayer(ProgramRig& rig) : rig_(rig) {
    arm();
}

void ScriptedPlayer::arm() {
    // The hook holds this object's address, so the console must not run dry after the player is
    // gone.
    rig_.console.on_empty = [this] { answer(); };
}

void ScriptedPlayer::record_result() {
    // A result can be met at two prompts, the key prompt and Continue?. The flag, cleared at the
    // next ordinary move, has it counted once, and quit_in_game relies on that count.
    if (!result_recorded_) {
        winners.push_back(rig_.p.game.standing.winner);
        blue_scores.push_back(rig_.p.game.standing.score[game::Side::blue]);
        result_recorded_ = true;
    }
}

void ScriptedPlayer::answer() {
    VirtualScreen& screen = rig_.view();
    // Comes before the prompts are looked at, so the screen at which the caller leaves gets no
    // key.
    if (hang_up_when && hang_up_when(screen)) {
        hung_up = true;
        sent_at_hang_up = rig_.sent();
        rig_.console.signal = signal_at_hang_up;
        return;
    }
    const game::Standing& standing = rig_.p.game.standing;
    const bool board_up = screen.text(19, 1, 7) == "T     A";
    const bool game_result =
        board_up && (screen.text(3, 15, 7) == "Winner!" || screen.text(71, 15, 7) == "Winner!" ||
                     screen.text(3, 15, 3) == "Tie");
    // The side whose prompt is up, if any.
    std::optional<game::Side> player;
    std::string prompt;
    if (board_up && screen.text(2, 17, 4) != "    ") {
        player = game::Side::blue;
        prompt = screen.text(2, 17, 10);
    } else if (board_up && screen.text(67, 17, 4) != "    ") {
        player = game::Side::red;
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
    } else if (prompt == "Move [#,?]" && quit_in_game == static_cast<int>(winners.size()) + 1) {
        ++turns;
        quit_in_game = 0;
        rig_.console.type("qy");
    } else if (prompt == "Move [#,?]") {
        ++turns;
        result_recorded_ = false;
        // These keys go in first, but the steps below are reckoned from the cursor as it stands
        // now, so they have to leave it where it is.
        rig_.console.type(before_next_move);
        before_next_move.clear();
        const std::vector<game::Move> jumps = game::legal_jumps(standing.board, *player);
        if (jumps.empty()) {
            ADD_FAILURE() << "a turn without a legal jump\n" << screen.dump();
            return;
        }
        // The first legal jump: its source first in board order, its target first in block order.
        chosen_ = jumps.front();
        // The steps go right and down, around the edge if need be: a piece one column left of the
        // cursor is BOARD_COLS - 1 steps away. Adding BOARD_COLS keeps the remainder from being
        // negative.
        const int right =
            (chosen_.from.col - standing.cursor.col + game::BOARD_COLS) % game::BOARD_COLS;
        const int down =
            (chosen_.from.row - standing.cursor.row + game::BOARD_ROWS) % game::BOARD_ROWS;
        rig_.console.type(std::string(static_cast<std::size_t>(right), '6') +
                          std::string(static_cast<std::size_t>(down), '2') + "5");
    } else if (prompt == "Jump [#,?]") {
        // The jump was chosen at the Move prompt; it is checked again because its direction is
        // about to be typed.
        if (!game::is_legal_jump(standing.board, chosen_, *player)) {
            ADD_FAILURE() << "a chosen piece without its target\n" << screen.dump();
            return;
        }
        rig_.console.type(std::string(1, direction_key(chosen_.to.col - chosen_.from.col,
                                                       chosen_.to.row - chosen_.from.row)) +
                          "5");
    }
    // A screen this player does not know gets no key: a wait there finds the line gone, and a
    // look for a waiting key (the pager's) finds none.
    arm();
}

}  // namespace testing_support

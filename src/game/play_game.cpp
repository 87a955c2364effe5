// The turn loop lives apart from the other rules: it is the one rule that needs the turn input.
#include "game/board_screen.h"
#include "game/rules.h"
#include "game/turns.h"

namespace game {

int play_game(Game& g) {
    int mover = PLAYER_BLUE;
    for (;;) {
        const int over = game_is_over(g);
        if (over != 0) {
            return over;
        }
        show_score_panel(g);
        g.move_done = 0;
        do {
            move_phase(g, mover);
            jump_phase(g, mover);
        } while (g.move_done == 0);
        apply_jump(g, mover);
        mover = mover == PLAYER_BLUE ? PLAYER_RED : PLAYER_BLUE;
    }
}

}  // namespace game

/*
 * Carries one game through its shared Game: the deal fills the standing, the turn loop changes it,
 * and the count closes it. Each pass of the loop takes a Move from the computer, the other run or
 * the keyboard, then applies, scores and draws it alike. setup_board comes before play_game, and
 * final_tally after it.
 */
#include "game/play.h"

#include "game/board_screen.h"
#include "game/commands.h"
#include "game/computer.h"
#include "game/opponent.h"
#include "game/turns.h"

namespace game {

bool is_computer(const Game& g, Side side) {
    return g.settings.players == 1 && side == Side::red;
}

bool played_at_other_run(const Game& g, Side side) {
    return g.opponent != nullptr && g.opponent->side() == side;
}

void setup_board(Game& g) {
    g.standing = Standing{};
    Deal deal = deal_board(g.random);
    g.standing.board = deal.board;
    show_deal(g.screen, deal.placements);
}

namespace {

// The message rows are the game's for as long as it lives: a line of the others stands on
// row 23. One that stood there through the game before is drawn whole again, over what the
// clearing of the side panels left of it.
class ChatDuringGame {
  public:
    ChatDuringGame(terminal::Terminal& t, ChatState& chat) : chat_(chat) {
        chat_.during_game = true;
        show_standing_chat_line(t, chat_);
    }
    ~ChatDuringGame() { chat_.during_game = false; }
    ChatDuringGame(const ChatDuringGame&) = delete;
    ChatDuringGame& operator=(const ChatDuringGame&) = delete;

  private:
    ChatState& chat_;
};

}  // namespace

terminal::Waited<GameEnd> play_game(Game& g) {
    // Held for the whole call, so its destructor clears during_game on every return, a quit or a
    // stop included.
    const ChatDuringGame rows(g.screen.term, g.chat);
    Side mover = Side::blue;
    // Touching is mutual: while two opposing pieces touch, whichever side is to move has a jump,
    // as computer_move requires.
    while (!game_is_over(g.standing.board)) {
        show_score_panel(g.screen, g.settings, g.standing);
        Move move;
        if (is_computer(g, mover)) {
            move = computer_move(g.standing.board, g.settings.level, g.random);
            show_computer_move(g.screen, move);
        } else {
            const TurnResult turn =
                played_at_other_run(g, mover) ? other_runs_turn(g, mover) : human_turn(g, mover);
            if (const GameEnd* end = std::get_if<GameEnd>(&turn)) {
                // The quit may come in the other side's turn too, which still takes this player's
                // Q.
                if (*end == GameEnd::quit && g.opponent != nullptr) {
                    g.opponent->tell_quit();
                }
                return *end;
            }
            if (const terminal::Stop* stop = std::get_if<terminal::Stop>(&turn)) {
                return *stop;
            }
            move = std::get<Move>(turn);
            if (g.blue_jumps != nullptr && mover == Side::blue) {
                g.blue_jumps->push_back(move);
            }
        }
        const Jump jump = apply_jump(g.standing.board, move, mover, g.settings.level);
        // The new score reaches the panel on the next pass or, after the last jump, in
        // final_tally.
        g.standing.score[mover] = add_points(g.standing.score[mover], jump.points);
        show_jump(g.screen, jump, mover);
        mover = opponent_of(mover);
    }
    return GameEnd::over;
}

void final_tally(Game& g) {
    show_score_panel(g.screen, g.settings, g.standing);
    const Tally tally = count_pieces(g.standing.board, g.standing.score, g.settings.level);
    show_tally(g.screen, tally);
    // Replaces the scores instead of adding, since count_pieces was given the points so far.
    g.standing.score = tally.score;
    g.standing.winner = tally.winner;
}

}  // namespace game

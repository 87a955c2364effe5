/*
 * Plays a run again from its seed to find the total and level it must have ended with. replay
 * deals game after game, takes Blue's moves and the replies between games from the given answers,
 * and lets the computer move for Red. One random source serves the deals and Red's moves through
 * the whole run, so one draw more or less would change everything after it. accounts_for compares
 * the outcome with what a record claims.
 */
#include "league/replay.h"

#include "game/board.h"
#include "game/computer.h"
#include "platform/random.h"

namespace league {
namespace {

constexpr Replayed INVALID{false, 0, 0};

// The answers still to come, one at a time.
class Answers {
  public:
    explicit Answers(std::span<const Answer> answers) : answers_(answers) {}
    bool ended() const { return next_ == answers_.size(); }
    // Only to be called while ended() is false; there is no check of its own.
    const Answer& take() { return answers_[next_++]; }

  private:
    std::span<const Answer> answers_;
    std::size_t next_ = 0;
};

// The run's end after its last answer: the answers must end there too.
Replayed ends_here(const Answers& answers, std::int16_t total, int level) {
    return answers.ended() ? Replayed{true, total, level} : INVALID;
}

}  // namespace

Replayed replay(std::uint32_t seed, std::span<const Answer> given) {
    platform::LcgRandom random;
    random.seed(seed);
    Answers answers(given);
    // The level can end below this: a quit in the first game gives a valid result with total 0 and
    // level 0.
    int level = 1;
    std::int16_t total = 0;
    for (;;) {
        game::Board board = game::deal_board(random).board;
        // Points start again with each game; only a game Blue wins adds its score to `total`.
        game::PerSide<std::int16_t> score{};
        game::Side mover = game::Side::blue;
        while (!game::game_is_over(board)) {
            game::Move move;
            if (mover == game::Side::red) {
                move = game::computer_move(board, level, random);
            } else {
                if (answers.ended()) {
                    // Cut short by the caller's limit in a game: the level goes down as at a quit.
                    return {true, total, level - 1};
                }
                const Answer& answer = answers.take();
                if (answer.kind == AnswerKind::quit) {
                    return ends_here(answers, total, level - 1);
                }
                // Legality is tested against the board as replayed so far, before the jump is
                // applied, so one wrong answer ends the whole replay.
                if (answer.kind != AnswerKind::move ||
                    !game::is_legal_jump(board, answer.move, game::Side::blue)) {
                    return INVALID;
                }
                move = answer.move;
            }
            const game::Jump jump = game::apply_jump(board, move, mover, level);
            score[mover] = game::add_points(score[mover], jump.points);
            mover = game::opponent_of(mover);
        }
        const game::Tally tally = game::count_pieces(board, score, level);
        if (tally.winner == game::Side::red) {
            // No question after a lost game: the run ends a level lower.
            return ends_here(answers, total, level - 1);
        }
        // With no winner the total stays as it is, but the question is still asked and takes an
        // answer.
        if (tally.winner == game::Side::blue) {
            total = game::add_points(total, tally.score[game::Side::blue]);
        }
        if (answers.ended()) {
            return {true, total, level};  // cut short at "Continue?"
        }
        const Answer& answer = answers.take();
        if (answer.kind == AnswerKind::stop) {
            return ends_here(answers, total, level);
        }
        if (answer.kind != AnswerKind::go_on) {
            return INVALID;
        }
        // The level rises only when the run goes on after a win. Win, go on, then quit in the
        // second game: 1 becomes 2, then 1 again. Win and stop leaves it at 1.
        if (tally.winner == game::Side::blue) {
            ++level;
        }
    }
}

bool accounts_for(std::uint32_t seed, std::int16_t total, int level,
                  std::span<const Answer> answers) {
    // Replaying no answers would give level 0, so without this case a run that entered nothing
    // would fail at any other level. A total of 0 with answers is still replayed.
    if (total == 0 && answers.empty()) {
        return true;
    }
    const Replayed replayed = replay(seed, answers);
    return replayed.valid && replayed.total == total && replayed.level == level;
}

}  // namespace league

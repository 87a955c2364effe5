// A match between two nodes as this run plays it: the link to the other run, what each has said
// to the other, the side each plays, and how the other side ended it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "game/board.h"
#include "game/chat.h"
#include "game/opponent.h"
#include "nodes/neighbours.h"
#include "nodes/peer_messages.h"
#include "platform/platform.h"
#include "terminal/terminal.h"

namespace nodes {

// How the other side ended the match; `unanswered` when it did not greet in time.
enum class MatchEnd { quit, hang_up, time_up, idle, gone, broken, unanswered };

// What the other run said of itself.
struct OtherPlayer {
    std::string name;
    int node = 0;
};

class Pairing;

// The turns of the other side: the commands that this run's caller may give meanwhile, and the
// other run's move.
class OtherRunTurns final : public game::TurnInputs {
  public:
    OtherRunTurns(Pairing& pairing, terminal::Terminal& t) : pairing_(pairing), t_(t) {}
    terminal::Waited<game::TurnInput> next(const game::TurnState& state) override;

  private:
    Pairing& pairing_;
    terminal::Terminal& t_;
};

class Pairing final : public Neighbour, public game::Opponent {
  public:
    // A match over `link` in which this run plays `own_side`, judged on `board`, the board of
    // this run's game; the other side's chat lines are shown as `chat` stands.
    Pairing(std::unique_ptr<platform::Link> link, game::Side own_side, const game::Board& board,
            game::ChatState& chat, terminal::Terminal& t);

    // The greeting: this run's player; and, from Blue, the deal's seed after it. Blue greets as
    // soon as it is joined, Red once Blue's greeting has come, so that Red's greeting says it is
    // still there when the match begins. False, and the pairing ended, when it could not be sent.
    bool greet(int node, std::string_view name, std::optional<std::uint32_t> seed);
    // True once the other run has greeted, and sent the seed when it plays Blue.
    bool greeted() const;
    // Wanted by a wait for the greeting: news_for_waiter is true once it has come. Past
    // `deadline_ms` on the steady clock the pairing ends as unanswered.
    void await_greeting(std::int64_t deadline_ms) { greeting_deadline_ms_ = deadline_ms; }
    void stop_awaiting_greeting() { greeting_deadline_ms_.reset(); }
    const std::optional<OtherPlayer>& other() const { return other_; }
    std::optional<std::uint32_t> seed() const { return seed_; }

    // The game is over: the other run leaving is no news from now on.
    void finish();
    // Tells the other run why this one ends, when the match is still on.
    void say_goodbye(ByeReason why);
    // How the other side ended the match; nothing while it is on, or after it was finished.
    std::optional<MatchEnd> ended() const { return end_; }

    // The other side's move, once it came and until its turn takes it.
    std::optional<game::Move> take_move();

    std::vector<int> handles() const override;
    std::optional<terminal::Stop> take_news(terminal::Terminal& t) override;
    bool news_for_waiter() const override;
    std::optional<std::int64_t> due_ms() const override;
    void chat_line_entered(std::string_view line) override;

    game::Side side() const override { return game::opponent_of(progress_.own_side); }
    game::TurnInputs& inputs() override { return inputs_; }
    void tell_move(game::Move move) override;
    void tell_quit() override;

  private:
    // False when the link has gone, or cannot take it.
    bool send(const PeerMessage& message);
    // Handles one message from the other run; true when it ends the match.
    bool take_message(terminal::Terminal& t, const PeerMessage& message);
    void end(MatchEnd why);

    std::unique_ptr<platform::Link> link_;
    const game::Board& board_;
    game::ChatState& chat_;
    PeerReader reader_;
    PeerProgress progress_;
    OtherRunTurns inputs_;
    std::optional<OtherPlayer> other_;
    std::optional<std::uint32_t> seed_;
    std::optional<game::Move> move_;
    std::optional<MatchEnd> end_;
    std::optional<std::int64_t> greeting_deadline_ms_;
    bool finished_ = false;
};

// Text as the other run takes it: a control byte or DEL, which it would refuse, shows as '?'.
std::string text_for_other_runs(std::string_view text);

// What the caller is told when the other side ended the match.
std::string match_end_text(MatchEnd why, std::string_view other_name);

}  // namespace nodes

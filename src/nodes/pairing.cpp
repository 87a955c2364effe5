/*
 * Plays one match against another run over a link. take_news moves bytes from the link into the
 * reader; each parsed message is judged by accept_message, then kept as the greeting, seed or
 * move, shown as chat, or taken as the end. Waits learn of these through news_for_waiter, and
 * OtherRunTurns::next collects the move. In the other direction, tell_move, tell_quit and
 * chat_line_entered send this side's part. end records how the other side stopped and drops the
 * link, while finish closes the link without recording a reason.
 */
#include "nodes/pairing.h"

#include <algorithm>
#include <utility>

#include "game/commands.h"
#include "game/turn_keys.h"
#include "terminal/keys.h"
#include "terminal/limits.h"

namespace nodes {
namespace {

// The most bytes taken from the link at one look; the rest waits for the next.
constexpr std::size_t RECEIVE_CHUNK = 4096;

// `gone` leaves the switch for the last return, which also gives a result for a value outside the
// enum.
MatchEnd end_of(ByeReason why) {
    switch (why) {
        case ByeReason::hang_up:
            return MatchEnd::hang_up;
        case ByeReason::time_up:
            return MatchEnd::time_up;
        case ByeReason::idle:
            return MatchEnd::idle;
        case ByeReason::gone:
            break;
    }
    return MatchEnd::gone;
}

// The caller does not count as idle while the other side is to move.
class WaitingOnTheOtherSide {
  public:
    explicit WaitingOnTheOtherSide(terminal::Terminal& t) : t_(t) {
        terminal::wait_on_another(t_, true);
    }
    // Runs on every way out of the wait, a stop or an exception included. A copy would clear the
    // mark while the first object still stands, hence no copying.
    ~WaitingOnTheOtherSide() { terminal::wait_on_another(t_, false); }
    WaitingOnTheOtherSide(const WaitingOnTheOtherSide&) = delete;
    WaitingOnTheOtherSide& operator=(const WaitingOnTheOtherSide&) = delete;

  private:
    terminal::Terminal& t_;
};

}  // namespace

std::string text_for_other_runs(std::string_view text) {
    std::string shown(text);
    for (char& c : shown) {
        // The cast keeps bytes of 128 and above, negative where char is signed, from being
        // replaced. "a", tab, "b" becomes "a?b", so the length stays the same.
        if (static_cast<unsigned char>(c) < 32 || c == 127) {
            c = '?';
        }
    }
    return shown;
}

terminal::Waited<game::TurnInput> OtherRunTurns::next(const game::TurnState& state) {
    const WaitingOnTheOtherSide waiting(t_);
    for (;;) {
        // Looked for before each wait, so a move that came in earlier is played at once.
        if (const std::optional<game::Move> move = pairing_.take_move()) {
            return game::TurnInput{*move};
        }
        const terminal::Waited<terminal::KeyOrNews> got = terminal::read_key_or_news(t_);
        if (!got) {
            return got.stop();
        }
        // News alone, or a key this turn does not take, leads round the loop to look for a move
        // again.
        const platform::Key* key = std::get_if<platform::Key>(&*got);
        if (key != nullptr && game::takes_key(state, *key)) {
            return game::TurnInput{*key};
        }
    }
}

Pairing::Pairing(std::unique_ptr<platform::Link> link, game::Side own_side,
                 const game::Board& board, game::ChatState& chat, terminal::Terminal& t)
    : link_(std::move(link)), board_(board), chat_(chat), inputs_(*this, t) {
    progress_.own_side = own_side;
}

bool Pairing::greet(int node, std::string_view name, std::optional<std::uint32_t> seed) {
    bool sent = send(Hello{static_cast<std::uint16_t>(node), text_for_other_runs(name)});
    if (seed) {
        seed_ = seed;
        // Without this note the other side's first MOVE would be refused as out of order, as no
        // SEED ever comes from it.
        note_own_seed(progress_);
        sent = sent && send(Seed{*seed});
    }
    if (!sent) {
        end(MatchEnd::gone);
    }
    return sent;
}

bool Pairing::greeted() const {
    // seed_ is filled by greet when this side deals and by take_message when the other does, so
    // one test serves both sides.
    return other_.has_value() && seed_.has_value();
}

void Pairing::finish() {
    finished_ = true;
    link_.reset();
}

void Pairing::say_goodbye(ByeReason why) {
    // A BYE goes out only while neither side has ended the match; the link is closed either way.
    if (!finished_ && !end_ && link_) {
        send(Bye{why});
    }
    finish();
}

std::optional<game::Move> Pairing::take_move() {
    // The exchange empties the slot, so each move is played once.
    return std::exchange(move_, std::nullopt);
}

std::vector<int> Pairing::handles() const {
    if (!link_) {
        return {};
    }
    return {link_->handle()};
}

std::optional<terminal::Stop> Pairing::take_news(terminal::Terminal& t) {
    if (!link_) {
        return std::nullopt;
    }
    // Tested before the link is read: a greeting still unread when the deadline passes comes too
    // late.
    if (const std::optional<std::int64_t> due = due_ms();
        due && t.limits.clock != nullptr && terminal::steady_ms(*t.limits.clock) >= *due) {
        end(MatchEnd::unanswered);
        return terminal::Stop::match_over;
    }
    std::string bytes;
    // A closed link is acted on only after the bytes it gave have been parsed, so a QUIT sent just
    // before closing ends the match as quit, not as gone.
    bool open = link_->receive(bytes, RECEIVE_CHUNK);
    if (open && !bytes.empty() && greeting_deadline_ms_) {
        // Before the match begins, an end that came with the greeting counts with it: a joiner
        // who greets and goes at once has not begun a match.
        open = link_->receive(bytes, RECEIVE_CHUNK - std::min(bytes.size(), RECEIVE_CHUNK));
    }
    reader_.feed(bytes);
    while (std::optional<PeerInput> input = reader_.next()) {
        if (std::holds_alternative<PeerFault>(*input)) {
            end(MatchEnd::broken);
            return terminal::Stop::match_over;
        }
        if (take_message(t, std::get<PeerMessage>(*input))) {
            return terminal::Stop::match_over;
        }
    }
    if (!open) {
        if (finished_) {
            link_.reset();
            return std::nullopt;
        }
        end(MatchEnd::gone);
        return terminal::Stop::match_over;
    }
    return std::nullopt;
}

bool Pairing::take_message(terminal::Terminal& t, const PeerMessage& message) {
    // Judged before anything is stored, so the branches below see only messages that are in order
    // and, for a move, legal on the board.
    if (const std::optional<PeerFault> fault = accept_message(progress_, board_, message)) {
        end(MatchEnd::broken);
        return true;
    }
    if (const Hello* hello = std::get_if<Hello>(&message)) {
        other_ = OtherPlayer{hello->name, hello->node};
        return false;
    }
    if (const Seed* seed = std::get_if<Seed>(&message)) {
        seed_ = seed->value;
        return false;
    }
    if (const MoveMessage* move = std::get_if<MoveMessage>(&message)) {
        // One slot is enough: accept_message refuses a second MOVE until this side has made its
        // own.
        move_ = move->move;
        return false;
    }
    if (const ChatMessage* chat = std::get_if<ChatMessage>(&message)) {
        game::show_chat_line(t, chat_, other_ ? std::string_view(other_->name) : "", chat->line);
        return false;
    }
    if (std::holds_alternative<QuitMessage>(message)) {
        end(MatchEnd::quit);
        return true;
    }
    end(end_of(std::get<Bye>(message).why));
    return true;
}

void Pairing::end(MatchEnd why) {
    // Once this side has finished, a later end is not recorded, and ended() keeps what it held.
    if (finished_) {
        return;
    }
    end_ = why;
    link_.reset();
}

bool Pairing::news_for_waiter() const {
    // A move wakes any wait. A greeting or an end counts only while a greeting deadline is set, so
    // await_greeting must come before that wait.
    return move_.has_value() ||
           (greeting_deadline_ms_.has_value() && (greeted() || end_.has_value()));
}

std::optional<std::int64_t> Pairing::due_ms() const {
    // The deadline stops counting once the greeting is complete or the match has ended, even if
    // nobody has cleared it yet.
    if (!greeting_deadline_ms_ || !link_ || end_ || greeted()) {
        return std::nullopt;
    }
    return greeting_deadline_ms_;
}

void Pairing::chat_line_entered(std::string_view line) {
    if (link_ && !finished_) {
        send(ChatMessage{text_for_other_runs(line)});
    }
}

void Pairing::tell_move(game::Move move) {
    // The turn passes before the message leaves, so the answer is judged with the other side to
    // move.
    note_own_move(progress_);
    send(MoveMessage{move});
}

void Pairing::tell_quit() {
    // The link closes at once, so nothing the other run does afterwards is taken as its leaving.
    send(QuitMessage{});
    finish();
}

bool Pairing::send(const PeerMessage& message) {
    // In a match, a link that cannot take a message is gone, and the next look at it says so.
    return link_ && link_->send(encode_message(message));
}

std::string match_end_text(MatchEnd why, std::string_view other_name) {
    const std::string name(other_name);
    switch (why) {
        case MatchEnd::quit:
            return name + " has quit the game.";
        case MatchEnd::hang_up:
            return name + " has hung up.";
        case MatchEnd::time_up:
            return name + "'s time is up.";
        case MatchEnd::idle:
            return name + " was idle too long.";
        case MatchEnd::gone:
            break;
        case MatchEnd::broken:
            return name + "'s node broke the rules of the match.";
        case MatchEnd::unanswered:
            return name + " did not answer.";
    }
    return name + " has left the game.";
}

}  // namespace nodes

#include "run/lobby.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "nodes/pairing.h"
#include "nodes/posts.h"
#include "run/program_state.h"
#include "run/seed.h"
#include "run/version_screen.h"
#include "terminal/keys.h"
#include "terminal/limits.h"
#include "terminal/message_rows.h"
#include "terminal/palette.h"
#include "terminal/screen.h"

namespace run {
namespace {

namespace colour = terminal::colour;

constexpr int LEFT = 17;
constexpr int CHOICE_ROW = 22;
constexpr int CALLERS_ROW = 14;

// Wakes the lobby when callers come to wait or go: news for the lobby's own key wait. It keeps
// the posts standing, looking again only at those the watch names.
class LobbyWatch final : public nodes::Neighbour {
  public:
    explicit LobbyWatch(platform::MeetingPlace& place)
        : place_(place),
          watch_(place.watch(nodes::POST_PREFIX)),
          posts_(place.names(nodes::POST_PREFIX)) {}

    std::vector<int> handles() const override {
        if (!watch_) {
            return {};
        }
        return {watch_->handle()};
    }
    std::optional<terminal::Stop> take_news(terminal::Terminal& t) override {
        if (watch_ && t.console.may_be_ready(watch_->handle())) {
            platform::PlaceChanges found = watch_->changes();
            pending_.all = pending_.all || found.all;
            pending_.names.insert(pending_.names.end(), found.names.begin(), found.names.end());
        }
        return std::nullopt;
    }
    bool news_for_waiter() const override { return pending_.any(); }

    const std::vector<std::string>& posts() const { return posts_; }
    // Brings the posts up to date with what the watch saw: true when they may have changed.
    bool take_change() {
        if (!pending_.any()) {
            return false;
        }
        if (pending_.all) {
            posts_ = place_.names(nodes::POST_PREFIX);
        } else {
            for (const std::string& name : pending_.names) {
                const auto at = std::lower_bound(posts_.begin(), posts_.end(), name);
                const bool listed = at != posts_.end() && *at == name;
                if (place_.stands(name) != listed) {
                    listed ? posts_.erase(at) : posts_.insert(at, name);
                }
            }
        }
        pending_ = {};
        return true;
    }

  private:
    platform::MeetingPlace& place_;
    std::unique_ptr<platform::PlaceWatch> watch_;
    std::vector<std::string> posts_;
    platform::PlaceChanges pending_;
};

// Keeps a neighbour on the run's list while it is in scope.
class Listening {
  public:
    Listening(nodes::Neighbours& neighbours, nodes::Neighbour& neighbour)
        : neighbours_(neighbours), neighbour_(neighbour) {
        neighbours_.add(neighbour_);
    }
    ~Listening() { neighbours_.remove(neighbour_); }
    Listening(const Listening&) = delete;
    Listening& operator=(const Listening&) = delete;

  private:
    nodes::Neighbours& neighbours_;
    nodes::Neighbour& neighbour_;
};

void show_choice_line(terminal::Terminal& t, int colour, std::string_view text) {
    terminal::put_text_at(t, LEFT, CHOICE_ROW, colour::BLACK, terminal::blanks(62));
    terminal::put_text_at(t, LEFT, CHOICE_ROW, colour, text);
}

void show_note(terminal::Terminal& t, std::string_view note) {
    terminal::blank_message(t, terminal::LOBBY_NOTE);
    terminal::show_message(t, terminal::LOBBY_NOTE, colour::YELLOW, note);
}

void draw_choice(terminal::Terminal& t, int row, std::string_view key, std::string_view text) {
    terminal::put_text_at(t, LEFT + 2, row, colour::LIGHT_CYAN, key);
    terminal::put_text(t, colour::CYAN, "  ");
    terminal::put_text(t, colour::CYAN, text);
}

void draw_callers(terminal::Terminal& t, const std::vector<nodes::WaitingCaller>& callers) {
    terminal::put_text_at(
        t, LEFT, CALLERS_ROW, colour::CYAN,
        callers.empty() ? "No caller is waiting to be joined." : "Callers waiting to be joined:");
    int row = CALLERS_ROW + 1;
    for (const nodes::WaitingCaller& caller : callers) {
        const std::string key(1, static_cast<char>('1' + row - CALLERS_ROW - 1));
        std::string where = caller.node ? " on node " + std::to_string(*caller.node) : "";
        terminal::put_text_at(t, LEFT + 2, row, colour::LIGHT_CYAN, key);
        terminal::put_text(t, colour::LIGHT_GREY, "  ");
        terminal::put_text(t, colour::LIGHT_GREY, caller.name);
        terminal::put_text(t, colour::CYAN, where);
        ++row;
    }
}

// The list of callers drawn again over the one shown before.
void redraw_callers(terminal::Terminal& t, const std::vector<nodes::WaitingCaller>& callers) {
    for (int row = CALLERS_ROW; row <= CALLERS_ROW + nodes::LISTED_CALLERS; ++row) {
        terminal::put_text_at(t, LEFT, row, colour::BLACK, terminal::blanks(62));
    }
    draw_callers(t, callers);
    show_choice_line(t, colour::GREEN, "Your choice? ");
}

void draw_lobby(terminal::Terminal& t, const std::vector<nodes::WaitingCaller>& callers,
                std::string_view note) {
    terminal::set_color(t, colour::LIGHT_GREY, colour::BLACK);
    terminal::clear_screen(t);
    draw_title_boxes(t);
    terminal::put_text_at(t, LEFT, 8, colour::CYAN, "Player two:");
    draw_choice(t, 10, "K", "Someone at this keyboard");
    draw_choice(t, 11, "W", "A caller on another node: wait to be joined");
    draw_choice(t, 12, "R", "Look again for callers waiting");
    draw_callers(t, callers);
    if (!note.empty()) {
        show_note(t, note);
    }
    show_choice_line(t, colour::GREEN, "Your choice? ");
}

// The room of the meeting place where the posts stand (the run's start made sure it is there).
platform::MeetingPlace& posts_of(const Program& p) {
    platform::MeetingPlace* posts = p.meeting_place->room(std::string(nodes::POSTS_ROOM));
    return posts != nullptr ? *posts : *p.meeting_place;
}

std::string_view own_name(const Program& p) {
    return p.settings.player_name[game::Side::blue].text();
}

int own_node(const Program& p) {
    return p.term.caller.node.value_or(0);
}

// How long the caller who waits gives a joiner to greet back once greeted: the joiner's run
// answers at once, so only a silent or stalled connection takes this long.
constexpr std::int64_t JOINER_GREETING_MS = 5'000;
// How long a joiner waits for the greeting of the caller joined, who may be greeting another
// joiner first.
constexpr std::int64_t WAITER_GREETING_MS = 30'000;

// The match is on: both names stand where their sides are, and the deal is seeded alike.
void begin_match(Program& p, std::unique_ptr<nodes::Pairing> pairing) {
    pairing->stop_awaiting_greeting();
    const game::Side own_side = game::opponent_of(pairing->side());
    const game::PlayerName own = p.settings.player_name[game::Side::blue];
    p.settings.player_name[own_side] = own;
    p.settings.player_name[pairing->side()] = game::PlayerName(pairing->other()->name);
    p.platform.random.seed(*pairing->seed());
    p.pairing = std::move(pairing);
    p.neighbours.add(*p.pairing);
    p.game.opponent = p.pairing.get();
}

// Waits up to `wait_ms` for the greeting of the run at the other end of a new pairing: true once
// it came; false when a key came (the caller gave up), or the pairing ended (the other run went,
// broke the rules or did not greet in time), which Pairing::ended then says.
terminal::Waited<bool> await_greeting(Program& p, nodes::Pairing& pairing, std::int64_t wait_ms) {
    pairing.await_greeting(terminal::steady_ms(p.platform.clock) + wait_ms);
    Listening listening(p.neighbours, pairing);
    for (;;) {
        if (pairing.ended()) {
            return false;
        }
        const terminal::Waited<terminal::KeyOrNews> got = terminal::read_key_or_news(p.term);
        if (got == terminal::Stop::match_over) {
            return false;
        }
        if (!got) {
            return got.stop();
        }
        if (!std::holds_alternative<terminal::News>(*got)) {
            return false;  // a key: the caller gave up
        }
        if (pairing.greeted()) {
            return true;
        }
    }
}

// Caller waiting to be joined is not idle: no idle time runs while the caller waits.
class WaitingToBeJoined {
  public:
    explicit WaitingToBeJoined(terminal::Terminal& t) : t_(t) {
        terminal::wait_on_another(t_, true);
    }
    ~WaitingToBeJoined() { terminal::wait_on_another(t_, false); }
    WaitingToBeJoined(const WaitingToBeJoined&) = delete;
    WaitingToBeJoined& operator=(const WaitingToBeJoined&) = delete;

  private:
    terminal::Terminal& t_;
};

// Waits at the post for the next caller to join: the link; nothing when the caller stopped
// waiting. A key that answers a notice shown (a time warning) keeps the wait.
terminal::Waited<std::unique_ptr<platform::Link>> next_joiner(Program& p, nodes::Post& post) {
    Listening listening(p.neighbours, post);
    for (;;) {
        show_choice_line(p.term, colour::GREEN,
                         "Waiting to be joined. Press any key to stop waiting.");
        const terminal::Waited<terminal::KeyOrNews> got = terminal::read_key_or_news(p.term);
        if (!got) {
            return got.stop();
        }
        if (!std::holds_alternative<terminal::News>(*got)) {
            if (p.term.limits.notice_answered) {
                continue;  // the key answered a notice, a time warning say
            }
            return std::unique_ptr<platform::Link>();  // a key: the caller stopped waiting
        }
        if (std::unique_ptr<platform::Link> link = post.take_joiner()) {
            return link;
        }
    }
}

// Waits at a post until a caller joins: true when the match is on; false when the caller stopped
// waiting. While one joiner is greeted the post takes no other: the next waits at it, and is
// taken when that pairing came to nothing.
terminal::Waited<bool> wait_to_be_joined(Program& p, std::string& note) {
    platform::Clock& clock = p.platform.clock;
    std::unique_ptr<platform::Listener> listener = posts_of(p).listen(nodes::post_name(
        clock.steady_ns(), p.term.caller.node, nodes::text_for_other_runs(own_name(p))));
    if (!listener) {
        note = "No caller can join you now.";
        return false;
    }
    nodes::Post post(std::move(listener));
    const WaitingToBeJoined waiting(p.term);
    for (;;) {
        terminal::Waited<std::unique_ptr<platform::Link>> link = next_joiner(p, post);
        if (!link) {
            return link.stop();
        }
        if (!*link) {
            return false;
        }
        auto pairing = std::make_unique<nodes::Pairing>(std::move(*link), game::Side::blue,
                                                        p.game.standing.board, p.game.chat, p.term);
        if (!pairing->greet(
                own_node(p), own_name(p),
                run_seed(clock.now_seconds(), p.platform.process.id(), clock.steady_ns()))) {
            continue;  // the joiner went before the greeting: the post stands again
        }
        const terminal::Waited<bool> greeted = await_greeting(p, *pairing, JOINER_GREETING_MS);
        if (!greeted) {
            return greeted.stop();
        }
        if (*greeted) {
            begin_match(p, std::move(pairing));
            return true;
        }
        if (!pairing->ended()) {
            return false;  // a key: the caller stopped waiting
        }
        // The joiner went, broke the rules or kept silent before the match began: the post
        // stands again.
    }
}

// Joins a waiting caller: true when the match is on; false, with `note` saying why, when not.
// The joiner greets only once the greeting of the caller joined has come: a joiner who gives up
// before then has said nothing, and leaves that caller waiting.
terminal::Waited<bool> join(Program& p, const nodes::WaitingCaller& caller, std::string& note) {
    std::unique_ptr<platform::Link> link = posts_of(p).connect(caller.post);
    if (!link) {
        note = caller.name + " is no longer waiting.";
        return false;
    }
    auto pairing = std::make_unique<nodes::Pairing>(std::move(link), game::Side::red,
                                                    p.game.standing.board, p.game.chat, p.term);
    show_choice_line(p.term, colour::GREEN,
                     "Joining " + caller.name + ". Press any key to give up.");
    const terminal::Waited<bool> greeted = await_greeting(p, *pairing, WAITER_GREETING_MS);
    if (!greeted) {
        return greeted.stop();
    }
    if (*greeted && pairing->greet(own_node(p), own_name(p), std::nullopt)) {
        begin_match(p, std::move(pairing));
        return true;
    }
    if (pairing->ended()) {
        note = pairing->ended() == nodes::MatchEnd::unanswered
                   ? caller.name + " did not answer."
                   : caller.name + " is no longer waiting.";
    }
    return false;
}

std::string lobby_keys(const std::vector<nodes::WaitingCaller>& callers) {
    std::string keys = "KkWwRr";
    for (std::size_t i = 0; i < callers.size(); ++i) {
        keys += static_cast<char>('1' + i);
    }
    return keys;
}

// The lobby's key, the list of callers drawn again whenever it changes meanwhile.
terminal::Waited<char> choose_in_lobby(Program& p, LobbyWatch& watch,
                                       std::vector<nodes::WaitingCaller>& callers) {
    Listening listening(p.neighbours, watch);
    for (;;) {
        const terminal::Waited<std::optional<char>> key =
            terminal::choose_key_or_news(p.term, lobby_keys(callers));
        if (!key) {
            return key.stop();
        }
        if (*key) {
            return **key;
        }
        if (!watch.take_change()) {
            continue;
        }
        std::vector<nodes::WaitingCaller> now = nodes::callers_among(watch.posts());
        if (now != callers) {
            callers = std::move(now);
            redraw_callers(p.term, callers);
        }
    }
}

}  // namespace

terminal::Waited<bool> choose_opponent(Program& p) {
    std::string note;
    for (;;) {
        // Watched from before the look, so that no caller who comes after it goes unseen; and
        // only while the caller chooses, so that the posts of others cost a waiting caller
        // nothing.
        std::optional<LobbyWatch> watch(std::in_place, posts_of(p));
        std::vector<nodes::WaitingCaller> callers = nodes::callers_among(watch->posts());
        draw_lobby(p.term, callers, note);
        note.clear();
        const terminal::Waited<char> key = choose_in_lobby(p, *watch, callers);
        watch.reset();
        if (!key) {
            return key.stop();
        }
        terminal::Waited<bool> matched = false;
        switch (*key) {
            case 'K':
            case 'k':
                return false;
            case 'W':
            case 'w':
                matched = wait_to_be_joined(p, note);
                break;
            case 'R':
            case 'r':
                break;
            default:
                matched = join(p, callers[static_cast<std::size_t>(*key - '1')], note);
                break;
        }
        if (!matched || *matched) {
            return matched;
        }
    }
}

}  // namespace run

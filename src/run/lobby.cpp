#include "run/lobby.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <variant>
#include <vector>

#include "nodes/hex_text.h"
#include "nodes/pairing.h"
#include "run/program_state.h"
#include "run/seed.h"
#include "run/version_screen.h"
#include "terminal/keys.h"
#include "terminal/message_rows.h"
#include "terminal/palette.h"
#include "terminal/screen.h"

namespace program {
namespace {

namespace colour = terminal::colour;

constexpr std::string_view POST_PREFIX = "wait-";
constexpr int SINCE_DIGITS = 20;
constexpr int LEFT = 17;
constexpr int CHOICE_ROW = 22;

std::optional<std::uint64_t> number_of(std::string_view digits) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

// A post of the meeting place: a caller waiting to be joined, listening there until joined.
class Post final : public Neighbour {
  public:
    explicit Post(std::unique_ptr<platform::Listener> listener) : listener_(std::move(listener)) {}

    std::vector<int> handles() const override {
        if (!listener_ || joiner_) {
            return {};
        }
        return {listener_->handle()};
    }
    std::optional<terminal::Stop> take_news(terminal::Terminal& /*t*/) override {
        if (listener_ && !joiner_) {
            joiner_ = listener_->accept();
        }
        return std::nullopt;
    }
    bool news_for_waiter() const override { return joiner_ != nullptr; }

    std::unique_ptr<platform::Link> take_joiner() { return std::move(joiner_); }

  private:
    std::unique_ptr<platform::Listener> listener_;
    std::unique_ptr<platform::Link> joiner_;
};

// Keeps a neighbour on the run's list while it is in scope.
class Listening {
  public:
    Listening(Neighbours& neighbours, Neighbour& neighbour)
        : neighbours_(neighbours), neighbour_(neighbour) {
        neighbours_.add(neighbour_);
    }
    ~Listening() { neighbours_.remove(neighbour_); }
    Listening(const Listening&) = delete;
    Listening& operator=(const Listening&) = delete;

  private:
    Neighbours& neighbours_;
    Neighbour& neighbour_;
};

std::vector<WaitingCaller> callers_waiting(Program& p) {
    std::vector<WaitingCaller> callers;
    for (const std::string& name : p.meeting_place->names()) {
        if (std::optional<WaitingCaller> caller = waiting_caller(name)) {
            callers.push_back(std::move(*caller));
            if (static_cast<int>(callers.size()) == LISTED_CALLERS) {
                break;
            }
        }
    }
    return callers;
}

void show_choice_line(Program& p, int colour, std::string_view text) {
    terminal::put_text_at(p.term, LEFT, CHOICE_ROW, colour::BLACK, terminal::blanks(62));
    terminal::put_text_at(p.term, LEFT, CHOICE_ROW, colour, text);
}

void show_note(Program& p, std::string_view note) {
    terminal::blank_message(p.term, terminal::LOBBY_NOTE);
    terminal::show_message(p.term, terminal::LOBBY_NOTE, colour::YELLOW, note);
}

void draw_choice(Program& p, int row, std::string_view key, std::string_view text) {
    terminal::put_text_at(p.term, LEFT + 2, row, colour::LIGHT_CYAN, key);
    terminal::put_text(p.term, colour::CYAN, "  ");
    terminal::put_text(p.term, colour::CYAN, text);
}

void draw_lobby(Program& p, const std::vector<WaitingCaller>& callers, std::string_view note) {
    terminal::Terminal& t = p.term;
    terminal::set_color(t, colour::LIGHT_GREY, colour::BLACK);
    terminal::clear_screen(t);
    draw_title_boxes(p.term);
    terminal::put_text_at(t, LEFT, 8, colour::CYAN, "Player two:");
    draw_choice(p, 10, "K", "Someone at this keyboard");
    draw_choice(p, 11, "W", "A caller on another node: wait to be joined");
    draw_choice(p, 12, "R", "Look again for callers waiting");
    terminal::put_text_at(
        t, LEFT, 14, colour::CYAN,
        callers.empty() ? "No caller is waiting to be joined." : "Callers waiting to be joined:");
    int row = 15;
    for (const WaitingCaller& caller : callers) {
        const std::string key(1, static_cast<char>('1' + row - 15));
        std::string where = caller.node ? " on node " + std::to_string(*caller.node) : "";
        terminal::put_text_at(t, LEFT + 2, row, colour::LIGHT_CYAN, key);
        terminal::put_text(t, colour::LIGHT_GREY, "  ");
        terminal::put_text(t, colour::LIGHT_GREY, caller.name);
        terminal::put_text(t, colour::CYAN, where);
        ++row;
    }
    if (!note.empty()) {
        show_note(p, note);
    }
    show_choice_line(p, colour::GREEN, "Your choice? ");
}

std::string_view own_name(const Program& p) {
    return p.settings.player_name[game::Side::blue].text();
}

int own_node(const Program& p) {
    return p.term.caller.node.value_or(0);
}

// The match is on: both names stand where their sides are, and the deal is seeded alike.
void begin_match(Program& p, std::unique_ptr<Pairing> pairing) {
    pairing->await_greeting(false);
    const game::Side own_side = game::opponent_of(pairing->side());
    const game::PlayerName own = p.settings.player_name[game::Side::blue];
    p.settings.player_name[own_side] = own;
    p.settings.player_name[pairing->side()] = game::PlayerName(pairing->other()->name);
    p.platform.random.seed(*pairing->seed());
    p.pairing = std::move(pairing);
    p.neighbours.add(*p.pairing);
    p.game.opponent = p.pairing.get();
}

// Waits for the greeting of the run at the other end of a new pairing: true once it came, false
// when the caller gave up, or the other run went, with `note` saying so.
terminal::Waited<bool> await_greeting(Program& p, Pairing& pairing) {
    Listening listening(p.neighbours, pairing);
    pairing.await_greeting(true);
    for (;;) {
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
        if (pairing.ended()) {
            return false;
        }
        if (pairing.greeted()) {
            return true;
        }
    }
}

// Waits at a post until a caller joins: true when the match is on; false when the caller stopped
// waiting.
terminal::Waited<bool> wait_to_be_joined(Program& p, std::string& note) {
    platform::Clock& clock = p.platform.clock;
    std::unique_ptr<platform::Listener> listener = p.meeting_place->listen(
        post_name(clock.steady_ns(), p.term.caller.node, text_for_other_runs(own_name(p))));
    if (!listener) {
        note = "No caller can join you now.";
        return false;
    }
    Post post(std::move(listener));
    Listening listening(p.neighbours, post);
    for (;;) {
        show_choice_line(p, colour::GREEN, "Waiting to be joined. Press any key to stop waiting.");
        const terminal::Waited<terminal::KeyOrNews> got = terminal::read_key_or_news(p.term);
        if (!got) {
            return got.stop();
        }
        if (!std::holds_alternative<terminal::News>(*got)) {
            return false;  // a key: the caller stopped waiting
        }
        std::unique_ptr<platform::Link> link = post.take_joiner();
        if (!link) {
            continue;
        }
        auto pairing = std::make_unique<Pairing>(std::move(link), game::Side::blue,
                                                 p.game.standing.board, p.game.chat, p.term);
        pairing->greet(own_node(p), own_name(p),
                       run_seed(clock.now_seconds(), p.platform.process.id(), clock.steady_ns()));
        const terminal::Waited<bool> greeted = await_greeting(p, *pairing);
        if (!greeted) {
            return greeted.stop();
        }
        if (*greeted) {
            begin_match(p, std::move(pairing));
            return true;
        }
        if (!pairing->ended()) {
            return false;
        }
        // The caller who joined went before the match began: the post stands again.
    }
}

// Joins a waiting caller: true when the match is on; false, with `note` saying why, when not.
terminal::Waited<bool> join(Program& p, const WaitingCaller& caller, std::string& note) {
    std::unique_ptr<platform::Link> link = p.meeting_place->connect(caller.post);
    if (!link) {
        note = caller.name + " is no longer waiting.";
        return false;
    }
    auto pairing = std::make_unique<Pairing>(std::move(link), game::Side::red,
                                             p.game.standing.board, p.game.chat, p.term);
    pairing->greet(own_node(p), own_name(p), std::nullopt);
    show_choice_line(p, colour::GREEN, "Joining " + caller.name + ". Press any key to give up.");
    const terminal::Waited<bool> greeted = await_greeting(p, *pairing);
    if (!greeted) {
        return greeted.stop();
    }
    if (!*greeted) {
        if (pairing->ended()) {
            note = caller.name + " is no longer waiting.";
        }
        return false;
    }
    begin_match(p, std::move(pairing));
    return true;
}

}  // namespace

std::string post_name(std::int64_t since_ns, std::optional<int> node, std::string_view name) {
    std::string since = std::to_string(std::max<std::int64_t>(since_ns, 0));
    std::string post(POST_PREFIX);
    post += std::string(
        static_cast<std::size_t>(SINCE_DIGITS) - std::min<std::size_t>(since.size(), SINCE_DIGITS),
        '0');
    post += since;
    post += '-';
    post += node ? std::to_string(*node) : "x";
    post += '-';
    post += hex_of(name);
    return post;
}

std::optional<WaitingCaller> waiting_caller(std::string_view post) {
    if (!post.starts_with(POST_PREFIX)) {
        return std::nullopt;
    }
    std::string_view rest = post.substr(POST_PREFIX.size());
    const std::size_t first = rest.find('-');
    if (first != static_cast<std::size_t>(SINCE_DIGITS) || !number_of(rest.substr(0, first))) {
        return std::nullopt;
    }
    rest.remove_prefix(first + 1);
    const std::size_t second = rest.find('-');
    if (second == std::string_view::npos) {
        return std::nullopt;
    }
    WaitingCaller caller{std::string(post), "", std::nullopt};
    const std::string_view node = rest.substr(0, second);
    if (node != "x") {
        const std::optional<std::uint64_t> number = number_of(node);
        if (!number || *number > 65535 || node.size() > 5) {
            return std::nullopt;
        }
        caller.node = static_cast<int>(*number);
    }
    const std::string_view hex = rest.substr(second + 1);
    std::optional<std::string> name =
        text_of_hex(hex, static_cast<std::size_t>(game::PlayerName::MAX_LENGTH));
    if (!name || name->empty()) {
        return std::nullopt;
    }
    caller.name = std::move(*name);
    return caller;
}

terminal::Waited<bool> choose_opponent(Program& p) {
    std::string note;
    for (;;) {
        const std::vector<WaitingCaller> callers = callers_waiting(p);
        draw_lobby(p, callers, note);
        note.clear();
        std::string keys = "KkWwRr";
        for (std::size_t i = 0; i < callers.size(); ++i) {
            keys += static_cast<char>('1' + i);
        }
        const terminal::Waited<char> key = terminal::choose_key(p.term, keys);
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

}  // namespace program

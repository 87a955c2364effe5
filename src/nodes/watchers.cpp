#include "nodes/watchers.h"

#include <algorithm>
#include <string_view>

#include "game/commands.h"
#include "nodes/hex_text.h"

namespace nodes {
namespace {

// The most bytes taken from one watcher at a time; the rest waits for the next look.
constexpr std::size_t RECEIVE_LIMIT = 4 * MOST_WATCHER_LINE;
// How the caller sees the sender of a watching operator's line.
constexpr std::string_view OPERATOR_NAME = "Sysop";

}  // namespace

void WatchedOutput::write(std::string_view bytes) {
    device_.write(bytes);
    if (watchers_ != nullptr) {
        watchers_->show(bytes);
    }
}

std::string watch_name(int node) {
    return "node-" + std::to_string(node) + ".watch";
}

std::string say_line(std::string_view text) {
    return std::string(SAY_PREFIX) + hex_of(text) + '\n';
}

std::optional<std::string> said_line(std::string_view line) {
    if (!line.starts_with(SAY_PREFIX)) {
        return std::nullopt;
    }
    const std::string_view hex = line.substr(SAY_PREFIX.size());
    if (hex.empty()) {
        return std::nullopt;
    }
    return text_of_hex(hex, static_cast<std::size_t>(game::CHAT_LINE_LENGTH));
}

Watchers::Watchers(std::unique_ptr<platform::Listener> listener, WatchedOutput& output,
                   Neighbours& neighbours, game::ChatState& chat)
    : listener_(std::move(listener)), output_(output), neighbours_(neighbours), chat_(chat) {
    output_.watched_by(this);
    neighbours_.add(*this);
}

Watchers::~Watchers() {
    // The name goes before the links close, so that a watcher that sees its link end and finds
    // no one listening knows the run has ended.
    listener_.reset();
    neighbours_.remove(*this);
    output_.watched_by(nullptr);
}

std::vector<int> Watchers::handles() const {
    std::vector<int> handles{listener_->handle()};
    for (const Watcher& w : watchers_) {
        if (!w.dropped) {
            handles.push_back(w.link->handle());
        }
    }
    return handles;
}

std::optional<terminal::Stop> Watchers::take_news(terminal::Terminal& t) {
    taking_news_ = true;
    // What the model holds and the watchers have not yet been sent goes out first, so that a
    // new watcher's redraw is followed by nothing it already shows.
    terminal::flush(t);
    if (t.console.may_be_ready(listener_->handle())) {
        take_new_watchers(t.screen);
    }
    for (Watcher& w : watchers_) {
        if (!w.dropped) {
            hear(w, t);
        }
    }
    taking_news_ = false;
    sweep();
    return std::nullopt;
}

void Watchers::show(std::string_view bytes) {
    for (Watcher& w : watchers_) {
        if (!w.dropped && !w.link->send(bytes)) {
            w.dropped = true;
        }
    }
    if (!taking_news_) {
        sweep();
    }
}

std::size_t Watchers::count() const {
    return static_cast<std::size_t>(std::count_if(watchers_.begin(), watchers_.end(),
                                                  [](const Watcher& w) { return !w.dropped; }));
}

void Watchers::take_new_watchers(const terminal::ScreenModel& screen) {
    while (std::unique_ptr<platform::Link> link = listener_->accept()) {
        if (count() >= MOST_WATCHERS || !link->send(terminal::redraw_bytes(screen))) {
            continue;
        }
        watchers_.push_back(Watcher{std::move(link), {}, false});
    }
}

void Watchers::hear(Watcher& watcher, terminal::Terminal& t) {
    const bool open = watcher.link->receive(watcher.heard, RECEIVE_LIMIT);
    std::string& heard = watcher.heard;
    std::size_t start = 0;
    for (std::size_t end = heard.find('\n'); end != std::string::npos;
         end = heard.find('\n', start)) {
        const std::optional<std::string> text =
            end + 1 - start <= MOST_WATCHER_LINE
                ? said_line(std::string_view(heard).substr(start, end - start))
                : std::nullopt;
        if (!text) {
            watcher.dropped = true;
            return;
        }
        game::show_chat_line(t, chat_, OPERATOR_NAME, *text);
        start = end + 1;
    }
    heard.erase(0, start);
    if (heard.size() >= MOST_WATCHER_LINE || !open) {
        watcher.dropped = true;
    }
}

void Watchers::sweep() {
    const auto gone = std::remove_if(watchers_.begin(), watchers_.end(),
                                     [](const Watcher& w) { return w.dropped; });
    if (gone == watchers_.end()) {
        return;
    }
    watchers_.erase(gone, watchers_.end());
    neighbours_.listen();
}

}  // namespace nodes

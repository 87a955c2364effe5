/*
 * Lets others follow this node's screen and send chat lines to it. WatchedOutput passes each piece
 * of output to the device, to its own copy of the screen and to Watchers, which sends it on over
 * every live link. take_news works the other way: it accepts new links and shows the chat lines
 * that have arrived. A watcher that fails or breaks the rules is first only marked as dropped, and
 * sweep erases it once no loop is walking the list.
 */
#include "program/watchers.h"

#include <algorithm>

#include "game/commands.h"
#include "program/program.h"

namespace program {
namespace {

// The most bytes taken from one watcher at a time; the rest waits for the next look.
constexpr std::size_t RECEIVE_LIMIT = 4 * MOST_WATCHER_LINE;

constexpr char HEX_DIGITS[] = "0123456789abcdef";

// Takes both cases, though say_line writes lower case only; -1 marks a character that is no hex
// digit.
int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Bytes from 128 up pass, so only control bytes and 127 are refused.
bool is_character(unsigned char byte) {
    return byte >= 32 && byte != 127;
}

}  // namespace

// The screen copy is fed as well as the watchers, since a newcomer's first picture is drawn from
// it.
void WatchedOutput::write(std::string_view bytes) {
    device_.write(bytes);
    screen_.feed(bytes);
    if (watchers_ != nullptr) {
        watchers_->show(bytes);
    }
}

std::string watch_name(int node) {
    return "node-" + std::to_string(node) + ".watch";
}

// Two hex digits per byte: "Hi" becomes the prefix, "4869" and a newline. No byte of the text can
// then be mistaken for the newline that ends the line.
std::string say_line(std::string_view text) {
    std::string line(SAY_PREFIX);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        line += HEX_DIGITS[byte >> 4];
        line += HEX_DIGITS[byte & 15];
    }
    line += '\n';
    return line;
}

// The reverse of say_line, for a line without its newline. An empty text, an odd number of digits,
// too long a text or a control byte such as "0a" gives nothing; the length is checked before
// anything is decoded.
std::optional<std::string> said_line(std::string_view line) {
    if (!line.starts_with(SAY_PREFIX)) {
        return std::nullopt;
    }
    const std::string_view hex = line.substr(SAY_PREFIX.size());
    if (hex.empty() || hex.size() % 2 != 0 ||
        hex.size() / 2 > static_cast<std::size_t>(game::CHAT_LINE_LENGTH)) {
        return std::nullopt;
    }
    std::string text;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = hex_value(hex[i]);
        const int low = hex_value(hex[i + 1]);
        if (high < 0 || low < 0 || !is_character(static_cast<unsigned char>(high * 16 + low))) {
            return std::nullopt;
        }
        text += static_cast<char>(high * 16 + low);
    }
    return text;
}

// Both the output and the neighbours are given this object's address, so it must stay where it is
// until the destructor has signed off from both.
Watchers::Watchers(std::unique_ptr<platform::Listener> listener, WatchedOutput& output,
                   Neighbours& neighbours)
    : listener_(std::move(listener)), output_(output), neighbours_(neighbours) {
    output_.watched_by(this);
    neighbours_.add(*this);
}

Watchers::~Watchers() {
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

// While the flag is set, show marks failed watchers but does not sweep. Showing a chat line can
// cause output in the middle of this loop, and erasing then would pull the list from under it.
std::optional<terminal::Stop> Watchers::take_news(terminal::Terminal& t) {
    taking_news_ = true;
    take_new_watchers();
    for (Watcher& w : watchers_) {
        if (!w.dropped) {
            hear(w, t);
        }
    }
    taking_news_ = false;
    sweep();
    return std::nullopt;
}

// A failed send drops that watcher alone; the others still get the bytes.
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

// A newcomer is sent the whole present screen before it joins the list, so that later pieces of
// output build on the right picture. One over the limit is still accepted, then let go, so the
// queue is emptied.
void Watchers::take_new_watchers() {
    while (std::unique_ptr<platform::Link> link = listener_->accept()) {
        if (count() >= MOST_WATCHERS || !link->send(terminal::redraw_bytes(output_.screen()))) {
            continue;
        }
        watchers_.push_back(Watcher{std::move(link), {}, false});
    }
}

// Shows each complete line and keeps an unfinished tail for the next call: after "A\nB" the "B"
// stays. Lines that came in before the link closed are still handled, as open is looked at last.
void Watchers::hear(Watcher& watcher, terminal::Terminal& t) {
    const bool open = watcher.link->receive(watcher.heard, RECEIVE_LIMIT);
    std::string& heard = watcher.heard;
    std::size_t start = 0;
    for (std::size_t end = heard.find('\n'); end != std::string::npos;
         end = heard.find('\n', start)) {
        // The limit counts the newline, hence the + 1. A line too long or malformed drops the
        // watcher, but lines before it have already been shown.
        const std::optional<std::string> text =
            end + 1 - start <= MOST_WATCHER_LINE
                ? said_line(std::string_view(heard).substr(start, end - start))
                : std::nullopt;
        if (!text) {
            watcher.dropped = true;
            return;
        }
        game::show_chat_line(t, *text);
        start = end + 1;
    }
    heard.erase(0, start);
    // A tail this long could only exceed the limit once its newline came, so there is no point in
    // waiting for it.
    if (heard.size() >= MOST_WATCHER_LINE || !open) {
        watcher.dropped = true;
    }
}

// The neighbours are called on only when a watcher has really gone, after the list is up to date.
void Watchers::sweep() {
    const auto gone = std::remove_if(watchers_.begin(), watchers_.end(),
                                     [](const Watcher& w) { return w.dropped; });
    if (gone == watchers_.end()) {
        return;
    }
    watchers_.erase(gone, watchers_.end());
    neighbours_.listen();
}

// Does nothing without a node number or a meeting place, or when watching has already begun. If
// listening fails, p.watchers stays empty and a later call can try again.
void start_watching(Program& p) {
    const std::optional<int> node = p.term.caller.node;
    if (!node || p.meeting_place == nullptr || p.watchers) {
        return;
    }
    std::unique_ptr<platform::Listener> listener = p.meeting_place->listen(watch_name(*node));
    if (listener) {
        p.watchers =
            std::make_unique<Watchers>(std::move(listener), p.watched_output, p.neighbours);
    }
}

}  // namespace program

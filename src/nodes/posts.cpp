/*
 * Writes the start of a wait, a node and a name into one post name and reads such names back, so
 * that a sorted list of names is already the queue. The fixed width of the time gives that order,
 * and callers_among relies on it when it stops at its limit. Post holds at most one joined link:
 * take_news fills it, news_for_waiter reports it and take_joiner empties it.
 */
#include "nodes/posts.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <utility>

#include "game/settings.h"
#include "nodes/hex_text.h"

namespace nodes {
namespace {

// The largest 64-bit signed time has 19 digits, so each one fits with at least one leading zero.
constexpr int SINCE_DIGITS = 20;

std::optional<std::uint64_t> number_of(std::string_view digits) {
    std::uint64_t value = 0;
    // Reading into an unsigned type refuses a sign, and the check on end refuses text such as
    // "12a".
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

Post::Post(std::unique_ptr<platform::Listener> listener) : listener_(std::move(listener)) {}

std::vector<int> Post::handles() const {
    // While a joined link is held there is nothing to wake for; once take_joiner has moved it out,
    // the listener's handle is given again.
    if (!listener_ || joiner_) {
        return {};
    }
    return {listener_->handle()};
}

std::optional<terminal::Stop> Post::take_news(terminal::Terminal& t) {
    if (listener_ && !joiner_ && t.console.may_be_ready(listener_->handle())) {
        joiner_ = listener_->accept();
    }
    return std::nullopt;
}

bool Post::news_for_waiter() const {
    return joiner_ != nullptr;
}

std::unique_ptr<platform::Link> Post::take_joiner() {
    return std::move(joiner_);
}

std::vector<WaitingCaller> callers_waiting(platform::MeetingPlace& place) {
    return callers_among(place.names(POST_PREFIX));
}

std::vector<WaitingCaller> callers_among(const std::vector<std::string>& names) {
    std::vector<WaitingCaller> callers;
    for (const std::string& name : names) {
        if (std::optional<WaitingCaller> caller = waiting_caller(name)) {
            callers.push_back(std::move(*caller));
            // The names come in byte order, so whoever is left out began to wait later. Names that
            // are not posts do not use up places.
            if (static_cast<int>(callers.size()) == LISTED_CALLERS) {
                break;
            }
        }
    }
    return callers;
}

// For example 1500, node 3 and "AB" give "wait-00000000000000001500-3-4142".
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
        // The length check also turns away zero-padded forms such as "000001", whose value alone
        // would pass.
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

}  // namespace nodes

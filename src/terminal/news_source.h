// What a run listens to besides its caller's keys: the other run of a match between two nodes,
// and the operators watching the node.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace terminal {

struct Terminal;
enum class Stop;

class NewsSource {
  public:
    virtual ~NewsSource() = default;
    // Takes the news that woke a wait for a key, and draws at once what it brings to the
    // caller's screen, a chat line say. The end of the caller's match stops the wait.
    virtual std::optional<Stop> take_news(Terminal& t) = 0;
    // True while news stands that a waiter of read_key_or_news takes itself: the other side's
    // move.
    virtual bool news_for_waiter() const = 0;
    // The moment, on the steady clock in milliseconds, at which a wait is to hand it take_news
    // though nothing has arrived: a deadline of its own. Nothing when it has none.
    virtual std::optional<std::int64_t> due_ms() const { return std::nullopt; }
};

}  // namespace terminal

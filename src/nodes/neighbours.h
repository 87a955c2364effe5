// The run's neighbours: everything besides its caller that its waits listen to, the other run of
// a match and the operators watching the node, handed the news that wakes a wait.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "game/chat.h"
#include "platform/platform.h"
#include "terminal/keys.h"
#include "terminal/news_source.h"

namespace nodes {

class Neighbour {
  public:
    virtual ~Neighbour() = default;
    // The handles of its links and listeners that have something to take, or may have.
    virtual std::vector<int> handles() const = 0;
    // Takes whatever has arrived, without waiting when nothing has; draws on the caller's screen
    // what the caller is to see at once.
    virtual std::optional<terminal::Stop> take_news(terminal::Terminal& t) = 0;
    virtual bool news_for_waiter() const { return false; }
    // Its own deadline on the steady clock in milliseconds, when it has one (NewsSource::due_ms).
    virtual std::optional<std::int64_t> due_ms() const { return std::nullopt; }
    virtual void chat_line_entered(std::string_view /*line*/) {}
};

class Neighbours final : public terminal::NewsSource, public game::ChatHearer {
  public:
    explicit Neighbours(platform::Console& console) : console_(console) {}

    // A neighbour is listened to from now until it is taken away; it outlives its place here.
    void add(Neighbour& neighbour);
    void remove(Neighbour& neighbour);
    // Tells the console the handles of every neighbour as they stand now.
    void listen();

    std::optional<terminal::Stop> take_news(terminal::Terminal& t) override;
    bool news_for_waiter() const override;
    std::optional<std::int64_t> due_ms() const override;
    void chat_line_entered(std::string_view line) override;

  private:
    platform::Console& console_;
    std::vector<Neighbour*> neighbours_;
};

}  // namespace nodes

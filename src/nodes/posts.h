// The posts of the meeting place: a caller waiting to be joined listens at a post, whose name
// tells when the caller began to wait, the node and the name; others read the posts back as the
// callers waiting.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nodes/neighbours.h"
#include "platform/platform.h"

namespace nodes {

// A caller waiting to be joined, as the meeting place lists them: the name of the post the
// caller waits at, the caller's name and node.
struct WaitingCaller {
    std::string post;
    std::string name;
    std::optional<int> node;

    friend bool operator==(const WaitingCaller&, const WaitingCaller&) = default;
};

// The room of the meeting place where the posts stand, apart from the nodes' watch sockets:
// a watch on it wakes for posts alone.
inline constexpr std::string_view POSTS_ROOM = "posts";

// Every post's name begins with it.
inline constexpr std::string_view POST_PREFIX = "wait-";

// The most waiting callers the lobby lists, the first to wait first.
inline constexpr int LISTED_CALLERS = 6;

// The name of the post of a caller who began to wait at `since_ns` of the steady clock: posts
// sort by it.
std::string post_name(std::int64_t since_ns, std::optional<int> node, std::string_view name);
// The caller waiting at a post; nothing for any other name.
std::optional<WaitingCaller> waiting_caller(std::string_view post);
// The callers waiting at the posts among the names (in byte order), the first to wait first, at
// most LISTED_CALLERS.
std::vector<WaitingCaller> callers_among(const std::vector<std::string>& names);
// The callers waiting in the place, as callers_among lists them.
std::vector<WaitingCaller> callers_waiting(platform::MeetingPlace& place);

// A post of the meeting place: a caller waiting to be joined, listening there until joined.
class Post final : public Neighbour {
  public:
    explicit Post(std::unique_ptr<platform::Listener> listener);

    std::vector<int> handles() const override;
    // Takes the caller who joined, if one has.
    std::optional<terminal::Stop> take_news(terminal::Terminal& t) override;
    // True once a caller has joined.
    bool news_for_waiter() const override;

    std::unique_ptr<platform::Link> take_joiner();

  private:
    std::unique_ptr<platform::Listener> listener_;
    std::unique_ptr<platform::Link> joiner_;
};

}  // namespace nodes

// Where two callers on two nodes meet before a match: the callers waiting to be joined, waiting
// to be joined, and joining one who waits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/keys.h"

namespace program {

struct Program;

// A caller waiting to be joined, as the meeting place lists them: the name of the post the
// caller waits at, the caller's name and node.
struct WaitingCaller {
    std::string post;
    std::string name;
    std::optional<int> node;

    friend bool operator==(const WaitingCaller&, const WaitingCaller&) = default;
};

// The most waiting callers the lobby lists, the first to wait first.
inline constexpr int LISTED_CALLERS = 6;

// The name of the post of a caller who began to wait at `since_ns` of the steady clock: posts
// sort by it.
std::string post_name(std::int64_t since_ns, std::optional<int> node, std::string_view name);
// The caller waiting at a post; nothing for any other name.
std::optional<WaitingCaller> waiting_caller(std::string_view post);

// The second player, when matches are on: true when a match with a caller on another node was
// made (p.pairing holds it, both names are set and the deal's seed is agreed); false when both
// players sit at this keyboard.
terminal::Waited<bool> choose_opponent(Program& p);

}  // namespace program

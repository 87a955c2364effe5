// What a board keeps of its league under the league's lock: its own next record number, and per
// member board the record numbers already taken, so that a record comes in once only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace league {

inline constexpr std::size_t MAX_STATE_BYTES = 8 << 20;

// Record numbers from 1, as ranges first..last, apart and in order.
struct NumberRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    bool operator==(const NumberRange&) const = default;
};
using NumberSet = std::vector<NumberRange>;

bool contains(const NumberSet& set, std::uint64_t number);
// False when the number was there already.
bool insert(NumberSet& set, std::uint64_t number);
std::uint64_t count(const NumberSet& set);
// The numbers missing below the highest one: the runs a board has not sent, or not yet.
NumberSet gaps(const NumberSet& set);
// The ranges as the state writes them: "1-3,5,7-20".
std::string ranges_text(const NumberSet& set);

struct LeagueState {
    std::uint32_t season = 0;
    std::uint64_t next_own = 1;
    std::map<std::uint32_t, NumberSet> taken;        // by board number, this board's own included
    NumberSet sent;                                  // this board's records packed for the others
    std::map<std::uint32_t, std::uint64_t> refused;  // records refused, by the board they name
    bool operator==(const LeagueState&) const = default;
};

std::string state_text(const LeagueState& state);
std::optional<LeagueState> parse_state(std::string_view text);

}  // namespace league

// What a board exchanges with the others: scan packs its own records into packets for every
// other member; toss takes the packets that came, checks every record (signature, number,
// season, rules, seed, and its total replayed) and enters only those that pass; status tells
// what was sent, taken and refused, and the gaps.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "league/answers.h"
#include "league/league_board.h"
#include "league/league_state.h"
#include "league/record.h"
#include "platform/platform.h"

namespace league {

// What replaying a record's answers from its seed gives: whether they are a run's answers at
// all, and the total and level the run would have entered.
struct ReplayedTotal {
    bool valid = false;
    std::int16_t total = 0;
    int level = 0;
};
using Replayer = std::function<ReplayedTotal(std::uint32_t seed, std::span<const Answer>)>;

// Why a record read from a packet does not enter the table; nothing when it passes every
// check. `state` holds the numbers taken so far.
std::optional<std::string> refusal(const LeagueBoard& board, const LeagueState& state,
                                   const SignedRecord& record, const Replayer& replay);

struct Sent {
    std::uint32_t to = 0;  // the member board
    std::string path;      // the packet written for it in outbound/
};
struct ScanOutcome {
    bool done = false;  // false when the lock or the state could not be had
    std::uint64_t records = 0;
    std::vector<Sent> packets;
};
// Packs this board's records not sent yet into packets in outbound/, one copy per other member
// of the roster, each written under a temporary name and renamed; counts them as sent.
ScanOutcome scan(platform::Folders& folders, const LeagueBoard& board, std::int64_t now);

struct TossOutcome {
    bool done = false;  // false when the lock or the state could not be had
    std::uint64_t packets_taken = 0;
    std::uint64_t packets_refused = 0;
    std::uint64_t records_taken = 0;
    std::uint64_t records_refused = 0;
};
// Takes every whole packet (*.tlp) of `inbound`, one at a time under the league's lock. A
// packet refused whole (too large, cut short, another league, season or rules, from a board
// not in the roster or to another board), and one whose every record is refused, goes to
// refused/; one taken is removed. Every refusal is a line of league.log with its reason.
TossOutcome toss(platform::Folders& folders, const LeagueBoard& board, const std::string& inbound,
                 const Replayer& replay, std::int64_t now);

struct BoardStatus {
    RosterEntry entry;
    std::uint64_t sent = 0;  // this board's own only
    std::uint64_t taken = 0;
    std::uint64_t refused = 0;
    NumberSet gaps;
};
// A line per member board of the roster; nothing when the state cannot be read.
std::optional<std::vector<BoardStatus>> status(platform::Folders& folders,
                                               const LeagueBoard& board);

}  // namespace league

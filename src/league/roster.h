// The league's roster: its number, name, season, season value and rules, and its member boards,
// as the text the coordinator signs, and the check of that signature.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "league/deal_seed.h"
#include "league/signing.h"

namespace league {

inline constexpr std::uint32_t MAX_LEAGUE_NUMBER = 999;
inline constexpr std::uint32_t MAX_BOARD_NUMBER = 65535;
inline constexpr std::size_t MAX_BOARDS = 4096;
inline constexpr std::size_t MAX_TAG = 8;
inline constexpr std::size_t MAX_NAME = 60;
inline constexpr std::size_t MAX_ROSTER_BYTES = 1 << 20;

// A FidoNet address, zone:net/node.
struct MailAddress {
    std::uint16_t zone = 0;
    std::uint16_t net = 0;
    std::uint16_t node = 0;
    bool operator==(const MailAddress&) const = default;
};

struct RosterEntry {
    std::uint32_t number = 0;  // 1 to MAX_BOARD_NUMBER
    std::string tag;           // 1 to 8 of A-Z and 0-9: the board in alias@TAG
    MailAddress address;
    PublicKey key{};
    std::string name;  // printable ASCII, 1 to MAX_NAME
    bool operator==(const RosterEntry&) const = default;
};

struct Roster {
    std::uint32_t league = 0;  // 1 to 999
    std::string name;
    std::uint32_t season = 0;
    SeasonValue season_value{};
    Digest rules{};
    std::vector<RosterEntry> boards;  // numbers, tags and keys each once
    bool operator==(const Roster&) const = default;
};

// The roster's text without its signature line: the bytes the coordinator signs.
std::string roster_text(const Roster& roster);
// Reads a roster's text, with or without a signature line at its end (which is not read).
// Nothing when a line is malformed, a value out of bounds, or a number, tag or key repeats;
// `problem` says which line.
std::optional<Roster> parse_roster(std::string_view text, std::string& problem);
// The roster's text and the coordinator's signature line over it.
std::string signed_roster(const Roster& roster, const SecretKey& coordinator);
// A signed roster whose signature the coordinator's key verifies, over the exact bytes before
// the signature line; nothing, with `problem`, otherwise.
std::optional<Roster> check_roster(std::string_view text, const PublicKey& coordinator,
                                   std::string& problem);

std::string address_text(const MailAddress& address);
std::optional<MailAddress> parse_address(std::string_view text);
const RosterEntry* find_board(const Roster& roster, std::uint32_t number);
const RosterEntry* find_board_by_key(const Roster& roster, const PublicKey& key);

}  // namespace league

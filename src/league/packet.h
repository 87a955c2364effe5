// A packet: the records one board sends another, behind a header that names the league, the
// season, the rules and both boards. Every size is bounded before anything is read, and a
// packet cut short is no packet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "league/record.h"
#include "league/signing.h"

namespace league {

inline constexpr std::size_t MAX_PACKET_RECORDS = 1024;
inline constexpr std::size_t PACKET_HEADER_BYTES = 4 + 2 + 4 + 32 + 4 + 4 + 4;
inline constexpr std::size_t PACKET_END_BYTES = 4;
// A record's length stands before it.
inline constexpr std::size_t RECORD_LENGTH_BYTES = 4;
inline constexpr std::size_t MAX_PACKET_BYTES = 4 << 20;
inline constexpr std::string_view PACKET_SUFFIX = ".tlp";

struct PacketHeader {
    std::uint16_t league = 0;
    std::uint32_t season = 0;
    Digest rules{};
    std::uint32_t from = 0;
    std::uint32_t to = 0;
    bool operator==(const PacketHeader&) const = default;
};

struct Packet {
    PacketHeader header;
    std::vector<std::string> records;  // each a record's signed bytes, unread
    bool operator==(const Packet&) const = default;
};

// Whether one more record of `record_bytes` fits into a packet of `bytes` and `count` so far.
bool fits(std::size_t bytes, std::size_t count, std::size_t record_bytes);
// The packet's bytes; nothing when its records are more or larger than a packet holds.
std::optional<std::string> packet_bytes(const Packet& packet);
// Reads a whole packet; nothing, with `problem`, for anything else: too large, cut short,
// grown, a record's length out of bounds.
std::optional<Packet> read_packet(std::string_view bytes, std::string& problem);

// A packet's file name: the two boards and its first record's number, which no other packet
// between them has.
std::string packet_file_name(std::uint32_t from, std::uint32_t to, std::uint64_t first);

}  // namespace league

// The deal's seed of a league run: drawn from the season's published value, the board and the
// record's number, so that no board can choose its deals and every receiver can check them.
#pragma once

#include <array>
#include <cstdint>

namespace league {

using SeasonValue = std::array<std::uint8_t, 32>;

// The first 4 bytes (little-endian) of BLAKE2b-256 over "tangoryl deal" and its 0 byte, the
// value, the board (4 bytes, little-endian) and the sequence number (8 bytes, little-endian).
std::uint32_t deal_seed(const SeasonValue& value, std::uint32_t board, std::uint64_t sequence);

}  // namespace league

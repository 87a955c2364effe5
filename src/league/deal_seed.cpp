/*
 * Joins a label, the season's value and two numbers into one string of bytes and takes the seed
 * from its hash.
 */
#include "league/deal_seed.h"

#include <string>

#include "league/signing.h"

namespace league {

std::uint32_t deal_seed(const SeasonValue& value, std::uint32_t board, std::uint64_t sequence) {
    std::string input("tangoryl deal", sizeof "tangoryl deal");  // with its 0 byte
    input.append(reinterpret_cast<const char*>(value.data()), value.size());
    // Shifts put the low byte first on every machine: board 258 gives 02 01 00 00.
    for (int i = 0; i < 4; ++i) {
        input += static_cast<char>((board >> (8 * i)) & 0xFF);
    }
    for (int i = 0; i < 8; ++i) {
        input += static_cast<char>((sequence >> (8 * i)) & 0xFF);
    }
    const Digest digest = blake2b_256(input);
    // Without the casts a byte would shift as a signed int.
    return static_cast<std::uint32_t>(digest[0]) | static_cast<std::uint32_t>(digest[1]) << 8 |
           static_cast<std::uint32_t>(digest[2]) << 16 |
           static_cast<std::uint32_t>(digest[3]) << 24;
}

}  // namespace league

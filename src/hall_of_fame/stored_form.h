// The bytes of SCORES.DAT: ten records of 28 bytes, place 1 first, every 0x0A stored as 0x0D 0x0A.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "hall_of_fame/scores.h"

namespace hall_of_fame {

// A record: the name field (bytes 0-11), the score (12-13) and the level (24-25), little-endian;
// the other bytes carry no meaning, are written as 0 and never read.
inline constexpr std::size_t HOF_RECORD_SIZE = 28;
// The stored form is never longer than this: every byte of record data may be a 0x0A stored as
// two bytes. Nothing after it is ever read.
inline constexpr std::size_t STORED_MAX = std::size_t{2} * HOF_PLACES * HOF_RECORD_SIZE;

std::string encode_scores(const Table& table);
// The table a stored form holds. Records the data does not reach keep the default entry; a
// record cut short takes the bytes there are over the default record, so a name cut after k bytes
// keeps the rest of the default line and a score or level cut after one byte is that low byte.
// Data after the tenth record is ignored.
Table decode_scores(std::string_view stored);

}  // namespace hall_of_fame

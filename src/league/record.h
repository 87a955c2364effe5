// A league record: one one-player run of a board, with its seed and every answer of its player,
// in the exact bytes the board's key signs, and the bounded reader of those bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "league/answers.h"
#include "league/signing.h"

namespace league {

// A run's answers are a few per game, and a run's games few: far fewer than this.
inline constexpr std::size_t MAX_ANSWERS = 8192;
inline constexpr std::size_t MAX_ALIAS = 12;
// The fixed part of a record's bytes, before its alias and answers and after its signature.
inline constexpr std::size_t RECORD_FIXED_BYTES = 4 + 2 + 4 + 32 + 4 + 8 + 8 + 4 + 2 + 2 + 1 + 2;
inline constexpr std::size_t RECORD_SIGNATURE_BYTES = 64;
// A move takes 3 bytes, any other answer 1.
inline constexpr std::size_t MAX_RECORD_BYTES =
    RECORD_FIXED_BYTES + MAX_ALIAS + 3 * MAX_ANSWERS + RECORD_SIGNATURE_BYTES;

struct Record {
    std::uint16_t league = 0;
    std::uint32_t season = 0;
    Digest rules{};
    std::uint32_t board = 0;
    std::uint64_t sequence = 0;  // the board's own number of the record, from 1
    std::int64_t date = 0;       // calendar seconds at the run's end
    std::uint32_t seed = 0;      // the deal's seed
    std::int16_t total = 0;
    std::int16_t level = 0;
    std::string alias;  // the caller's name, code page 437, at most 12 bytes
    std::vector<Answer> answers;
    bool operator==(const Record&) const = default;
};

// A record as it was read: its fields, the bytes its signature covers and the signature.
struct SignedRecord {
    Record record;
    std::string body;
    Signature signature{};
};

// The bytes a record is signed over; nothing for a record beyond the bounds.
std::optional<std::string> record_body(const Record& record);
// The body and its signature by the board's key.
std::optional<std::string> signed_record_bytes(const Record& record, const SecretKey& key);
// Reads a whole record; nothing when the bytes are not one, or one beyond the bounds, or
// something follows it. The signature is not checked here.
std::optional<SignedRecord> read_record(std::string_view bytes);
bool signed_by(const SignedRecord& record, const PublicKey& key);

}  // namespace league

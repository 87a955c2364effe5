/*
 * Turns the score table into the bytes of its file and back. encode_scores builds a fixed-size
 * record for each entry and puts a 0x0D before each 0x0A byte, wherever in the record it falls.
 * decode_scores takes those out again before it cuts the data into records, since the offsets hold
 * for untranslated bytes alone. Data that ends early is filled up from the default entry.
 */
#include "hall_of_fame/stored_form.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace hall_of_fame {
namespace {

using Record = std::array<unsigned char, HOF_RECORD_SIZE>;

constexpr std::size_t SCORE_OFFSET = 12;
// Bytes 14 to 23 lie between score and level: make_record leaves them 0 and take_record passes
// over them.
constexpr std::size_t LEVEL_OFFSET = 24;
constexpr std::size_t RECORD_DATA_SIZE = HOF_PLACES * HOF_RECORD_SIZE;
constexpr char LINE_FEED = 0x0A;
constexpr char CARRIAGE_RETURN = 0x0D;

std::int16_t read_int16(const Record& record, std::size_t offset) {
    const auto low = record[offset];
    const auto high = record[offset + 1];
    // The low byte comes first: 0x2C 0x01 gives 300, and 0xFF 0xFF gives -1.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
}

void write_int16(Record& record, std::size_t offset, std::int16_t value) {
    const auto bits = static_cast<std::uint16_t>(value);
    record[offset] = static_cast<unsigned char>(bits & 0xFF);
    record[offset + 1] = static_cast<unsigned char>(bits >> 8);
}

Record make_record(const HofName& name, std::int16_t score, std::int16_t level) {
    Record record{};
    std::copy(name.field().begin(), name.field().end(), record.begin());
    write_int16(record, SCORE_OFFSET, score);
    write_int16(record, LEVEL_OFFSET, level);
    return record;
}

void take_record(const Record& record, Table& table, int i) {
    const std::string_view field(reinterpret_cast<const char*>(record.data()), HOF_NAME_FIELD);
    // HofName stops at the first 0 byte and clears the rest, so leftover bytes after a short name
    // do not reach the table.
    table.hof_name[i] = HofName(field);
    table.hof_score[i] = read_int16(record, SCORE_OFFSET);
    table.hof_level[i] = read_int16(record, LEVEL_OFFSET);
}

// Undoes the line-end translation: a 0x0D right before a 0x0A is dropped, every other byte is
// data. Stops at the end of the tenth record.
std::string record_data(std::string_view stored) {
    std::string data;
    // The limit counts bytes after translation, so a stored text longer than ten records can still
    // be needed in full.
    for (std::size_t k = 0; k < stored.size() && data.size() < RECORD_DATA_SIZE; ++k) {
        const bool line_end =
            stored[k] == CARRIAGE_RETURN && k + 1 < stored.size() && stored[k + 1] == LINE_FEED;
        if (!line_end) {
            data += stored[k];
        }
    }
    return data;
}

}  // namespace

std::string encode_scores(const Table& table) {
    std::string stored;
    for (int i = 0; i < HOF_PLACES; ++i) {
        for (const unsigned char byte :
             make_record(table.hof_name[i], table.hof_score[i], table.hof_level[i])) {
            // A score of 10 is stored as 0D 0A 00. A score of 2573, bytes 0D 0A, becomes 0D 0D 0A,
            // and record_data drops just the second 0D, which gives the pair back.
            if (static_cast<char>(byte) == LINE_FEED) {
                stored += CARRIAGE_RETURN;
            }
            stored += static_cast<char>(byte);
        }
    }
    return stored;
}

Table decode_scores(std::string_view stored) {
    Table table;
    reset_scores(table);
    const std::string data = record_data(stored);
    const Record default_record = make_record(DEFAULT_HOF_NAME, 0, 0);
    for (int i = 0; i < HOF_PLACES; ++i) {
        const std::size_t start = static_cast<std::size_t>(i) * HOF_RECORD_SIZE;
        if (start >= data.size()) {
            break;
        }
        const std::size_t length = std::min(HOF_RECORD_SIZE, data.size() - start);
        // Starting from the default record gives a cut one sensible values: if the data ends right
        // after the name, score and level are 0, and if it ends inside the name, the remaining
        // name bytes are the default's.
        Record record = default_record;
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(start), length, record.begin());
        take_record(record, table, i);
    }
    return table;
}

}  // namespace hall_of_fame

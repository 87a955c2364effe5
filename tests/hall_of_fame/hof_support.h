// Helpers for the Hall of Fame tests: SCORES.DAT records built by hand, and a run to enter.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "hall_of_fame/scores.h"

namespace testing_support {

inline const std::string DEFAULT_NAME(11, '\xC4');

// One record of record data: the name field (as given, cut or padded with 0 bytes to 12),
// the score and the level little-endian, every other byte 0.
inline std::string record(std::string_view name, int score, int level) {
    std::string r(hall_of_fame::HOF_RECORD_SIZE, '\0');
    r.replace(0, std::min<std::size_t>(name.size(), 12), name.substr(0, 12));
    r.resize(hall_of_fame::HOF_RECORD_SIZE);
    r[12] = static_cast<char>(score & 0xFF);
    r[13] = static_cast<char>((score >> 8) & 0xFF);
    r[24] = static_cast<char>(level & 0xFF);
    r[25] = static_cast<char>((level >> 8) & 0xFF);
    return r;
}

inline std::string default_record() {
    return record(DEFAULT_NAME, 0, 0);
}

// Record data as the file stores it: every 0x0A preceded by 0x0D.
inline std::string stored_form(std::string_view data) {
    std::string stored;
    for (const char c : data) {
        if (c == '\x0A') {
            stored += '\x0D';
        }
        stored += c;
    }
    return stored;
}

// A whole file: the records given, then default records up to ten.
inline std::string scores_file(const std::vector<std::string>& records) {
    std::string data;
    for (const std::string& r : records) {
        data += r;
    }
    for (std::size_t k = records.size(); k < hall_of_fame::HOF_PLACES; ++k) {
        data += default_record();
    }
    return stored_form(data);
}

// The state of a run that the Hall of Fame reads and changes.
struct EndOfRun {
    std::int16_t players = 1;
    std::int16_t total_score = 0;
    std::int16_t level = 1;
    char player_name[12] = "Ann";

    EndOfRun() = default;
    EndOfRun(int total, int level_at_end, const char* name) {
        total_score = static_cast<std::int16_t>(total);
        level = static_cast<std::int16_t>(level_at_end);
        std::strncpy(player_name, name, sizeof player_name - 1);
    }
    hall_of_fame::Contender contender() {
        return hall_of_fame::Contender{players, total_score, level, player_name};
    }
};

}  // namespace testing_support

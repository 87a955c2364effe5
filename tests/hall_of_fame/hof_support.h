// Helpers for the Hall of Fame tests: SCORES.DAT records built by hand, tables, runs to enter,
// and results put in words.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hall_of_fame/scores.h"
#include "hall_of_fame/stored_form.h"
#include "terminal/keys.h"

namespace testing_support {

// The default entry's name as the table holds it: eleven 0xC4 bytes.
inline const std::string DEFAULT_NAME(11, '\xC4');

inline void expect_default_entry(const hall_of_fame::Table& table, int i) {
    EXPECT_EQ(table.hof_name[i].text(), DEFAULT_NAME) << "entry " << i;
    EXPECT_EQ(table.hof_score[i], 0) << "entry " << i;
    EXPECT_EQ(table.hof_level[i], 0) << "entry " << i;
}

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

inline hall_of_fame::Table default_table() {
    hall_of_fame::Table table;
    hall_of_fame::reset_scores(table);
    return table;
}

inline void set_entry(hall_of_fame::Table& table, int i, std::string_view name, int score,
                      int level) {
    table.hof_name[i] = hall_of_fame::HofName(name);
    table.hof_score[i] = static_cast<std::int16_t>(score);
    table.hof_level[i] = static_cast<std::int16_t>(level);
}

// The run that reaches the Hall of Fame: one player unless changed.
inline hall_of_fame::Contender contender(int total, int level, std::string_view name,
                                         int players = 1) {
    return hall_of_fame::Contender{static_cast<std::int16_t>(players),
                                   static_cast<std::int16_t>(total),
                                   static_cast<std::int16_t>(level), hall_of_fame::HofName(name)};
}

// Where a run's entry went, in words: "place 1" to "place 10" (the index plus 1), "no entry", or,
// for the operations that may wait for keys, "line gone".
inline std::string outcome(hall_of_fame::Place place) {
    return place ? "place " + std::to_string(*place + 1) : "no entry";
}
inline std::string outcome(const terminal::Waited<hall_of_fame::Place>& result) {
    if (result) {
        return outcome(*result);
    }
    switch (result.stop()) {
        case terminal::Stop::line_gone:
            return "line gone";
        case terminal::Stop::time_up:
            return "time up";
        case terminal::Stop::idle:
            return "idle";
        case terminal::Stop::match_over:
            return "match over";
        case terminal::Stop::signalled:
            return "signalled";
    }
    return "?";
}

}  // namespace testing_support

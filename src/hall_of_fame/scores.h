// The ten-place score table, its file SCORES.DAT and the rule that enters a run's total.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "terminal/terminal.h"

namespace hall_of_fame {

inline constexpr int HOF_PLACES = 10;
inline constexpr int HOF_RECORD_SIZE = 28;
inline constexpr const char* SCORES_FILE = "SCORES.DAT";

// Index 0 is place 1.
struct Table {
    char hof_name[HOF_PLACES][80] = {};
    std::int16_t hof_score[HOF_PLACES] = {};
    std::int16_t hof_level[HOF_PLACES] = {};
};

// The run that may enter the table, and what the Hall of Fame changes of it.
struct Contender {
    std::int16_t players;
    std::int16_t& total_score;
    std::int16_t& level;
    char* player_name;  // the first player's name: 12 bytes
};

void reset_scores(Table& table);
int load_scores(terminal::Terminal& t, platform::Files& files, Table& table);
void save_scores(terminal::Terminal& t, platform::Files& files, const Table& table);
int hof_insert(terminal::Terminal& t, Table& table, Contender& run);
void hof_swap(Table& table, int i);
int ask_hof_name(terminal::Terminal& t, char* player_name);

}  // namespace hall_of_fame

// The ten-place score table, its file SCORES.DAT and the rule that enters a run's total.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "terminal/terminal.h"

namespace hall_of_fame {

inline constexpr int HOF_PLACES = 10;
inline constexpr int HOF_RECORD_SIZE = 28;
// A name field holds at most 11 characters and a 0 byte, or 12 characters without one.
inline constexpr int HOF_NAME_FIELD = 12;
inline constexpr const char* SCORES_FILE = "SCORES.DAT";

// Index 0 is place 1.
struct Table {
    char hof_name[HOF_PLACES][80] = {};
    std::int16_t hof_score[HOF_PLACES] = {};
    std::int16_t hof_level[HOF_PLACES] = {};
};

// The run that may enter the table: its players, total, level and the first player's name.
struct Contender {
    std::int16_t players;
    std::int16_t total_score;
    std::int16_t level;
    std::string player_name;
};

enum class LoadResult {
    loaded,      // the file was read, whatever it held
    missing,     // there is no file: it is to be created
    unreadable,  // the file is there but cannot be read: it is left alone
};

void reset_scores(Table& table);
// Reads SCORES.DAT into the table, which keeps its defaults where the file has no data.
LoadResult read_scores(platform::Files& files, Table& table);
// The same, with the row-24 message for a missing or an unreadable file.
LoadResult load_scores(terminal::Terminal& t, platform::Files& files, Table& table);
// Replaces SCORES.DAT with the table as one step; false when that failed (the old file stays).
bool save_scores(terminal::Terminal& t, platform::Files& files, const Table& table);
// The index (0-9) of the run's new entry, or -1 when it makes none; may ask for a name, which
// then becomes the run's. Nothing when the line is gone.
std::optional<int> hof_insert(terminal::Terminal& t, Table& table, Contender& run);
// Exchanges entry i (1-9) with entry i - 1.
void hof_swap(Table& table, int i);
// Asks for a Hall of Fame name: the name typed, empty when none was; nothing when the line is
// gone.
std::optional<std::string> ask_hof_name(terminal::Terminal& t);

// The parts of hof_insert. hof_claim decides whether the run enters (asking for a name when the
// player kept the default one); hof_place then puts the total into a table, if it still beats
// the tenth place there, and returns its index or -1.
bool hof_qualifies(const Table& table, const Contender& run);
std::optional<bool> hof_claim(terminal::Terminal& t, const Table& table, Contender& run);
int hof_place(Table& table, const Contender& run);

// Brings SCORES.DAT up to date for the end of a run and leaves in the table what it holds:
// loads it (creating a missing one), enters the run's total if it qualifies and saves. The file
// is locked while it is read and written, never while the player types, and the entry goes into
// the file as it stands at the moment of the save. An entry made in the table that the file
// cannot keep (it cannot be read, or not be saved) is reported on row 23 with a key wait.
// Returns the new entry's index or -1; nothing when the line is gone.
std::optional<int> update_scores(terminal::Terminal& t, platform::Files& files, Table& table,
                                 Contender run);

// The stored form of the table: ten records, every 0x0A written as 0x0D 0x0A.
std::string encode_scores(const Table& table);
// Takes the records of a stored form into a table that holds the defaults.
void decode_scores(std::string_view stored, Table& table);

}  // namespace hall_of_fame

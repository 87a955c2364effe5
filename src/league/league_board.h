// A board's league as the run and the command open it from its folder: the checked roster, the
// board's own entry and key; and what a run does in it: take the next record number, write its
// signed record, read the table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "league/league_state.h"
#include "league/league_table.h"
#include "league/record.h"
#include "league/roster.h"
#include "league/signing.h"
#include "platform/platform.h"

namespace league {

inline constexpr std::string_view LEAGUE_FOLDER = "league";
inline constexpr std::string_view ROSTER_FILE = "roster";
inline constexpr std::string_view LOCK_FILE = "lock";
inline constexpr std::string_view STATE_FILE = "state";
inline constexpr std::string_view TABLE_FILE = "table";
inline constexpr std::string_view LOG_FILE = "league.log";
inline constexpr std::string_view RECORDS_FOLDER = "records";
inline constexpr std::string_view OUTBOUND_FOLDER = "outbound";
inline constexpr std::string_view INBOUND_FOLDER = "inbound";
inline constexpr std::string_view REFUSED_FOLDER = "refused";
inline constexpr std::string_view RECORD_SUFFIX = ".tlr";
// How long a run or the command waits for another to give the league's lock back.
inline constexpr int LEAGUE_LOCK_WAIT_MS = 5000;

struct LeagueBoard {
    std::string folder;
    Roster roster;
    RosterEntry own;
    SecretKey key;
};

struct LeagueOpened {
    std::optional<LeagueBoard> board;
    // Why a league folder that stands cannot serve, for the operator's log; empty when there
    // is no folder (a board without a league) or it serves.
    std::string problem;
};

// The league folder: the setting (TANGORYL_LEAGUE_DIR) when one is given, which must be an
// absolute path, else "league" in the game folder. Nothing, with `problem`, for a setting that
// is not absolute.
std::optional<std::string> league_folder(std::string_view setting, std::string_view game_folder,
                                         std::string& problem);
std::string path_in(const std::string& folder, std::string_view name);

// Opens the league of the folder: checks the roster against coordinator.pub, finds this
// board's entry by board.pub and reads board.key, whose public half must be board.pub; makes
// the folders of records and packets. No board, and no problem, where no folder stands.
LeagueOpened open_league(platform::Folders& folders, const std::string& folder);

// The league's state as it stands; a fresh state of the roster's season when the state is
// missing or of another season. Nothing when it cannot be read or is not a state. Call under
// the league's lock.
std::optional<LeagueState> read_state(platform::Folders& folders, const LeagueBoard& board);
bool write_state(platform::Folders& folders, const LeagueBoard& board, const LeagueState& state);

// The next record number of this board, taken under the league's lock: no two runs get the
// same one. Nothing when the lock or the state cannot be had.
std::optional<std::uint64_t> take_sequence(platform::Folders& folders, const LeagueBoard& board);

// A record of this board's league and season with the rules of this build.
Record own_record(const LeagueBoard& board, std::uint64_t sequence);
// Signs the record with the board's key and writes it to records/ (a temporary name, then its
// own), and, under the lock, counts its number as taken and enters it in the table.
bool write_own_record(platform::Folders& folders, const LeagueBoard& board, const Record& record);
// The file name of a record in records/: board and number, so that names sort in their order.
std::string record_file_name(std::uint32_t board, std::uint64_t sequence);

// The league table, best first; empty when there is none yet or it cannot be read.
std::vector<TableEntry> read_table(platform::Folders& folders, const std::string& folder);
bool write_table(platform::Folders& folders, const std::string& folder,
                 const std::vector<TableEntry>& table);
TableEntry table_entry(const Record& record, std::string_view tag);

// Adds a line to league.log: the calendar time and the text.
bool log_league(platform::Folders& folders, const std::string& folder, std::int64_t now,
                std::string_view text);

}  // namespace league

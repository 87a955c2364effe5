/*
 * Opens a board's league folder and does the file work in it: state, records, table and log.
 * open_league checks keys and roster and gives the LeagueBoard that the state and record functions
 * need. A run takes a number with take_sequence, gets a record with own_record, fills in the rest
 * and passes it to write_own_record. State and table are read whole, changed and written back
 * whole, so both steps belong under one hold of the lock. The read and write functions for them
 * take no lock themselves.
 */
#include "league/league_board.h"

#include <cstdio>
#include <ctime>

#include "league/keys.h"
#include "league/rules_fingerprint.h"

namespace league {
namespace {

constexpr unsigned RECORD_MODE = 0640;
constexpr unsigned STATE_MODE = 0640;
constexpr unsigned TABLE_MODE = 0644;

// Runs `work` under the league's lock; false when the lock cannot be had.
template <typename Work>
bool under_lock(platform::Folders& folders, const std::string& folder, Work&& work) {
    // False has two meanings for the caller: the lock was not had and the work never ran, or the
    // work ran and returned false itself.
    if (folders.lock(path_in(folder, LOCK_FILE), LEAGUE_LOCK_WAIT_MS) !=
        platform::LockStatus::held) {
        return false;
    }
    // The result is kept so that the lock is given back before returning, whether the work
    // succeeded or not.
    const bool done = work();
    folders.unlock();
    return done;
}

}  // namespace

std::string path_in(const std::string& folder, std::string_view name) {
    std::string path = folder;
    // "/srv/league" and "/srv/league/" both lead to "/srv/league/state". An empty folder gets no
    // slash, so the name stays relative and does not land in the root.
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    path += name;
    return path;
}

std::optional<std::string> league_folder(std::string_view setting, std::string_view game_folder,
                                         std::string& problem) {
    if (!setting.empty()) {
        if (setting.front() != '/') {
            problem = "TANGORYL_LEAGUE_DIR must be an absolute path";
            return std::nullopt;
        }
        return std::string(setting);
    }
    // Unlike the setting, this path may be relative: an empty game folder gives "./league".
    return path_in(std::string(game_folder.empty() ? "." : game_folder), LEAGUE_FOLDER);
}

LeagueOpened open_league(platform::Folders& folders, const std::string& folder) {
    LeagueOpened opened;
    if (!folders.is_folder(folder)) {
        return opened;
    }
    // Moves the result out, so each use must return at once and not touch `opened` again.
    const auto fail = [&](std::string problem) {
        opened.problem = "league " + folder + ": " + std::move(problem);
        return std::move(opened);
    };
    const auto coordinator = read_public_key(folders, path_in(folder, COORDINATOR_KEY_FILE));
    if (!coordinator) {
        return fail("no coordinator's key in coordinator.pub");
    }
    std::string text;
    if (folders.read(path_in(folder, ROSTER_FILE), text, MAX_ROSTER_BYTES) !=
        platform::PathStatus::ok) {
        return fail("the roster cannot be read (" + folders.last_problem() + ")");
    }
    std::string problem;
    // The coordinator's key is read before this because the check needs it; no field of the roster
    // is used until it has passed.
    std::optional<Roster> roster = check_roster(text, *coordinator, problem);
    if (!roster) {
        return fail(problem);
    }
    // own_record stamps each record with this build's fingerprint, so a roster for other rules
    // would not match the records made here.
    if (roster->rules != RULES_FINGERPRINT) {
        return fail("the roster's rules are not the rules of this version");
    }
    const auto own_key = read_public_key(folders, path_in(folder, PUBLIC_KEY_FILE));
    if (!own_key) {
        return fail("no key of the board's own in board.pub");
    }
    const RosterEntry* own = find_board_by_key(*roster, *own_key);
    if (own == nullptr) {
        return fail("the roster has no entry with the key of board.pub");
    }
    std::optional<SecretKey> key =
        read_secret_key(folders, path_in(folder, SECRET_KEY_FILE), problem);
    if (!key) {
        return fail(problem);
    }
    // Reading the secret key proved only that its two halves agree. This ties it to board.pub, and
    // so to the roster entry found above.
    if (key->public_key() != *own_key) {
        return fail("board.key is not the secret key of board.pub");
    }
    // Made last, so a league that fails a check above gets no new folders.
    for (const std::string_view sub :
         {RECORDS_FOLDER, OUTBOUND_FOLDER, INBOUND_FOLDER, REFUSED_FOLDER}) {
        if (!folders.make_folder(path_in(folder, sub))) {
            return fail("cannot make " + std::string(sub) + " (" + folders.last_problem() + ")");
        }
    }
    // `own` came from a search of the roster, so the roster is copied here, not moved from, before
    // *own is read.
    LeagueBoard board{folder, *roster, *own, *key};
    opened.board = std::move(board);
    return opened;
}

std::optional<LeagueState> read_state(platform::Folders& folders, const LeagueBoard& board) {
    std::string text;
    const platform::PathStatus status =
        folders.read(path_in(board.folder, STATE_FILE), text, MAX_STATE_BYTES);
    LeagueState fresh;
    fresh.season = board.roster.season;
    if (status == platform::PathStatus::missing) {
        return fresh;
    }
    // Kept apart from a missing state: a fresh one here would start again at 1 and hand out
    // numbers already used.
    if (status != platform::PathStatus::ok) {
        return std::nullopt;
    }
    std::optional<LeagueState> state = parse_state(text);
    // With a stored season 3 at next 40 and a roster of season 4, the caller gets next 1 and empty
    // sets. The old file stays until the next write_state.
    if (state && state->season != board.roster.season) {
        return fresh;
    }
    return state;
}

bool write_state(platform::Folders& folders, const LeagueBoard& board, const LeagueState& state) {
    return folders.write(path_in(board.folder, STATE_FILE), state_text(state), STATE_MODE, true);
}

std::optional<std::uint64_t> take_sequence(platform::Folders& folders, const LeagueBoard& board) {
    std::optional<std::uint64_t> taken;
    // The returned bool is not needed, since `taken` is set only once the new state is written.
    under_lock(folders, board.folder, [&] {
        std::optional<LeagueState> state = read_state(folders, board);
        if (!state) {
            return false;
        }
        const std::uint64_t number = state->next_own;
        // The raised number is written before the old one is handed out: at next 7, the file says
        // 8 before the caller gets 7. A run that stops afterwards leaves a gap, not a number used
        // twice.
        ++state->next_own;
        if (!write_state(folders, board, *state)) {
            return false;
        }
        taken = number;
        return true;
    });
    return taken;
}

Record own_record(const LeagueBoard& board, std::uint64_t sequence) {
    // Alias, total, level and date are left for the caller to set.
    Record record;
    record.league = static_cast<std::uint16_t>(board.roster.league);
    record.season = board.roster.season;
    record.rules = RULES_FINGERPRINT;
    record.board = board.own.number;
    record.sequence = sequence;
    return record;
}

std::string record_file_name(std::uint32_t board, std::uint64_t sequence) {
    char name[48];
    // Board 7 and number 42 give "00007-000000000042". The widths are minimums; the longest
    // values, 10 and 20 digits with the dash, still fit in the buffer.
    std::snprintf(name, sizeof name, "%05u-%012llu", board,
                  static_cast<unsigned long long>(sequence));
    return std::string(name) + std::string(RECORD_SUFFIX);
}

bool write_own_record(platform::Folders& folders, const LeagueBoard& board, const Record& record) {
    const std::optional<std::string> bytes = signed_record_bytes(record, board.key);
    // The key belongs to this board's entry, so a record naming another board is not written under
    // it.
    if (!bytes || record.board != board.own.number) {
        return false;
    }
    const std::string records = path_in(board.folder, RECORDS_FOLDER);
    // The file is written before the lock is taken, so a false from the steps below leaves the
    // record standing in records/.
    if (!folders.write(path_in(records, record_file_name(record.board, record.sequence)), *bytes,
                       RECORD_MODE, false)) {
        return false;
    }
    return under_lock(folders, board.folder, [&] {
        std::optional<LeagueState> state = read_state(folders, board);
        if (!state) {
            return false;
        }
        // The first record of a board creates its set here; a number already in it changes
        // nothing.
        insert(state->taken[record.board], record.sequence);
        std::vector<TableEntry> table = read_table(folders, board.folder);
        const bool entered = enter(table, table_entry(record, board.own.tag));
        // The state goes first, and the table is written only if that worked. A record that did
        // not enter the table, such as one with total 0, skips the second write and still counts
        // as success.
        return write_state(folders, board, *state) &&
               (!entered || write_table(folders, board.folder, table));
    });
}

std::vector<TableEntry> read_table(platform::Folders& folders, const std::string& folder) {
    std::string text;
    if (folders.read(path_in(folder, TABLE_FILE), text, MAX_TABLE_BYTES) !=
        platform::PathStatus::ok) {
        return {};
    }
    return parse_table(text).value_or(std::vector<TableEntry>{});
}

bool write_table(platform::Folders& folders, const std::string& folder,
                 const std::vector<TableEntry>& table) {
    return folders.write(path_in(folder, TABLE_FILE), table_text(table), TABLE_MODE, true);
}

TableEntry table_entry(const Record& record, std::string_view tag) {
    return TableEntry{record.board, std::string(tag), record.sequence, record.alias,
                      record.total, record.level,     record.date};
}

bool log_league(platform::Folders& folders, const std::string& folder, std::int64_t now,
                std::string_view text) {
    const auto seconds = static_cast<std::time_t>(now);
    std::tm utc{};
    // The time is UTC, whatever the machine's zone: 0 gives "1970-01-01 00:00:00".
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &utc);
    std::string line(stamp);
    line += ' ';
    line += text;
    return folders.append_line(path_in(folder, LOG_FILE), line);
}

}  // namespace league

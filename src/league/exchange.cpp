/*
 * Carries records between boards by way of files: a board's own go out in packets, and packets
 * that come in are checked record by record before the table takes anything from them. Both
 * directions hold the league's lock while they read the state, change it in memory and write it
 * back, so that one process does not overwrite another's numbers. The sets of sent and taken
 * numbers in that state keep a record from being packed again or entered twice. Toss takes the
 * lock anew for each packet, so a failure keeps what earlier packets brought.
 */
#include "league/exchange.h"

#include <initializer_list>
#include <string_view>

#include "league/deal_seed.h"
#include "league/numbers.h"
#include "league/packet.h"
#include "league/rules_fingerprint.h"
#include "platform/printable.h"

namespace league {
namespace {

// The owner may read and write a packet, the group may read it, others have no access.
constexpr unsigned PACKET_MODE = 0640;
constexpr std::size_t MAX_NAME_SHOWN = 80;

// The board and number in a record's file name, "BBBBB-NNNNNNNNNNNN.tlr".
std::optional<std::pair<std::uint32_t, std::uint64_t>> record_name_numbers(std::string_view name) {
    // "00007-000000000012.tlr" loses its suffix and splits at the first dash into "00007" and
    // "000000000012". A name that does not fit gives nothing, and scan passes over it without a
    // log line. Number 0 is turned away here as it is in refusal.
    if (!name.ends_with(RECORD_SUFFIX)) {
        return std::nullopt;
    }
    name.remove_suffix(RECORD_SUFFIX.size());
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos) {
        return std::nullopt;
    }
    const auto board = parse_number<std::uint32_t>(name.substr(0, dash));
    const auto number = parse_number<std::uint64_t>(name.substr(dash + 1));
    if (!board || !number || *number == 0) {
        return std::nullopt;
    }
    return std::pair{*board, *number};
}

// Runs `work` under the league's lock; false when the lock cannot be had.
template <typename Work>
bool locked(platform::Folders& folders, const LeagueBoard& board, Work&& work) {
    if (folders.lock(path_in(board.folder, LOCK_FILE), LEAGUE_LOCK_WAIT_MS) !=
        platform::LockStatus::held) {
        return false;
    }
    // The result of `work` is passed on, so false means either that the lock was not had or that
    // the work itself failed; callers do not tell the two apart.
    const bool done = work();
    folders.unlock();
    return done;
}

// The pieces one after another.
std::string joined(std::initializer_list<std::string_view> pieces) {
    std::string text;
    for (const std::string_view piece : pieces) {
        text += piece;
    }
    return text;
}

std::string board_text(std::uint32_t number) {
    return "board " + std::to_string(number);
}

// Why a packet's header keeps the whole packet out; nothing when it is for this board.
std::optional<std::string> header_refusal(const LeagueBoard& board, const PacketHeader& header) {
    if (header.league != board.roster.league) {
        return "of league " + std::to_string(header.league) + ", not this one";
    }
    if (header.season != board.roster.season) {
        return "of season " + std::to_string(header.season) + ", not season " +
               std::to_string(board.roster.season);
    }
    if (header.rules != RULES_FINGERPRINT) {
        return std::string("played by other rules");
    }
    // The sender only has to be a member. The records inside are judged by their own board numbers
    // and keys, not by the sender's.
    if (find_board(board.roster, header.from) == nullptr) {
        return "from " + board_text(header.from) + ", which is not in the roster";
    }
    if (header.to != board.own.number) {
        return "for " + board_text(header.to) + ", not this board";
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> refusal(const LeagueBoard& board, const LeagueState& state,
                                   const SignedRecord& signed_record, const Replayer& replay) {
    const Record& record = signed_record.record;
    // The roster comes first because it holds the key for the signature check. Once that has
    // passed, the later reasons speak of fields the board really signed.
    const RosterEntry* entry = find_board(board.roster, record.board);
    if (entry == nullptr) {
        return board_text(record.board) + " is not in the roster";
    }
    if (!signed_by(signed_record, entry->key)) {
        return "not signed by the key of " + board_text(record.board);
    }
    if (record.league != board.roster.league) {
        return "of league " + std::to_string(record.league) + ", not this one";
    }
    if (record.season != board.roster.season) {
        return "of season " + std::to_string(record.season) + ", not season " +
               std::to_string(board.roster.season);
    }
    if (record.rules != RULES_FINGERPRINT) {
        return std::string("played by other rules");
    }
    if (record.sequence == 0) {
        return std::string("numbered 0");
    }
    // Toss adds each number it takes to this set before it checks the next record, so a second
    // copy within the same packet is refused too.
    const auto taken = state.taken.find(record.board);
    if (taken != state.taken.end() && contains(taken->second, record.sequence)) {
        return "number " + std::to_string(record.sequence) + " of " + board_text(record.board) +
               " came before";
    }
    // The seed is computed again from the roster's value instead of being taken on the record's
    // word: a run played from another deal fails here, before its answers are replayed.
    if (record.seed != deal_seed(board.roster.season_value, record.board, record.sequence)) {
        return std::string("its deal is not the one the season's value gives its number");
    }
    // A run that entered nothing (a hang-up, a signal) sends a short record: no answers and a
    // total of 0, whatever level it had reached. It enters nothing, and its number counts.
    if (record.answers.empty() && record.total == 0) {
        return std::nullopt;
    }
    const ReplayedTotal replayed = replay(record.seed, record.answers);
    if (!replayed.valid) {
        return std::string("its answers are not those of a run");
    }
    // Both must match: a record with the right total but another level is refused as well.
    if (replayed.total != record.total || replayed.level != record.level) {
        return "it says a total of " + std::to_string(record.total) + " at level " +
               std::to_string(record.level) + "; its answers give " +
               std::to_string(replayed.total) + " at level " + std::to_string(replayed.level);
    }
    return std::nullopt;
}

// Collects the unsent records, splits them into groups that fit a packet, writes each group once
// per other member, and only then marks the numbers as sent.
ScanOutcome scan(platform::Folders& folders, const LeagueBoard& board, std::int64_t now) {
    ScanOutcome outcome;
    outcome.done = locked(folders, board, [&] {
        std::optional<LeagueState> state = read_state(folders, board);
        if (!state) {
            return false;
        }
        const std::string records = path_in(board.folder, RECORDS_FOLDER);
        std::vector<std::pair<std::uint64_t, std::string>> unsent;
        for (const std::string& name : folders.names(records)) {
            const auto numbers = record_name_numbers(name);
            if (!numbers || numbers->first != board.own.number ||
                contains(state->sent, numbers->second)) {
                continue;
            }
            std::string bytes;
            // The packet will carry the file's bytes unchanged; read_record only tests that they
            // form a record. One that fails is not marked as sent, so the next scan tries it
            // again.
            if (folders.read(path_in(records, name), bytes, MAX_RECORD_BYTES) !=
                    platform::PathStatus::ok ||
                !read_record(bytes)) {
                log_league(folders, board.folder, now,
                           "record " + name + " of this board cannot be read: not sent");
                continue;
            }
            unsent.emplace_back(numbers->second, std::move(bytes));
        }
        // Nothing to send is a success: done is true, with no packets and no change to the state
        // file.
        if (unsent.empty()) {
            return true;
        }
        // The same packets for every member, but for the header's board.
        std::vector<std::vector<std::size_t>> groups;
        // The size so far of the packet that the last group will make, including the length field
        // before each record.
        std::size_t bytes = PACKET_HEADER_BYTES;
        for (std::size_t i = 0; i < unsent.size(); ++i) {
            // The empty test must come first, since back() needs a group to exist. Records keep
            // their order: if the third of three does not fit, the groups are {0, 1} and {2}.
            if (groups.empty() || !fits(bytes, groups.back().size(), unsent[i].second.size())) {
                groups.emplace_back();
                bytes = PACKET_HEADER_BYTES;
            }
            groups.back().push_back(i);
            bytes += RECORD_LENGTH_BYTES + unsent[i].second.size();
        }
        const std::string outbound = path_in(board.folder, OUTBOUND_FOLDER);
        for (const RosterEntry& member : board.roster.boards) {
            if (member.number == board.own.number) {
                continue;
            }
            for (const std::vector<std::size_t>& group : groups) {
                Packet packet;
                packet.header = PacketHeader{static_cast<std::uint16_t>(board.roster.league),
                                             board.roster.season, RULES_FINGERPRINT,
                                             board.own.number, member.number};
                for (const std::size_t i : group) {
                    packet.records.push_back(unsent[i].second);
                }
                const std::optional<std::string> packed = packet_bytes(packet);
                // The number of the group's first record goes into the name, which tells apart
                // several packets for the same member: groups starting at 7 and 9 are named by 7
                // and 9.
                const std::string path = path_in(
                    outbound,
                    packet_file_name(board.own.number, member.number, unsent[group.front()].first));
                // Leaving here skips the marking below, so the next scan packs all these records
                // again, also for members whose packets were already written. Those packets stay
                // listed in the outcome.
                if (!packed || !folders.write(path, *packed, PACKET_MODE, true)) {
                    log_league(folders, board.folder, now,
                               "packet " + path + " cannot be written (" + folders.last_problem() +
                                   "): nothing counts as sent");
                    return false;
                }
                outcome.packets.push_back(Sent{member.number, path});
            }
        }
        // One set serves all members, so a number may enter it only after every member's packet is
        // written.
        for (const auto& [number, record_bytes] : unsent) {
            insert(state->sent, number);
        }
        // Counts records, not copies: three records in one group for four other members make 3
        // records and 4 packets.
        outcome.records = unsent.size();
        return write_state(folders, board, *state);
    });
    return outcome;
}

// Each packet ends in one of three ways: left in place when it cannot be read or the work fails,
// set aside when refused, or removed when taken.
TossOutcome toss(platform::Folders& folders, const LeagueBoard& board, const std::string& inbound,
                 const Replayer& replay, std::int64_t now) {
    TossOutcome outcome;
    const auto log = [&](const std::string& line) { log_league(folders, board.folder, now, line); };
    const std::string refused_folder = path_in(board.folder, REFUSED_FOLDER);
    const auto set_aside = [&](const std::string& name, const std::string& path) {
        std::string target = path_in(refused_folder, name);
        // If the move under the plain name fails, a second try adds the time: "a.tlp" at
        // 1700000000 becomes "a.tlp.1700000000".
        if (!folders.move(path, target) &&
            !folders.move(path, target + "." + std::to_string(now))) {
            log(joined({"packet ", platform::printable(name, MAX_NAME_SHOWN),
                        " cannot be set aside (", folders.last_problem(), ")"}));
        }
    };
    // True from the start, so that a folder without packets counts as done.
    outcome.done = true;
    for (const std::string& name : folders.names(inbound)) {
        if (!name.ends_with(PACKET_SUFFIX)) {
            continue;
        }
        const std::string path = path_in(inbound, name);
        // The mailer names the files that come: the log shows such a name in printable ASCII.
        const std::string shown = platform::printable(name, MAX_NAME_SHOWN);
        const bool done = locked(folders, board, [&] {
            // Read anew for each packet, because the lock was free in between and a scan may have
            // changed the file.
            std::optional<LeagueState> state = read_state(folders, board);
            if (!state) {
                return false;
            }
            std::string bytes;
            const platform::PathStatus read = folders.read(path, bytes, MAX_PACKET_BYTES);
            std::string problem;
            std::optional<Packet> packet;
            if (read == platform::PathStatus::too_large) {
                problem = "larger than a packet may be";
            } else if (read != platform::PathStatus::ok) {
                // A failed read says nothing about the packet itself, so it is neither refused nor
                // moved, and toss goes on to the next one.
                log("packet " + shown + " cannot be read (" + folders.last_problem() + ")");
                return true;
            } else {
                // From here on an empty `problem` means that `packet` holds a value, so
                // read_packet has to give a reason whenever it gives no packet.
                packet = read_packet(bytes, problem);
                if (packet) {
                    problem = header_refusal(board, packet->header).value_or("");
                }
            }
            if (!problem.empty()) {
                log(joined({"refused packet ", shown, ": ", problem}));
                // All records of a refused packet count against its sender, if that is known: five
                // records meant for another board add 5. They are not added to records_refused,
                // which counts records refused one by one.
                if (packet && find_board(board.roster, packet->header.from) != nullptr) {
                    state->refused[packet->header.from] += packet->records.size();
                }
                ++outcome.packets_refused;
                set_aside(name, path);
                return write_state(folders, board, *state);
            }
            std::vector<TableEntry> table = read_table(folders, board.folder);
            std::uint64_t taken = 0;
            for (std::size_t i = 0; i < packet->records.size(); ++i) {
                const std::optional<SignedRecord> record = read_record(packet->records[i]);
                std::optional<std::string> why = record
                                                     ? refusal(board, *state, *record, replay)
                                                     : std::optional<std::string>("not a record");
                const std::string which = record ? board_text(record->record.board) + " number " +
                                                       std::to_string(record->record.sequence)
                                                 : "the " + std::to_string(i + 1) + ". record";
                if (why) {
                    log(joined({"refused ", which, " in packet ", shown, ": ", *why}));
                    // A refusal counts against the record's own board if it is a member, otherwise
                    // against the packet's sender, which header_refusal has already found in the
                    // roster.
                    ++state->refused[record && find_board(board.roster, record->record.board)
                                         ? record->record.board
                                         : packet->header.from];
                    ++outcome.records_refused;
                    continue;
                }
                // Not null: refusal looked up the same board and would have given a reason.
                const RosterEntry* entry = find_board(board.roster, record->record.board);
                insert(state->taken[record->record.board], record->record.sequence);
                enter(table, table_entry(record->record, entry->tag));
                ++taken;
            }
            outcome.records_taken += taken;
            // Both files are written before the packet leaves `inbound`; a failure of either ends
            // the whole toss.
            if (!write_state(folders, board, *state) ||
                !write_table(folders, board.folder, table)) {
                log("packet " + shown + " cannot be entered (" + folders.last_problem() + ")");
                return false;
            }
            // One record taken is enough for the packet to count as taken; its refused ones remain
            // only in the log and the counts. A packet without records also counts as taken.
            if (taken == 0 && !packet->records.empty()) {
                log("refused packet " + shown + ": none of its records enters");
                ++outcome.packets_refused;
                set_aside(name, path);
            } else {
                ++outcome.packets_taken;
                folders.remove(path);
            }
            return true;
        });
        if (!done) {
            outcome.done = false;
            return outcome;
        }
    }
    return outcome;
}

std::optional<std::vector<BoardStatus>> status(platform::Folders& folders,
                                               const LeagueBoard& board) {
    std::optional<LeagueState> state;
    // Only the reading needs the lock; the lines are made from the copy after it is released.
    if (!locked(folders, board, [&] {
            state = read_state(folders, board);
            return state.has_value();
        })) {
        return std::nullopt;
    }
    std::vector<BoardStatus> lines;
    for (const RosterEntry& entry : board.roster.boards) {
        BoardStatus line;
        line.entry = entry;
        // A board from which nothing was taken has no set here and keeps the defaults, 0 and no
        // gaps.
        const auto taken = state->taken.find(entry.number);
        if (taken != state->taken.end()) {
            line.taken = count(taken->second);
            line.gaps = gaps(taken->second);
        }
        const auto refused = state->refused.find(entry.number);
        line.refused = refused == state->refused.end() ? 0 : refused->second;
        if (entry.number == board.own.number) {
            line.sent = count(state->sent);
        }
        lines.push_back(line);
    }
    return lines;
}

}  // namespace league

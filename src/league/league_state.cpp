/*
 * Keeps sets of record numbers as ranges and turns the whole league state into lines of text and
 * back. The ranges of a set stand in rising order with at least one number missing between
 * neighbours, so 1, 2 and 3 are held as 1-3. contains and insert search by that order, insert
 * merges ranges to keep it, and the parser refuses text that breaks it. state_text and parse_state
 * must change together, because a line of an unknown kind makes the parser refuse the state.
 */
#include "league/league_state.h"

#include <algorithm>

#include "league/numbers.h"

namespace league {
namespace {

constexpr std::string_view FIRST_LINE = "tangoryl league state";

// One range at least: a line of no numbers is written by no state.
std::optional<NumberSet> parse_ranges(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    NumberSet set;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        const std::size_t dash = item.find('-');
        const auto first = parse_number<std::uint64_t>(item.substr(0, dash));
        const auto last = dash == std::string_view::npos
                              ? first
                              : parse_number<std::uint64_t>(item.substr(dash + 1));
        // In order and apart: a range begins past the one before it and its gap.
        if (!first || !last || *first == 0 || *last < *first ||
            (!set.empty() && *first <= set.back().last + 1)) {
            // After 1-3 the next range may begin at 5 but not at 4, since insert would have made
            // that 1-4. Number 0 is refused because records count from 1.
            return std::nullopt;
        }
        set.push_back({*first, *last});
    }
    return set;
}

}  // namespace

bool contains(const NumberSet& set, std::uint64_t number) {
    // Finds the first range that begins past the number, so only the one before it can hold the
    // number. In 1-3,7-9 the number 8 falls to 7-9 and is found; 5 falls to 1-3, which ends too
    // early.
    const auto after =
        std::upper_bound(set.begin(), set.end(), number,
                         [](std::uint64_t n, const NumberRange& r) { return n < r.first; });
    return after != set.begin() && std::prev(after)->last >= number;
}

bool insert(NumberSet& set, std::uint64_t number) {
    // 0 is no record number, so it is turned away with the same false as a number already there.
    if (number == 0 || contains(set, number)) {
        return false;
    }
    auto after =
        std::upper_bound(set.begin(), set.end(), number,
                         [](std::uint64_t n, const NumberRange& r) { return n < r.first; });
    const bool joins_before = after != set.begin() && std::prev(after)->last + 1 == number;
    const bool joins_after = after != set.end() && after->first == number + 1;
    // Putting 4 into 1-3,5-6 closes the gap: the first range takes over the end 6 and the second
    // is erased. The end must be copied before the erase, which makes `after` invalid.
    if (joins_before && joins_after) {
        std::prev(after)->last = after->last;
        set.erase(after);
    } else if (joins_before) {
        std::prev(after)->last = number;
    } else if (joins_after) {
        after->first = number;
    } else {
        // `after` is the first range past the number, so inserting in front of it keeps the order.
        set.insert(after, NumberRange{number, number});
    }
    return true;
}

std::uint64_t count(const NumberSet& set) {
    std::uint64_t total = 0;
    for (const NumberRange& range : set) {
        // Both ends belong to the range: 7-20 counts 14.
        total += range.last - range.first + 1;
    }
    return total;
}

NumberSet gaps(const NumberSet& set) {
    NumberSet missing;
    // The lowest number not yet accounted for. For 1-3,5,7-20 it goes 1, 4, 6, 21 and gives the
    // gaps 4 and 6; nothing is reported past the last range.
    std::uint64_t next = 1;
    for (const NumberRange& range : set) {
        if (range.first > next) {
            missing.push_back({next, range.first - 1});
        }
        next = range.last + 1;
    }
    return missing;
}

std::string ranges_text(const NumberSet& set) {
    std::string text;
    for (std::size_t i = 0; i < set.size(); ++i) {
        if (i > 0) {
            text += ',';
        }
        text += std::to_string(set[i].first);
        if (set[i].last != set[i].first) {
            text += '-';
            text += std::to_string(set[i].last);
        }
    }
    return text;
}

std::string state_text(const LeagueState& state) {
    std::string text(FIRST_LINE);
    text += "\nseason " + std::to_string(state.season);
    text += "\nnext " + std::to_string(state.next_own) + "\n";
    for (const auto& [board, set] : state.taken) {
        // An empty set would leave a line without ranges, which parse_ranges refuses, and the
        // whole state with it. A board with no numbers is therefore left out and does not come
        // back on reading.
        if (set.empty()) {
            continue;
        }
        text += "taken " + std::to_string(board) + " " + ranges_text(set) + "\n";
    }
    if (!state.sent.empty()) {
        text += "sent " + ranges_text(state.sent) + "\n";
    }
    for (const auto& [board, count] : state.refused) {
        text += "refused " + std::to_string(board) + " " + std::to_string(count) + "\n";
    }
    return text;
}

std::optional<LeagueState> parse_state(std::string_view text) {
    if (text.size() > MAX_STATE_BYTES) {
        return std::nullopt;
    }
    LeagueState state;
    std::size_t start = 0;
    int line_number = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // Each line that state_text writes ends in a newline, so a last line without one is taken
        // as cut off, and nothing of the text is used.
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++line_number;
        if (line_number == 1) {
            if (line != FIRST_LINE) {
                return std::nullopt;
            }
            continue;
        }
        if (line.starts_with("season ")) {
            const auto season = parse_number<std::uint64_t>(line.substr(7));
            // Read in 64 bits and checked before the cast, which would otherwise turn 4294967296
            // into season 0.
            if (!season || *season > 0xFFFFFFFFu) {
                return std::nullopt;
            }
            state.season = static_cast<std::uint32_t>(*season);
        } else if (line.starts_with("next ")) {
            const auto next = parse_number<std::uint64_t>(line.substr(5));
            // insert refuses number 0, so it cannot be the next one to hand out.
            if (!next || *next == 0) {
                return std::nullopt;
            }
            state.next_own = *next;
        } else if (line.starts_with("taken ")) {
            const std::string_view rest = line.substr(6);
            const std::size_t blank = rest.find(' ');
            const auto board = parse_number<std::uint64_t>(rest.substr(0, blank));
            // The missing blank must be caught before the ranges are cut out: npos + 1 is 0, so
            // "taken 5" would be read as board 5 with the range 5.
            if (!board || *board > 0xFFFFFFFFu || blank == std::string_view::npos) {
                return std::nullopt;
            }
            auto set = parse_ranges(rest.substr(blank + 1));
            // emplace fails for a board already there, so two lines for one board refuse the
            // state; they are not merged.
            if (!set || !state.taken.emplace(static_cast<std::uint32_t>(*board), *set).second) {
                return std::nullopt;
            }
        } else if (line.starts_with("sent ")) {
            auto set = parse_ranges(line.substr(5));
            if (!set) {
                return std::nullopt;
            }
            state.sent = *set;
        } else if (line.starts_with("refused ")) {
            const std::string_view rest = line.substr(8);
            const std::size_t blank = rest.find(' ');
            const auto board = parse_number<std::uint64_t>(rest.substr(0, blank));
            const auto count = blank == std::string_view::npos
                                   ? std::nullopt
                                   : parse_number<std::uint64_t>(rest.substr(blank + 1));
            if (!board || *board > 0xFFFFFFFFu || !count ||
                !state.refused.emplace(static_cast<std::uint32_t>(*board), *count).second) {
                return std::nullopt;
            }
        } else {
            // The caller then gets no state, so take_sequence and write_own_record stop before
            // writing over the file.
            return std::nullopt;
        }
    }
    // An empty text has no first line to check, and is refused here, not taken for a fresh state.
    if (line_number == 0) {
        return std::nullopt;
    }
    return state;
}

}  // namespace league

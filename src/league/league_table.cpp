/*
 * Keeps the league table as a vector sorted best first and turns it into text, one line an entry,
 * and back. ranks_before is the one order for both ways in: enter finds an entry's place by it,
 * and parse_table sorts by it. enter needs a table already in that order. Words in a line are
 * split at blanks, so the alias is written as hex, while the tag goes in as it is and must hold no
 * blank or newline.
 */
#include "league/league_table.h"

#include <algorithm>
#include <charconv>
#include <tuple>

#include "league/numbers.h"

namespace league {
namespace {

constexpr std::string_view FIRST_LINE = "tangoryl league table";
// These two limits are checked on reading only. An entry that goes beyond them can be entered and
// written, but parse_table then refuses the whole text.
constexpr std::size_t MAX_ALIAS_BYTES = 12;
constexpr std::size_t MAX_TAG_BYTES = 8;

std::string hex_of(std::string_view bytes) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string text;
    for (const char c : bytes) {
        // A plain char may be negative from 0x80 up and would index before the digits. As
        // unsigned, 0x9B gives "9b".
        const auto byte = static_cast<unsigned char>(c);
        text += DIGITS[byte >> 4];
        text += DIGITS[byte & 0x0F];
    }
    return text;
}

std::optional<std::string> bytes_of_hex(std::string_view text) {
    if (text.size() % 2 != 0) {
        return std::nullopt;
    }
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        unsigned byte = 0;
        const char* first = text.data() + i;
        const auto [end, error] = std::from_chars(first, first + 2, byte, 16);
        // from_chars stops at the first character that is no hex digit: "4g" reads 4 without an
        // error, and only the end pointer shows it.
        if (error != std::errc() || end != first + 2) {
            return std::nullopt;
        }
        bytes += static_cast<char>(byte);
    }
    return bytes;
}

// The words of a line, split at single blanks.
std::vector<std::string_view> words_of(std::string_view line) {
    std::vector<std::string_view> words;
    while (true) {
        const std::size_t blank = line.find(' ');
        // Two blanks in a row give an empty word, and so does a blank at the end. An entry with an
        // empty alias thus still has its seven words.
        words.push_back(line.substr(0, blank));
        if (blank == std::string_view::npos) {
            return words;
        }
        line.remove_prefix(blank + 1);
    }
}

}  // namespace

std::string shown_name(const TableEntry& entry) {
    return entry.alias + "@" + entry.tag;
}

bool ranks_before(const TableEntry& a, const TableEntry& b) {
    // The total is negated so that the higher one sorts first: 900 and 850 compare as -900 and
    // -850. Negation happens in int, so even the lowest 16-bit total fits.
    return std::make_tuple(-a.total, a.date, a.board, a.sequence) <
           std::make_tuple(-b.total, b.date, b.board, b.sequence);
}

bool enter(std::vector<TableEntry>& table, const TableEntry& entry) {
    if (entry.total <= 0) {
        return false;
    }
    // Looks through the whole table, as the same record may stand anywhere in it. Only board and
    // number count; other differences do not make it a new entry.
    const bool there = std::any_of(table.begin(), table.end(), [&](const TableEntry& e) {
        return e.board == entry.board && e.sequence == entry.sequence;
    });
    if (there) {
        return false;
    }
    const auto place = std::upper_bound(table.begin(), table.end(), entry, ranks_before);
    if (table.size() >= MAX_TABLE_ENTRIES && place == table.end()) {
        return false;
    }
    table.insert(place, entry);
    // A full table holds 1001 entries for a moment, then the lowest drops out.
    if (table.size() > MAX_TABLE_ENTRIES) {
        table.pop_back();
    }
    return true;
}

std::string table_text(const std::vector<TableEntry>& table) {
    std::string text(FIRST_LINE);
    text += '\n';
    for (const TableEntry& e : table) {
        // The order of these fields is the order of words[0] to words[6] in parse_table.
        text += std::to_string(e.board) + " " + e.tag + " " + std::to_string(e.sequence) + " " +
                std::to_string(e.total) + " " + std::to_string(e.level) + " " +
                std::to_string(e.date) + " " + hex_of(e.alias) + "\n";
    }
    return text;
}

std::optional<std::vector<TableEntry>> parse_table(std::string_view text) {
    // The newline is compared through substr, which gives an empty piece when the text ends right
    // after the first line.
    if (text.size() > MAX_TABLE_BYTES || !text.starts_with(FIRST_LINE) ||
        text.substr(FIRST_LINE.size(), 1) != "\n") {
        return std::nullopt;
    }
    text.remove_prefix(FIRST_LINE.size() + 1);
    std::vector<TableEntry> table;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // A line past the limit refuses the text; it is not dropped quietly.
        if (end == std::string_view::npos || table.size() == MAX_TABLE_ENTRIES) {
            return std::nullopt;
        }
        const std::vector<std::string_view> words = words_of(text.substr(0, end));
        text.remove_prefix(end + 1);
        if (words.size() != 7) {
            return std::nullopt;
        }
        TableEntry e;
        const auto board = parse_number<std::uint32_t>(words[0]);
        e.tag = std::string(words[1]);
        const auto sequence = parse_number<std::uint64_t>(words[2]);
        const auto total = parse_number<std::int16_t>(words[3]);
        const auto level = parse_number<std::int16_t>(words[4]);
        const auto date = parse_number<std::int64_t>(words[5]);
        const auto alias = bytes_of_hex(words[6]);
        if (!board || e.tag.empty() || e.tag.size() > MAX_TAG_BYTES || !sequence || !total ||
            !level || !date || !alias || alias->size() > MAX_ALIAS_BYTES) {
            return std::nullopt;
        }
        e.board = *board;
        e.sequence = *sequence;
        e.total = *total;
        e.level = *level;
        e.date = *date;
        e.alias = *alias;
        table.push_back(e);
    }
    // The order of the lines in the text is not relied on, because enter's search works only on a
    // sorted table.
    std::stable_sort(table.begin(), table.end(), ranks_before);
    return table;
}

}  // namespace league

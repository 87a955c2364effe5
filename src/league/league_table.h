// The league table: the best totals that passed every check, across the member boards, each
// with its board's tag so that equal names on two boards stay apart (alias@TAG).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace league {

// The table keeps this many of the best entries; the ten shown are its first.
inline constexpr std::size_t MAX_TABLE_ENTRIES = 1000;
inline constexpr std::size_t MAX_TABLE_BYTES = MAX_TABLE_ENTRIES * 128;

struct TableEntry {
    std::uint32_t board = 0;
    std::string tag;
    std::uint64_t sequence = 0;
    std::string alias;  // code page 437
    std::int16_t total = 0;
    std::int16_t level = 0;
    std::int64_t date = 0;
    bool operator==(const TableEntry&) const = default;
};

// The name as the table shows it: alias@TAG.
std::string shown_name(const TableEntry& entry);
// Best first: the higher total, then the earlier date, then the board and number.
bool ranks_before(const TableEntry& a, const TableEntry& b);
// Enters an entry in its place, keeping at most MAX_TABLE_ENTRIES; false when it was there
// already (the same board and number) or ranks below them all. A total of 0 enters nothing.
bool enter(std::vector<TableEntry>& table, const TableEntry& entry);

std::string table_text(const std::vector<TableEntry>& table);
// Nothing when a line is not an entry.
std::optional<std::vector<TableEntry>> parse_table(std::string_view text);

}  // namespace league

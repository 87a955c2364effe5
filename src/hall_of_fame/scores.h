// The ten-place score table as values, and the rules that enter a run's total into it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace hall_of_fame {

inline constexpr int HOF_PLACES = 10;
inline constexpr std::size_t HOF_NAME_FIELD = 12;

// A name as the table holds it: a field of 12 bytes. A name of 12 characters fills the field
// without a 0 byte; a shorter one ends at the first 0 byte, and the bytes after it are 0.
class HofName {
  public:
    HofName() = default;
    // The characters of `text` before its first 0 byte, at most 12.
    constexpr explicit HofName(std::string_view text) {
        const std::size_t length = std::min({text.size(), text.find('\0'), HOF_NAME_FIELD});
        std::copy_n(text.begin(), length, field_.begin());
    }

    constexpr std::string_view text() const {
        const std::string_view field(field_.data(), field_.size());
        return field.substr(0, field.find('\0'));
    }
    bool empty() const { return field_[0] == '\0'; }
    // The field as it is stored: the name, then 0 bytes up to 12.
    const std::array<char, HOF_NAME_FIELD>& field() const { return field_; }

    friend bool operator==(const HofName&, const HofName&) = default;

  private:
    std::array<char, HOF_NAME_FIELD> field_{};
};

// The default entry's name: eleven horizontal lines of code page 437.
inline constexpr HofName DEFAULT_HOF_NAME{"\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"};

// Index 0 is place 1.
struct Table {
    HofName hof_name[HOF_PLACES];
    std::int16_t hof_score[HOF_PLACES] = {};
    std::int16_t hof_level[HOF_PLACES] = {};

    friend bool operator==(const Table&, const Table&) = default;
};

// The run that may enter the table: its players, total and level, and the first player's name.
struct Contender {
    std::int16_t players = 1;
    std::int16_t total_score = 0;
    std::int16_t level = 1;
    HofName player_name;
};

// The index (0-9) of a run's new entry; nothing when the run made none.
using Place = std::optional<int>;

// Sets all ten entries to the default entry: the line of eleven 0xC4, score 0, level 0.
void reset_scores(Table& table);
// A one-player total that beats the tenth score; an equal one does not.
bool hof_qualifies(const Table& table, const Contender& run);
// The player kept the default name (a longer name that begins with it counts as it too), and is
// asked for one before an entry is made.
bool asks_for_name(const Contender& run);
// Puts the run's total, level and name into the table if the total qualifies there: it replaces
// the tenth entry and moves up past every lower score, staying below an equal one.
Place hof_place(Table& table, const Contender& run);
// Exchanges entry i (1-9) with entry i - 1: name, score and level together.
void hof_swap(Table& table, int i);
// Whether entry i (0-9) is the default entry, which stands where no run has entered.
bool is_default_entry(const Table& table, int i);
// Takes entry i (0-9) out: the entries below it move up one place, and the default entry comes
// in at place 10.
void hof_remove(Table& table, int i);

}  // namespace hall_of_fame

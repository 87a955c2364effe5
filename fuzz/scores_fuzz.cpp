// SCORES.DAT's stored form, read and written, and a total entered into what was read. The input
// is taken three ways:
// - as the stored bytes of a file (up to 600 bytes), and that file cut short at each place of
//   its last 28 bytes: it decodes without fault into the records its data holds, a record cut
//   short taken over the default one and the records after the cut left at their defaults; the
//   table read back is written and read again unchanged;
// - as the makings of a table (for each place: a name length byte, the name's bytes, two score
//   and two level bytes): the table written and read back is the same table;
// - as a file read, and a total from the input's first two bytes entered into it: the entry goes
//   below every score at least as high and above every lower one, the other entries keep their
//   order, and the tenth drops out.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "hall_of_fame/scores.h"
#include "hall_of_fame/stored_form.h"

namespace {

using fuzz::check;
using hall_of_fame::HOF_NAME_FIELD;
using hall_of_fame::HOF_PLACES;
using hall_of_fame::HOF_RECORD_SIZE;
using hall_of_fame::HofName;
using hall_of_fame::Table;

constexpr std::size_t LONGEST_FILE = 600;
constexpr std::size_t SCORE_AT = 12;
constexpr std::size_t LEVEL_AT = 24;

bool same_entry(const Table& a, int i, const Table& b, int j) {
    return a.hof_name[i] == b.hof_name[j] && a.hof_score[i] == b.hof_score[j] &&
           a.hof_level[i] == b.hof_level[j];
}

Table default_table() {
    Table table;
    hall_of_fame::reset_scores(table);
    return table;
}

// The record data of a stored form: a 0x0D right before a 0x0A is dropped.
std::string record_data(std::string_view stored) {
    std::string data;
    for (std::size_t k = 0; k < stored.size(); ++k) {
        if (!(stored[k] == '\r' && k + 1 < stored.size() && stored[k + 1] == '\n')) {
            data += stored[k];
        }
    }
    return data;
}

void check_names(const Table& table) {
    for (int i = 0; i < HOF_PLACES; ++i) {
        const HofName& name = table.hof_name[i];
        const std::string_view text = name.text();
        check(text.size() <= HOF_NAME_FIELD, "a name read holds at most 12 bytes");
        check(text.find('\0') == std::string_view::npos, "a name holds no 0 byte");
        check(std::equal(text.begin(), text.end(), name.field().begin()),
              "a name's field begins with the name");
        check(std::all_of(name.field().begin() + static_cast<std::ptrdiff_t>(text.size()),
                          name.field().end(), [](char c) { return c == '\0'; }),
              "a name's field holds nothing after its name");
    }
}

// A record from its data, 28 bytes or fewer when the file ends inside it: its name field is
// those bytes over the default name field, its score and level likewise over 0.
void check_record(const Table& table, int i, std::string_view data, const Table& defaults) {
    std::string field(defaults.hof_name[i].field().begin(), defaults.hof_name[i].field().end());
    field.replace(0, std::min<std::size_t>(data.size(), HOF_NAME_FIELD),
                  data.substr(0, HOF_NAME_FIELD));
    const std::string name = field.substr(0, field.find('\0'));
    check(name == table.hof_name[i].text(), "a name is its field up to a 0 byte, over the default");
    const auto byte = [&](std::size_t k) {
        return k < data.size() ? static_cast<unsigned char>(data[k]) : 0u;
    };
    const auto value = [&](std::size_t at) {
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(byte(at) | byte(at + 1) << 8));
    };
    check(table.hof_score[i] == value(SCORE_AT), "a score is its two bytes, over 0");
    check(table.hof_level[i] == value(LEVEL_AT), "a level is its two bytes, over 0");
}

// The table read from a stored form, against the form's record data.
void check_read(std::string_view stored, const Table& defaults) {
    const Table table = hall_of_fame::decode_scores(stored);
    check_names(table);
    const std::string data = record_data(stored);
    for (int i = 0; i < HOF_PLACES; ++i) {
        const std::size_t start = static_cast<std::size_t>(i) * HOF_RECORD_SIZE;
        if (start < data.size()) {
            check_record(table, i, std::string_view(data).substr(start, HOF_RECORD_SIZE), defaults);
        } else {
            check(same_entry(table, i, defaults, i), "a record not in the file is default");
        }
    }
}

void check_stored_form(std::string_view input) {
    const Table defaults = default_table();
    const std::string_view file = input.substr(0, LONGEST_FILE);
    check_read(file, defaults);

    // Written and read again, the table read stays as it is.
    const Table whole = hall_of_fame::decode_scores(file);
    const std::string rewritten = hall_of_fame::encode_scores(whole);
    check(hall_of_fame::decode_scores(rewritten) == whole,
          "a table read back is written unchanged");

    // The same file cut short at each place of its last record's worth of bytes.
    for (std::size_t cut = 1; cut <= HOF_RECORD_SIZE && cut <= file.size(); ++cut) {
        check_read(file.substr(0, file.size() - cut), defaults);
    }
}

void check_round_trip(std::string_view input) {
    Table table;
    std::size_t at = 0;
    const auto next = [&]() -> unsigned char {
        return at < input.size() ? static_cast<unsigned char>(input[at++]) : 0;
    };
    for (int i = 0; i < HOF_PLACES; ++i) {
        const auto length = static_cast<std::size_t>(next() % (HOF_NAME_FIELD + 1));
        std::string name;
        for (std::size_t k = 0; k < length; ++k) {
            const unsigned char c = next();
            name += static_cast<char>(c == 0 ? 0x0A : c);
        }
        table.hof_name[i] = HofName(name);
        table.hof_score[i] = static_cast<std::int16_t>(next() | next() << 8);
        table.hof_level[i] = static_cast<std::int16_t>(next() | next() << 8);
    }
    const std::string stored = hall_of_fame::encode_scores(table);
    check(record_data(stored).size() == std::size_t{HOF_PLACES} * HOF_RECORD_SIZE,
          "the stored form holds ten records");
    check(stored.size() <= hall_of_fame::STORED_MAX, "the stored form is never longer than read");
    for (std::size_t k = 0; k < stored.size(); ++k) {
        if (stored[k] == '\n') {
            check(k > 0 && stored[k - 1] == '\r', "every 0x0A is stored after a 0x0D");
        }
    }
    check(hall_of_fame::decode_scores(stored) == table, "a table written reads back the same");
}

void check_entering(std::string_view input) {
    if (input.size() < 2) {
        return;
    }
    const auto total = static_cast<std::int16_t>(static_cast<unsigned char>(input[0]) |
                                                 static_cast<unsigned char>(input[1]) << 8);
    const Table before = hall_of_fame::decode_scores(input.substr(2, LONGEST_FILE));
    Table table = before;
    const hall_of_fame::Contender run{1, total, 3, HofName("Entrant")};
    const hall_of_fame::Place place = hall_of_fame::hof_place(table, run);
    if (total <= before.hof_score[HOF_PLACES - 1]) {
        check(!place, "a total not above the tenth makes no entry");
        check(table == before, "a table without an entry stays as it was");
        return;
    }
    check(place.has_value(), "a total above the tenth makes an entry");
    const int p = *place;
    check(p >= 0 && p < HOF_PLACES, "an entry has one of the ten places");
    check(table.hof_name[p] == run.player_name && table.hof_score[p] == total &&
              table.hof_level[p] == run.level,
          "the entry holds the run's name, total and level");
    check(p == 0 || before.hof_score[p - 1] >= total, "the entry is below every higher or equal");
    for (int i = 0; i < p; ++i) {
        check(same_entry(table, i, before, i), "the entries above the new one stay");
    }
    for (int i = p + 1; i < HOF_PLACES; ++i) {
        check(same_entry(table, i, before, i - 1), "the entries below move down by one");
    }
    for (int i = p; i < HOF_PLACES - 1; ++i) {
        check(before.hof_score[i] < total, "every entry the new one passed scored less");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    check_stored_form(input);
    check_round_trip(input);
    check_entering(input);
    return 0;
}

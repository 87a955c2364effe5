#include "hall_of_fame/scores.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "terminal/keys.h"
#include "terminal/screen.h"

namespace hall_of_fame {
namespace {

using Record = std::array<unsigned char, HOF_RECORD_SIZE>;

constexpr int SCORE_OFFSET = 12;
constexpr int LEVEL_OFFSET = 24;
constexpr unsigned char LINE_FEED = 0x0A;
constexpr unsigned char CARRIAGE_RETURN = 0x0D;
// The default name: eleven horizontal lines of code page 437.
constexpr unsigned char DEFAULT_NAME_GLYPH = 0xC4;
constexpr int NAME_LENGTH = 11;
constexpr const char* DEFAULT_PLAYER_NAME = "Player 1";
constexpr std::size_t DEFAULT_PLAYER_NAME_LENGTH = 8;

// The file messages stand at column 23 of row 24; a save blanks their words, columns 28 to 53.
constexpr const char* INITIALIZING_MESSAGE = "     Initializing SCORES.DAT      ";
constexpr const char* CANNOT_CREATE_MESSAGE = "     Cannot create SCORES.DAT       ";
constexpr const char* CANNOT_READ_MESSAGE = "     Cannot read SCORES.DAT         ";
constexpr int MESSAGE_COLUMN = 23;
constexpr int MESSAGE_ROW = 24;
constexpr int MESSAGE_WORDS_COLUMN = 28;
constexpr int MESSAGE_WORDS_WIDTH = 26;
// The stored form of the table is never longer than this: every byte of record data may be a
// 0x0A stored as two bytes. Nothing after it is ever read.
constexpr std::size_t STORED_MAX = std::size_t{2} * HOF_PLACES * HOF_RECORD_SIZE;

// When the run's entry cannot be kept, the file message moves up to row 23, above the prompt
// of the key wait that lets the player read it; row 24 is blanked first from the start of the
// name question to the end of its underscores.
constexpr int NOT_KEPT_ROW = 23;
constexpr int QUESTION_COLUMN = 16;
constexpr int QUESTION_WIDTH = 49;

// Holds the advisory lock of SCORES.DAT for as long as it lives, when one could be had.
class FileLock {
  public:
    explicit FileLock(platform::Files& files) : files_(files), held_(files.lock(SCORES_FILE)) {}
    ~FileLock() {
        if (held_) {
            files_.unlock();
        }
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

  private:
    platform::Files& files_;
    bool held_;
};

Record default_record() {
    Record record{};
    std::fill_n(record.begin(), NAME_LENGTH, DEFAULT_NAME_GLYPH);
    return record;
}

std::int16_t read_int16(const Record& record, int offset) {
    const auto low = record[static_cast<std::size_t>(offset)];
    const auto high = record[static_cast<std::size_t>(offset) + 1];
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
}

void write_int16(Record& record, int offset, std::int16_t value) {
    const auto bits = static_cast<std::uint16_t>(value);
    record[static_cast<std::size_t>(offset)] = static_cast<unsigned char>(bits & 0xFF);
    record[static_cast<std::size_t>(offset) + 1] = static_cast<unsigned char>(bits >> 8);
}

// Copies a name of at most 12 characters, ended by a 0 byte or by the 12th, into an entry.
void set_name(char (&entry)[80], const char* name) {
    std::memset(entry, 0, sizeof entry);
    std::size_t length = 0;
    while (length < HOF_NAME_FIELD && name[length] != '\0') {
        ++length;
    }
    std::memcpy(entry, name, length);
}

void take_record(const Record& record, Table& table, int i) {
    char name[HOF_NAME_FIELD + 1] = {};
    std::memcpy(name, record.data(), HOF_NAME_FIELD);
    set_name(table.hof_name[i], name);
    table.hof_score[i] = read_int16(record, SCORE_OFFSET);
    table.hof_level[i] = read_int16(record, LEVEL_OFFSET);
}

Record make_record(const Table& table, int i) {
    Record record{};
    for (std::size_t k = 0; k < HOF_NAME_FIELD && table.hof_name[i][k] != '\0'; ++k) {
        record[k] = static_cast<unsigned char>(table.hof_name[i][k]);
    }
    write_int16(record, SCORE_OFFSET, table.hof_score[i]);
    write_int16(record, LEVEL_OFFSET, table.hof_level[i]);
    return record;
}

// The entry stands in the table on the screen, but not in the file: the player reads why
// before the Hall of Fame screen clears it.
bool show_entry_not_kept(terminal::Terminal& t, const char* message) {
    terminal::put_text_at(t, QUESTION_COLUMN, MESSAGE_ROW, 0, terminal::blanks(QUESTION_WIDTH));
    terminal::put_text_at(t, MESSAGE_COLUMN, NOT_KEPT_ROW, 28, message);
    return terminal::press_any_key(t);
}

}  // namespace

void reset_scores(Table& table) {
    const Record record = default_record();
    for (int i = 0; i < HOF_PLACES; ++i) {
        take_record(record, table, i);
    }
}

std::string encode_scores(const Table& table) {
    std::string stored;
    for (int i = 0; i < HOF_PLACES; ++i) {
        for (const unsigned char byte : make_record(table, i)) {
            if (byte == LINE_FEED) {
                stored += static_cast<char>(CARRIAGE_RETURN);
            }
            stored += static_cast<char>(byte);
        }
    }
    return stored;
}

void decode_scores(std::string_view stored, Table& table) {
    std::string data;
    for (std::size_t k = 0; k < stored.size(); ++k) {
        const auto byte = static_cast<unsigned char>(stored[k]);
        const bool line_end = byte == CARRIAGE_RETURN && k + 1 < stored.size() &&
                              static_cast<unsigned char>(stored[k + 1]) == LINE_FEED;
        if (!line_end) {
            data += stored[k];
        }
    }
    // A record cut short keeps the rest of the default record.
    for (int i = 0; i < HOF_PLACES; ++i) {
        const std::size_t start = static_cast<std::size_t>(i) * HOF_RECORD_SIZE;
        if (start >= data.size()) {
            break;
        }
        const std::size_t length = std::min<std::size_t>(HOF_RECORD_SIZE, data.size() - start);
        Record record = default_record();
        std::memcpy(record.data(), data.data() + start, length);
        take_record(record, table, i);
    }
}

LoadResult read_scores(platform::Files& files, Table& table) {
    std::string stored;
    switch (files.read(SCORES_FILE, stored, STORED_MAX)) {
        case platform::ReadStatus::ok:
            decode_scores(stored, table);
            return LoadResult::loaded;
        case platform::ReadStatus::missing:
            return LoadResult::missing;
        case platform::ReadStatus::unreadable:
            break;
    }
    return LoadResult::unreadable;
}

LoadResult load_scores(terminal::Terminal& t, platform::Files& files, Table& table) {
    const LoadResult result = read_scores(files, table);
    if (result == LoadResult::missing) {
        terminal::put_text_at(t, MESSAGE_COLUMN, MESSAGE_ROW, 14, INITIALIZING_MESSAGE);
    } else if (result == LoadResult::unreadable) {
        terminal::put_text_at(t, MESSAGE_COLUMN, MESSAGE_ROW, 28, CANNOT_READ_MESSAGE);
    }
    return result;
}

bool save_scores(terminal::Terminal& t, platform::Files& files, const Table& table) {
    if (!files.replace(SCORES_FILE, encode_scores(table))) {
        terminal::put_text_at(t, MESSAGE_COLUMN, MESSAGE_ROW, 28, CANNOT_CREATE_MESSAGE);
        return false;
    }
    terminal::put_text_at(t, MESSAGE_WORDS_COLUMN, MESSAGE_ROW, 0,
                          terminal::blanks(MESSAGE_WORDS_WIDTH));
    return true;
}

void hof_swap(Table& table, int i) {
    std::swap(table.hof_name[i], table.hof_name[i - 1]);
    std::swap(table.hof_score[i], table.hof_score[i - 1]);
    std::swap(table.hof_level[i], table.hof_level[i - 1]);
}

std::optional<std::string> ask_hof_name(terminal::Terminal& t) {
    terminal::put_text_at(t, 16, 24, 9, "Enter your name for the Hall of Fame: ");
    terminal::put_text(t, 8, "___________");
    terminal::set_color(t, 7, 0);
    terminal::goto_xy(t, 54, 24);
    return terminal::read_line(t, NAME_LENGTH);
}

bool hof_qualifies(const Table& table, const Contender& run) {
    return run.players != 2 && run.total_score > table.hof_score[HOF_PLACES - 1];
}

std::optional<bool> hof_claim(terminal::Terminal& t, const Table& table, Contender& run) {
    if (!hof_qualifies(table, run)) {
        return false;
    }
    // A longer name that begins like the default one counts as the default too.
    if (run.player_name.compare(0, DEFAULT_PLAYER_NAME_LENGTH, DEFAULT_PLAYER_NAME) == 0) {
        std::optional<std::string> name = ask_hof_name(t);
        if (!name) {
            return std::nullopt;
        }
        run.player_name = *name;
        return !name->empty();
    }
    return true;
}

int hof_place(Table& table, const Contender& run) {
    if (!hof_qualifies(table, run)) {
        return -1;
    }
    int i = HOF_PLACES - 1;
    table.hof_score[i] = run.total_score;
    table.hof_level[i] = run.level;
    set_name(table.hof_name[i], run.player_name.c_str());
    // An equal score above stays above: the older entry keeps its place.
    while (i > 0 && table.hof_score[i] > table.hof_score[i - 1]) {
        hof_swap(table, i);
        --i;
    }
    return i;
}

std::optional<int> hof_insert(terminal::Terminal& t, Table& table, Contender& run) {
    const std::optional<bool> claims = hof_claim(t, table, run);
    if (!claims) {
        return std::nullopt;
    }
    return *claims ? hof_place(table, run) : -1;
}

std::optional<int> update_scores(terminal::Terminal& t, platform::Files& files, Table& table,
                                 Contender run) {
    reset_scores(table);
    {
        const FileLock lock(files);
        if (load_scores(t, files, table) == LoadResult::missing) {
            save_scores(t, files, table);
        }
    }
    const std::optional<bool> claims = hof_claim(t, table, run);
    if (!claims) {
        return std::nullopt;
    }
    if (!*claims) {
        return -1;
    }
    // Another run may have saved while the name was typed: enter the total into the file as
    // it stands now. The file's state has been reported already, unless the entry is lost.
    const char* not_kept = nullptr;
    int place = -1;
    {
        const FileLock lock(files);
        reset_scores(table);
        const LoadResult on_disk = read_scores(files, table);
        place = hof_place(table, run);
        if (on_disk == LoadResult::missing || (on_disk == LoadResult::loaded && place != -1)) {
            if (!save_scores(t, files, table) && place != -1) {
                not_kept = CANNOT_CREATE_MESSAGE;
            }
        } else if (on_disk == LoadResult::unreadable && place != -1) {
            not_kept = CANNOT_READ_MESSAGE;
        }
    }
    if (not_kept != nullptr && !show_entry_not_kept(t, not_kept)) {
        return std::nullopt;
    }
    return place;
}

}  // namespace hall_of_fame

// A whole run on the fakes, typed by arbitrary keys. The run ends only through its own ends (exit
// code 0, or 1 once the line is gone), within a bounded number of steps; at every key read the
// output has gone out, and the board and the scores are what the game allows; once a wait has
// found the line gone nothing more is written; SCORES.DAT holds what the Hall of Fame showed, and
// a run cut short leaves an existing one as it was.
//
// Input: byte 0 holds flags: 0x01 remote mode, 0x02 a SCORES.DAT from the input, 0x04 SCORES.DAT
// unreadable, 0x08 saves fail, 0x10 the carrier drops, 0x20 documents missing, 0x40 the clock's
// time (the random seed), 0x80 a line without modem status. Then, in this order and each only
// with its flag: one byte b (the carrier drops after 16 b reads), one byte (bit i: document i is
// missing), two bytes of time, two bytes of SCORES.DAT length (up to 600) and the file. The rest
// are the keys, in the program's byte model; 0xFF n delays the next key by 8 n checks of the
// console, and 0xFF 0xFF is the key 0xFF.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "fakes.h"
#include "fuzz_check.h"
#include "game/board.h"
#include "game/game.h"
#include "game/settings.h"
#include "hall_of_fame/score_file.h"
#include "hall_of_fame/scores.h"
#include "hall_of_fame/stored_form.h"
#include "run/program.h"

namespace {

using fuzz::check;
using game::Side;

constexpr std::uint8_t REMOTE = 0x01;
constexpr std::uint8_t SCORES_GIVEN = 0x02;
constexpr std::uint8_t SCORES_UNREADABLE = 0x04;
constexpr std::uint8_t SAVES_FAIL = 0x08;
constexpr std::uint8_t CARRIER_DROPS = 0x10;
constexpr std::uint8_t DOCUMENTS_MISSING = 0x20;
constexpr std::uint8_t CLOCK_SET = 0x40;
constexpr std::uint8_t NO_MODEM_STATUS = 0x80;

constexpr unsigned char DELAY_MARK = 0xFF;
constexpr int DELAY_STEP = 8;
constexpr std::size_t LONGEST_SCORES_FILE = 600;
constexpr int CELLS = game::BOARD_COLS * game::BOARD_ROWS;
// A run's steps (console reads and polls, pauses) stay far below this many per key and checked
// delay (the most seen is about 11), and SPARE_STEPS more: a document printed to its end once the
// keys have run out. A loop that waits without end on a line that is gone goes past them.
constexpr long STEPS_PER_KEY = 64;
constexpr long SPARE_STEPS = 200000;

constexpr const char* DOCUMENT_NAMES[] = {"TANGORYL.DOC", "SETUP.DOC", "UPDATES.DOC", "QUORIN.DOC"};

std::string numbered_lines(const char* word, int count) {
    std::string text;
    for (int n = 1; n <= count; ++n) {
        text += std::string(word) + " " + std::to_string(n) + "\r\n";
    }
    return text;
}

// Small documents: one longer than a page, one cut by 0x1A, one empty, one plain.
const std::string DOCUMENTS[] = {numbered_lines("Rule", 30), "How to set up\r\n\x1Anot shown\r\n",
                                 "", numbered_lines("About", 3)};

struct Setting {
    std::uint8_t flags = 0;
    int carrier_drop_after = -1;
    std::uint8_t missing_documents = 0;
    std::int64_t now = 0;
    std::string scores;
    long total_delay = 0;
    std::size_t keys = 0;
};

// What the game state looked like at the last key read.
struct Seen {
    bool dealt = false;
    int games = 0;
    int game_level = 1;
    int empties = 0;
    std::int16_t total_score = 0;
    bool total_reset = false;
};

struct Run;

class CheckedConsole : public testing_support::FakeConsole {
  public:
    Run* run = nullptr;
    platform::KeyRead read(int timeout_ms) override;
    platform::Wake poll(int timeout_ms) override;

  private:
    bool last_read_waited_ = false;
    // The last look found a key waiting: the read that takes it does not wait, and the line
    // editor keeps its echo for one write with the response to the keys after it.
    bool key_seen_waiting_ = false;
};

struct Run : testing_support::FakeMachine<CheckedConsole> {
    explicit Run(terminal::Mode mode) : p(platform, mode) {}

    run::Program p;

    long steps = 0;
    // Set once a wait has found the line gone; the output is cleared then.
    bool line_found_gone = false;
    long step_limit = 0;
    Seen seen;

    void step() { check(++steps <= step_limit, "the run ends within its steps (no hang)"); }
    void check_state();
};

void check_board(const Run& r, int& blue, int& red, int& empty) {
    blue = red = empty = 0;
    for (const auto& column : r.p.game.standing.board.cells) {
        for (const std::optional<Side> cell : column) {
            check(!cell || *cell == Side::blue || *cell == Side::red,
                  "a cell holds Blue, Red or nothing");
            blue += cell == Side::blue;
            red += cell == Side::red;
            empty += cell == std::nullopt;
        }
    }
}

void check_names(const Run& r) {
    for (const game::PlayerName& name : r.p.settings.player_name) {
        const std::size_t length = name.text().size();
        check(length <= static_cast<std::size_t>(game::PlayerName::MAX_LENGTH) &&
                  name.c_str()[length] == '\0' && std::strlen(name.c_str()) == length,
              "a player's name holds at most 11 characters");
    }
}

void Run::check_state() {
    const game::RunSettings& settings = p.settings;
    const game::Standing& g = p.game.standing;
    check(!line_found_gone, "no wait after one has found the line gone");
    check_names(*this);
    check(settings.players == 1 || settings.players == 2, "one or two players");

    int blue = 0, red = 0, empty = 0;
    check_board(*this, blue, red, empty);
    if (!seen.dealt && empty == CELLS) {
        return;  // the empty board before the first deal
    }
    if (empty == 0) {
        check(blue == 24 && red == 24, "a fresh deal holds 24 pieces of each colour");
        if (!seen.dealt || seen.empties > 0) {
            ++seen.games;
            seen.game_level = settings.level;
            check(settings.level >= 1, "a game is played at level 1 or above");
            check(settings.level <= seen.games, "the level rises by at most one per game");
        }
        seen.dealt = true;
    } else {
        check(seen.dealt, "no jump before the first deal");
        check(empty >= seen.empties, "pieces change only colour: empty cells never fill");
        check(empty - seen.empties <= (settings.players == 1 ? 2 : 1),
              "at most one jump per player between two key reads");
        check(empty <= CELLS - 1, "a game ends with a piece left");
    }
    seen.empties = empty;

    const long level = seen.game_level;
    const long sum = long{g.score[Side::blue]} + g.score[Side::red];
    check(g.score[Side::blue] >= 0 && g.score[Side::red] >= 0, "scores are never negative");
    // A jump converts the target and at most seven more, at 2 x level each; the final count
    // adds level for each piece left.
    check(sum <= 16 * level * empty + level * (CELLS - empty), "a score the game allows");
    if (g.score[Side::blue] < game::SCORE_MAX && g.score[Side::red] < game::SCORE_MAX) {
        check(sum >= 2 * level * empty, "every jump scores");
    }

    check(settings.total_score >= 0, "the total is never negative");
    if (settings.total_score != seen.total_score) {
        if (settings.total_score == 0 && !seen.total_reset) {
            seen.total_reset = true;  // the Hall of Fame has taken it
        } else {
            check(!seen.total_reset, "no game after the Hall of Fame");
            check(settings.total_score == game::add_points(seen.total_score, g.score[Side::blue]),
                  "the total grows by a won game's score");
        }
        seen.total_score = settings.total_score;
    }
}

platform::KeyRead CheckedConsole::read(int timeout_ms) {
    run->step();
    if (!key_seen_waiting_) {
        check(run->p.term.pending.empty(), "everything written has gone out before a wait");
    }
    key_seen_waiting_ = false;
    // A read that found nothing changed nothing: the state was checked before it.
    if (!last_read_waited_) {
        run->check_state();
    }
    const platform::KeyRead got = FakeConsole::read(timeout_ms);
    last_read_waited_ = got.wake() == platform::Wake::quiet;
    run->output.clear();
    return got;
}

platform::Wake CheckedConsole::poll(int timeout_ms) {
    run->step();
    if (timeout_ms != 0) {
        check(run->p.term.pending.empty(), "everything written has gone out before a wait");
    }
    const platform::Wake waiting = FakeConsole::poll(timeout_ms);
    key_seen_waiting_ = waiting == platform::Wake::key;
    return waiting;
}

Setting parse(const std::uint8_t* data, std::size_t size, std::string& keys) {
    Setting s;
    std::size_t at = 0;
    const auto next = [&]() -> unsigned { return at < size ? data[at++] : 0u; };
    s.flags = static_cast<std::uint8_t>(next());
    if (s.flags & CARRIER_DROPS) {
        s.carrier_drop_after = static_cast<int>(next() * 16);
    }
    if (s.flags & DOCUMENTS_MISSING) {
        s.missing_documents = static_cast<std::uint8_t>(next());
    }
    if (s.flags & CLOCK_SET) {
        s.now = next();
        s.now |= static_cast<std::int64_t>(next()) << 8;
    }
    if (s.flags & SCORES_GIVEN) {
        std::size_t length = next();
        length |= static_cast<std::size_t>(next()) << 8;
        length = std::min({length % (LONGEST_SCORES_FILE + 1), size - std::min(at, size)});
        s.scores.assign(reinterpret_cast<const char*>(data) + at, length);
        at += length;
    }
    keys.assign(reinterpret_cast<const char*>(data) + std::min(at, size),
                size - std::min(at, size));
    return s;
}

void type_keys(Run& r, Setting& s, std::string_view keys) {
    int delay = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const auto byte = static_cast<unsigned char>(keys[i]);
        if (byte == DELAY_MARK && i + 1 < keys.size()) {
            const auto n = static_cast<unsigned char>(keys[++i]);
            if (n != DELAY_MARK) {
                delay = DELAY_STEP * n;
                continue;
            }
        }
        // A 0 and the byte after it are one key, a doorway terminal's extended key.
        const std::size_t length = byte == 0 && i + 1 < keys.size() ? 2 : 1;
        r.console.type(std::string_view(&keys[i], length), delay);
        i += length - 1;
        s.total_delay += delay;
        ++s.keys;
        delay = 0;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string keys;
    Setting s = parse(data, size, keys);

    Run r((s.flags & REMOTE) != 0 ? terminal::Mode{2} : terminal::Mode{});
    r.console.run = &r;
    // From the wait that finds the line gone on, nothing more may be written: what was written
    // before has gone out by then.
    const auto found_gone = [&r] {
        check(r.p.term.pending.empty(), "everything written has gone out before a wait");
        r.output.clear();
        r.line_found_gone = true;
    };
    r.console.on_line_gone = found_gone;
    r.carrier.on_missing = found_gone;
    r.clock.now = s.now;
    r.clock.on_sleep = [&r] { r.step(); };
    r.carrier.drop_after = s.carrier_drop_after;
    r.carrier.has_modem_status = (s.flags & NO_MODEM_STATUS) == 0;
    for (int i = 0; i < 4; ++i) {
        if ((s.missing_documents & (1 << i)) == 0) {
            r.files.files[DOCUMENT_NAMES[i]] = DOCUMENTS[i];
        }
    }
    const bool scores_before = (s.flags & SCORES_GIVEN) != 0;
    if (scores_before) {
        r.files.files[hall_of_fame::SCORES_FILE] = s.scores;
    }
    if (s.flags & SCORES_UNREADABLE) {
        r.files.unreadable.insert(hall_of_fame::SCORES_FILE);
    }
    r.files.fail_replace = (s.flags & SAVES_FAIL) != 0;
    type_keys(r, s, keys);
    r.step_limit = STEPS_PER_KEY * (static_cast<long>(s.keys) + s.total_delay + 1) + SPARE_STEPS;

    const int code = run::run(r.p);

    check(code == 0 || code == 1, "a run ends with exit code 0 or 1");
    check(r.p.term.pending.empty(), "everything written has gone out at the end");
    check((code == 1) == r.line_found_gone, "exit code 1 exactly when a wait found the line gone");
    if (r.line_found_gone) {
        check(r.output.bytes().empty(), "nothing is written once a wait has found the line gone");
    }
    check(r.files.texts_open == 0, "no document is left open, however the run ended");
    int blue = 0, red = 0, empty = 0;
    check_board(r, blue, red, empty);
    check_names(r);
    const bool carrier_lost =
        (s.flags & REMOTE) && s.carrier_drop_after >= 0 && r.carrier.reads > s.carrier_drop_after;
    if (code == 1) {
        check(r.console.empty() || carrier_lost, "exit code 1 only when the line is gone");
    }

    const auto file = r.files.files.find(hall_of_fame::SCORES_FILE);
    const bool exists = file != r.files.files.end();
    const bool unchanged = exists == scores_before && (!exists || file->second == s.scores);
    const bool readable = (s.flags & SCORES_UNREADABLE) == 0;
    if (r.files.locks == 0) {
        check(r.files.replaces == 0 && unchanged,
              "SCORES.DAT is touched only by the Hall of Fame: a run cut short leaves it");
    }
    if (r.files.fail_replace || !readable) {
        check(unchanged, "SCORES.DAT stays as it was when it cannot be read or saved");
    }
    if (r.p.settings.players == 2 && scores_before && readable) {
        check(unchanged, "a two-player run leaves SCORES.DAT as it was");
    }
    if (code == 0 && readable && !r.files.fail_replace) {
        check(exists, "a finished run leaves a SCORES.DAT");
        check(hall_of_fame::decode_scores(file->second) == r.p.hall_of_fame,
              "SCORES.DAT holds the Hall of Fame that was shown");
    }
    return 0;
}

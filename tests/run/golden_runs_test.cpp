// Whole runs on the fakes, replayed from recorded keys, must send exactly the recorded bytes:
// the screen output, the operator's status line, the exit code and SCORES.DAT as left behind.
// The recordings in golden/ pin the byte stream of every stage of a run, so that a change that
// is not meant to change what a caller sees can be shown to leave it alone.
//
// To record them again (only when the bytes are meant to change), run this test program with
// TANGORYL_RECORD_GOLDEN set to the folder to write, e.g. tests/run/golden.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fakes.h"
#include "game/board.h"
#include "run/program.h"
#include "virtual_screen.h"

namespace {

using testing_support::VirtualScreen;

// Four small documents, so that the recordings do not follow edits of the real ones: one of
// 30 lines (two pages), one of exactly 22 lines (a page of fill follows), one that is missing
// and one with carriage returns and an end mark.
std::map<std::string, std::string> documents() {
    std::string thirty;
    for (int line = 1; line <= 30; ++line) {
        thirty += "Line " + std::to_string(line) + " of how to play.\n";
    }
    std::string twenty_two;
    for (int line = 1; line <= 22; ++line) {
        twenty_two += "Setting up, line " + std::to_string(line) + "\n";
    }
    return {{"TANGORYL.DOC", thirty},
            {"SETUP.DOC", twenty_two},
            {"QUORIN.DOC", "About us.\r\nWe make games.\r\n\x1aNever shown.\r\n"}};
}

// What the recorded player does at each question of a run.
struct Scenario {
    const char* name = "";
    std::vector<const char*> arguments;  // after the program's name
    std::int64_t clock = 0;              // calendar time, which seeds the generator
    std::string instructions;            // answers to "Do you need instructions? "
    std::string menu;                    // choices in the instructions menu
    int stop_document_at_poll = -1;      // a key at this look for a waiting key in the pager
    char players = '1';
    std::string first_name;
    std::string second_name;
    std::map<int, std::string> before_turn;  // typed at the prompt of turn n (1 = first)
    std::string continues;                   // answers to "Continue? "
    std::string hall_of_fame_name;
    std::string scores;            // SCORES.DAT at the start; empty: none
    int quit_at_level = -1;        // "qy" at the first turn played at this level
    int hang_up_at_turn = -1;      // the line ends after the keys typed at this turn
    bool hang_up_at_name = false;  // the line ends at the Hall of Fame's name question
    int carrier_drop_after = -1;   // the carrier drops after this many reads of it
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const Scenario& s, std::ostream* out) {
    *out << s.name;
}

std::string hall_of_fame_with_low_scores() {
    std::string stored;
    for (int place = 0; place < 10; ++place) {
        std::string record(28, '\0');
        const std::string name = "Old " + std::to_string(place);
        record.replace(0, name.size(), name);
        record[12] = static_cast<char>(10 - place);  // 10 is stored with a 0x0D before it
        record[24] = 1;
        for (const char c : record) {
            if (c == '\n') {
                stored += '\r';
            }
            stored += c;
        }
    }
    return stored;
}

std::vector<Scenario> scenarios() {
    std::vector<Scenario> list;
    {
        Scenario s;
        s.name = "one_player_levels";
        s.clock = 1000;
        s.first_name = "Ada";
        s.continues = "yyy";
        list.push_back(s);
    }
    {
        Scenario s;
        s.name = "one_player_default_name_speed";
        s.clock = 4242;
        s.before_turn = {{1, "s"}, {3, "s"}, {5, "s"}};
        s.continues = "y\r";
        s.hall_of_fame_name = "Zed";
        s.scores = hall_of_fame_with_low_scores();
        list.push_back(s);
    }
    {
        Scenario s;
        s.name = "two_players_commands_remote";
        s.arguments = {"P2"};
        s.clock = 77;
        s.players = '2';
        s.first_name = "Ann";
        s.second_name = "Bob";
        s.before_turn = {{1, "?"}, {2, "r"}, {3, "chello there\r*\r"}, {4, "qn"}, {5, "s"},
                         {7, "S"}, {9, "qy"}};
        list.push_back(s);
    }
    {
        Scenario s;
        s.name = "instructions_then_quit";
        s.clock = 5;
        s.instructions = "yy";
        s.menu = "1234/q2q";
        s.stop_document_at_poll = 5850;
        s.players = '2';
        s.before_turn = {{1, "Qy"}};
        list.push_back(s);
    }
    {
        Scenario s;
        s.name = "one_player_quit_at_level_two";
        s.clock = 1000;
        s.first_name = "Quin";
        s.continues = "y";
        s.quit_at_level = 2;
        list.push_back(s);
    }
    {
        Scenario s;
        s.name = "remote_hang_up_in_chat";
        s.arguments = {"P3"};
        s.clock = 90;
        s.players = '2';
        s.before_turn = {{2, "cbye"}};
        s.hang_up_at_turn = 2;
        list.push_back(s);
    }
    {
        Scenario s;
        s.name = "remote_carrier_drop";
        s.arguments = {"p4"};
        s.clock = 4711;
        s.first_name = "Cy";
        s.carrier_drop_after = 100;
        list.push_back(s);
    }
    {
        Scenario s;
        s.name = "hang_up_at_hall_of_fame_name";
        s.clock = 1000;
        s.continues = "n";
        s.hang_up_at_name = true;
        list.push_back(s);
    }
    return list;
}

// A keyboard whose keys appear only when the program has taken every key typed before: each
// time it finds nothing left it asks `refill` (told whether the program reads or only looks)
// and returns what that typed. An empty refill at a read ends the line.
class ReplayConsole : public platform::Console {
  public:
    std::function<std::string(bool reading)> refill;

    platform::KeyRead read(int) override {
        if (!ready(true)) {
            return platform::Wake::line_gone;
        }
        const platform::Key key = script_.front();
        script_.pop_front();
        return key;
    }
    platform::Wake poll(int) override {
        return ready(false) ? platform::Wake::key : platform::Wake::line_gone;
    }

  private:
    bool ready(bool reading) {
        if (script_.empty() && refill) {
            for (const platform::Key key : testing_support::keys_of_bytes(refill(reading))) {
                script_.push_back(key);
            }
        }
        return !script_.empty();
    }
    std::deque<platform::Key> script_;
};

// The fakes of a whole run, with the replay keyboard.
struct WholeRun : testing_support::FakeMachine<ReplayConsole> {
    std::unique_ptr<run::Program> p;

    explicit WholeRun(const Scenario& s) {
        std::vector<const char*> argv{"tangoryl"};
        argv.insert(argv.end(), s.arguments.begin(), s.arguments.end());
        const auto mode = run::parse_command_line(static_cast<int>(argv.size()), argv.data());
        p = std::make_unique<run::Program>(platform, mode.value());
        clock.now = s.clock;
        files.files = documents();
        carrier.drop_after = s.carrier_drop_after;
        if (!s.scores.empty()) {
            files.files["SCORES.DAT"] = s.scores;
        }
    }

    // Plays the run to its end; returns the exit status.
    int play() { return run::run(*p); }

    // Everything but the screen output that a recording pins.
    std::string ending(int exit_code) {
        std::ostringstream text;
        text << "exit " << exit_code << "\n";
        for (const auto& w : local_screen.writes) {
            text << "status " << w.x << ' ' << w.y << ' ' << w.foreground << ' ' << w.background
                 << ' ' << hex(w.text) << "\n";
        }
        const auto scores = files.files.find("SCORES.DAT");
        text << "scores " << (scores == files.files.end() ? "-" : hex(scores->second)) << "\n";
        return text.str();
    }

    static std::string hex(std::string_view bytes) {
        std::string text;
        char digits[3];
        for (const char c : bytes) {
            std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(c));
            text += digits;
        }
        return text.empty() ? "-" : text;
    }
};

// The recorded player: answers from the screen, as a person would, and plays the first legal
// jump of the board at every turn.
class Recorder {
  public:
    Recorder(WholeRun& run, const Scenario& s) : run_(run), s_(s) {}

    std::string answer(bool reading) {
        if (hung_up_) {
            return "";
        }
        terminal::flush(run_.p->term);
        screen_.feed(std::string_view(run_.output.bytes()).substr(fed_));
        fed_ = run_.output.bytes().size();
        const bool board_up = screen_.text(19, 1, 7) == "T     A";
        if (!reading && !board_up) {
            ++pager_polls_;
            return pager_polls_ == s_.stop_document_at_poll ? "x" : "";
        }
        std::string keys = keys_for_screen();
        if (!reading && keys.empty()) {
            keys = " ";  // the wait after a speed message only looks for a key
        }
        return keys;
    }

  private:
    static char next(std::string& answers, char fallback) {
        if (answers.empty()) {
            return fallback;
        }
        const char c = answers.front();
        answers.erase(0, 1);
        return c;
    }

    std::string keys_for_screen() {
        const VirtualScreen& s = screen_;
        if (s.text(13, 10, 9) == "Activate ") {
            return " ";
        }
        if (s.text(17, 21, 26) == "Do you need instructions? " && s.cursor_row() == 21) {
            return std::string(1, next(instructions_, 'n'));
        }
        if (s.text(5, 5, 17) == "Instructions Menu") {
            return std::string(1, next(menu_, 'q'));
        }
        if (s.text(28, 24, 25) == "Press any key to continue") {
            return " ";
        }
        if (s.text(16, 24, 36) == "Enter your name for the Hall of Fame") {
            if (s_.hang_up_at_name) {
                hung_up_ = true;
                return "";
            }
            return s_.hall_of_fame_name + "\r";
        }
        if (s.text(34, 24, 10) == "Continue? ") {
            return std::string(1, next(continues_, 'n'));
        }
        if (s.text(17, 18, 19) == "Player two's name: " && s.cursor_row() == 18) {
            return s_.second_name + "\r";
        }
        if ((s.text(17, 16, 15) == "Player's name: " ||
             s.text(17, 16, 19) == "Player one's name: ") &&
            s.cursor_row() == 16) {
            return s_.first_name + "\r";
        }
        if (s.text(17, 14, 19) == "Number of players? ") {
            return std::string(1, s_.players);
        }
        return turn_keys();
    }

    std::string turn_keys() {
        const game::Game& g = run_.p->game;
        game::Side player = game::PLAYER_BLUE;
        std::string prompt;
        if (screen_.text(2, 17, 4) != "    ") {
            player = game::PLAYER_BLUE;
            prompt = screen_.text(2, 17, 10);
        } else if (screen_.text(67, 17, 4) != "    ") {
            player = game::PLAYER_RED;
            prompt = screen_.text(67, 17, 10);
        }
        if (prompt == "Move [#,?]") {
            if (!move_started_) {
                move_started_ = true;
                ++turn_;
                if (s_.quit_at_level > 0 && level_shown() == s_.quit_at_level) {
                    return "qy";
                }
                const auto extra = s_.before_turn.find(turn_);
                if (extra != s_.before_turn.end()) {
                    hung_up_ = turn_ == s_.hang_up_at_turn;
                    return extra->second;
                }
            }
            // The jump that converts most, the first of equals in board order.
            std::size_t best = 0;
            for (int row = 0; row < game::BOARD_ROWS; ++row) {
                for (int col = 0; col < game::BOARD_COLS; ++col) {
                    if (g.standing.board.at({col, row}) != player) {
                        continue;
                    }
                    for (int dr = -1; dr <= 1; ++dr) {
                        for (int dc = -1; dc <= 1; ++dc) {
                            if (!opposing(g, col + dc, row + dr, player)) {
                                continue;
                            }
                            const std::size_t gain = game::cells_converted(g.standing.board, player,
                                                                           {col + dc, row + dr})
                                                         .size();
                            if (gain > best) {
                                best = gain;
                                from_col_ = col;
                                from_row_ = row;
                                step_col_ = dc;
                                step_row_ = dr;
                            }
                        }
                    }
                }
            }
            if (best > 0) {
                const int right =
                    (from_col_ - g.standing.cursor.col + game::BOARD_COLS) % game::BOARD_COLS;
                const int down =
                    (from_row_ - g.standing.cursor.row + game::BOARD_ROWS) % game::BOARD_ROWS;
                return std::string(static_cast<std::size_t>(right), '6') +
                       std::string(static_cast<std::size_t>(down), '2') + "5";
            }
            return "";
        }
        if (prompt == "Jump [#,?]") {
            move_started_ = false;
            static const char KEYS[3][3] = {{'7', '8', '9'}, {'4', '5', '6'}, {'1', '2', '3'}};
            return std::string(1, KEYS[step_row_ + 1][step_col_ + 1]) + "5";
        }
        return "";
    }

    // The level in Red's panel, or -1 when none is shown.
    int level_shown() const {
        std::string text = screen_.text(67, 13, 11);
        const std::size_t at = text.find("Level: ");
        return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + 7);
    }

    static bool opposing(const game::Game& g, int col, int row, game::Side player) {
        return game::is_opposing_piece(g.standing.board, {col, row}, player);
    }

    WholeRun& run_;
    const Scenario& s_;
    VirtualScreen screen_;
    std::size_t fed_ = 0;
    std::string instructions_ = s_.instructions;
    std::string menu_ = s_.menu;
    std::string continues_ = s_.continues;
    int pager_polls_ = 0;
    int turn_ = 0;
    bool hung_up_ = false;
    bool move_started_ = false;
    int from_col_ = 0, from_row_ = 0, step_col_ = 0, step_row_ = 0;
};

// The keys of a recording: one line per time the keyboard ran dry, with how many looks in a
// row found nothing first ("<empty looks> <hex keys>").
std::string encode_keys(const std::vector<std::string>& refills) {
    std::ostringstream text;
    int empty = 0;
    for (const std::string& keys : refills) {
        if (keys.empty()) {
            ++empty;
            continue;
        }
        text << empty << ' ' << WholeRun::hex(keys) << "\n";
        empty = 0;
    }
    return text.str();
}

std::deque<std::string> decode_keys(const std::string& text) {
    std::deque<std::string> refills;
    std::istringstream lines(text);
    int empty = 0;
    std::string hex;
    while (lines >> empty >> hex) {
        for (int k = 0; k < empty; ++k) {
            refills.emplace_back();
        }
        std::string keys;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
            keys += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        }
        refills.push_back(keys);
    }
    return refills;
}

std::filesystem::path golden_folder() {
    return std::filesystem::path(__FILE__).parent_path() / "golden";
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Where two byte streams part, with some bytes of each from there, for a failure message.
std::string first_difference(const std::string& expected, const std::string& actual) {
    std::size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) {
        ++at;
    }
    const std::size_t from = at < 40 ? 0 : at - 40;
    return "first difference at byte " + std::to_string(at) + " of " +
           std::to_string(expected.size()) + "/" + std::to_string(actual.size()) +
           "\nexpected: " + WholeRun::hex(expected.substr(from, 80)) +
           "\nactual:   " + WholeRun::hex(actual.substr(from, 80));
}

class GoldenRun : public ::testing::TestWithParam<Scenario> {};

TEST_P(GoldenRun, SendsTheRecordedBytes) {
    const Scenario& s = GetParam();
    const char* record_to = std::getenv("TANGORYL_RECORD_GOLDEN");
    WholeRun run(s);
    if (record_to != nullptr && *record_to != '\0') {
        Recorder recorder(run, s);
        std::vector<std::string> refills;
        run.console.refill = [&](bool reading) {
            refills.push_back(recorder.answer(reading));
            return refills.back();
        };
        const int code = run.play();
        const std::filesystem::path folder(record_to);
        std::filesystem::create_directories(folder);
        write_file(folder / (std::string(s.name) + ".keys"), encode_keys(refills));
        write_file(folder / (std::string(s.name) + ".out"), run.output.bytes());
        write_file(folder / (std::string(s.name) + ".end"), run.ending(code));
        GTEST_SKIP() << "recorded " << s.name;
    }

    const std::filesystem::path base = golden_folder() / s.name;
    const std::string expected_output = read_file(base.string() + ".out");
    ASSERT_FALSE(expected_output.empty()) << "no recording at " << base;
    std::deque<std::string> refills = decode_keys(read_file(base.string() + ".keys"));
    run.console.refill = [&](bool) {
        if (refills.empty()) {
            return std::string();
        }
        std::string keys = refills.front();
        refills.pop_front();
        return keys;
    };
    const int code = run.play();
    terminal::flush(run.p->term);
    EXPECT_TRUE(run.output.bytes() == expected_output)
        << first_difference(expected_output, run.output.bytes());
    EXPECT_EQ(run.ending(code), read_file(base.string() + ".end"));
    EXPECT_TRUE(refills.empty()) << refills.size() << " recorded refills were not asked for";
}

INSTANTIATE_TEST_SUITE_P(Recorded, GoldenRun, ::testing::ValuesIn(scenarios()),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

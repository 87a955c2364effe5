// Every end of a run from outside, on pseudo-terminals with a meeting folder: a hang-up by
// SIGHUP, a line that closes, SIGTERM and SIGINT, at the start prompt, on the board, in the lobby
// and in a match, and during the save at the time limit. Each leaves through main: its log line,
// no socket of its own in the meeting folder, the other side of a match told, a total being
// saved kept, the terminal put back and the exit status a hang-up or the signal gives.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"
#include "lock_holder.h"
#include "pty_runner.h"

namespace {

namespace fs = std::filesystem;
using e2e::Ending;
using e2e::file_content;
using e2e::lines_of;
using e2e::PtyRun;
using e2e::RunOptions;
using e2e::table_of_minus_ones;
using e2e::WAIT_MS;
using e2e::wait_until;
using e2e::why;

// How a run is ended from outside.
struct Way {
    const char* name;
    int signal_number;  // 0: the line closes, with no SIGHUP (no controlling terminal)
    const char* logged;
    const char* told;  // what the other side of a match reads
};
const Way WAYS[] = {
    {"SIGHUP", SIGHUP, "end=hang-up", " has hung up."},
    {"ClosedLine", 0, "end=hang-up", " has hung up."},
    {"SIGTERM", SIGTERM, "end=SIGTERM", " has left the game."},
    {"SIGINT", SIGINT, "end=SIGINT", " has left the game."},
};

void PrintTo(const Way& way, std::ostream* out) {
    *out << way.name;
}

void end_by(PtyRun& run, const Way& way) {
    if (way.signal_number == 0) {
        run.hang_up();
    } else {
        run.send_signal(way.signal_number);
    }
}

// A hang-up, by SIGHUP or the line, ends with 1; any other signal ends the process by itself,
// after the terminal is put back.
void expect_ended_by(PtyRun& run, const Ending& ending, const Way& way) {
    ASSERT_TRUE(ending.finished) << way.name << why(run);
    if (way.signal_number == 0 || way.signal_number == SIGHUP) {
        EXPECT_EQ(ending.exit_code, 1) << way.name;
        EXPECT_EQ(ending.signal, 0) << way.name;
    } else {
        EXPECT_EQ(ending.signal, way.signal_number) << way.name;
        EXPECT_TRUE(e2e::same_settings(run.settings(), run.settings_before()))
            << way.name << ": the terminal was not put back";
    }
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

bool has_name_starting(const fs::path& folder, const std::string& start) {
    for (const std::string& name : names_in(folder)) {
        if (name.rfind(start, 0) == 0) {
            return true;
        }
    }
    return false;
}

class RunEnds : public ::testing::Test {
  protected:
    void SetUp() override { e2e::copy_documents(directory); }

    // A remote caller on `node`, with matches on, the node watchable and a log per node.
    RunOptions options(int node, const Way& way) const {
        RunOptions o;
        o.directory = directory.string();
        o.arguments = {"P1"};
        o.controlling_terminal = way.signal_number != 0 || node != 1;
        o.environment = {{"TANGORYL_MATCHES", "on"},
                         {"TANGORYL_NODE", std::to_string(node)},
                         {"TANGORYL_MEETING_DIR", place().string()},
                         {"TANGORYL_LOG", log(node).string()}};
        return o;
    }
    fs::path place() const { return meeting.path() / "place"; }
    fs::path log(int node) const { return directory / ("node" + std::to_string(node) + ".log"); }
    // The end line of a node's log.
    std::string last_logged(int node) const {
        const std::vector<std::string> lines = lines_of(file_content(log(node)));
        return lines.empty() ? std::string() : lines.back();
    }

    static void to_start_prompt(PtyRun& run) {
        ASSERT_TRUE(run.wait_for_text("to begin.", WAIT_MS)) << why(run);
    }
    static void to_lobby(PtyRun& run, const std::string& name) {
        to_start_prompt(run);
        run.type(" ");
        ASSERT_TRUE(run.wait_for_text("Do you need instructions?", WAIT_MS)) << why(run);
        run.type("\r2");
        ASSERT_TRUE(run.wait_for_text("Player one's name:", WAIT_MS)) << why(run);
        run.type(name + "\r");
        ASSERT_TRUE(run.wait_for_text("Player two:", WAIT_MS)) << why(run);
    }

    e2e::TemporaryFolder folder{"tangoryl-ends"};
    e2e::TemporaryFolder meeting{"tangoryl-ends-meeting"};
    const fs::path& directory = folder.path();
};

enum class Stage { start_prompt, board, lobby, match };

struct EndCase {
    Stage stage;
    Way way;
};

void PrintTo(const EndCase& c, std::ostream* out) {
    *out << static_cast<int>(c.stage) << ' ' << c.way.name;
}

std::string end_case_name(const ::testing::TestParamInfo<EndCase>& info) {
    static const char* const STAGES[] = {"StartPrompt", "Board", "Lobby", "Match"};
    return std::string(STAGES[static_cast<int>(info.param.stage)]) + info.param.way.name;
}

class EndsAtEveryStage : public RunEnds, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndsAtEveryStage, LeaveThroughMain) {
    const Stage stage = GetParam().stage;
    const Way& way = GetParam().way;
    PtyRun ann(options(1, way));
    std::unique_ptr<PtyRun> bob;
    switch (stage) {
        case Stage::start_prompt:
            to_start_prompt(ann);
            break;
        case Stage::board:
            to_start_prompt(ann);
            ann.type(" ");
            ASSERT_TRUE(ann.wait_for_text("Do you need instructions?", WAIT_MS)) << why(ann);
            ann.type("\r1");
            ASSERT_TRUE(ann.wait_for_text("name:", WAIT_MS)) << why(ann);
            ann.type("Ann\r");
            ASSERT_TRUE(ann.wait_for_text("Move [#,?]", WAIT_MS)) << why(ann);
            break;
        case Stage::lobby:
            to_lobby(ann, "Ann");
            ann.type("w");
            ASSERT_TRUE(ann.wait_for_text("Waiting to be joined.", WAIT_MS)) << why(ann);
            EXPECT_TRUE(has_name_starting(place() / "posts", "wait-"))
                << "the caller's post stands";
            break;
        case Stage::match:
            to_lobby(ann, "Ann");
            ann.type("w");
            ASSERT_TRUE(ann.wait_for_text("Waiting to be joined.", WAIT_MS)) << why(ann);
            bob = std::make_unique<PtyRun>(options(2, way));
            to_lobby(*bob, "Bob");
            ASSERT_TRUE(bob->wait_for_text(" on node 1", WAIT_MS)) << why(*bob);
            bob->type("1");
            ASSERT_TRUE(ann.wait_for_text("Move [#,?]", WAIT_MS)) << why(ann);
            ASSERT_TRUE(bob->wait_for_text("Ann's move", WAIT_MS)) << why(*bob);
            break;
    }
    EXPECT_TRUE(has_name_starting(place(), "node-1.")) << "the node is watchable";
    end_by(ann, way);
    const Ending ending = ann.wait_for_exit(WAIT_MS);
    expect_ended_by(ann, ending, way);
    const std::string logged = last_logged(1);
    EXPECT_NE(logged.find(std::string(" ") + way.logged + " "), std::string::npos) << logged;
    EXPECT_NE(logged.find("node=1 caller="), std::string::npos) << logged;
    EXPECT_FALSE(has_name_starting(place(), "node-1.")) << "the node's watch socket is gone";
    EXPECT_FALSE(has_name_starting(place() / "posts", "wait-")) << "the caller's post is gone";
    if (bob) {
        ASSERT_TRUE(bob->wait_for_text(std::string("Ann") + way.told, WAIT_MS)) << why(*bob);
        ASSERT_TRUE(bob->wait_for_text("Press any key to continue", WAIT_MS)) << why(*bob);
        bob->type(" ");
        const Ending other = e2e::leave_through_the_exit_screen(*bob);
        EXPECT_TRUE(other.finished && other.exit_code == 0) << why(*bob);
        EXPECT_NE(last_logged(2).find(" end=normal "), std::string::npos) << last_logged(2);
    }
    const std::vector<std::string> left = names_in(place());
    EXPECT_TRUE(left.empty() || left == std::vector<std::string>{"posts"}) << "no socket is left";
    EXPECT_TRUE(names_in(place() / "posts").empty()) << "no post is left";
}

std::vector<EndCase> every_end() {
    std::vector<EndCase> cases;
    for (const Stage stage : {Stage::start_prompt, Stage::board, Stage::lobby, Stage::match}) {
        for (const Way& way : WAYS) {
            cases.push_back({stage, way});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Ways, EndsAtEveryStage, ::testing::ValuesIn(every_end()), end_case_name);

// SIGKILL, which no run can answer, leaves its sockets behind: the next look at the lobby takes
// the dead post away, and the next run on the node takes its watch name over.
TEST_F(RunEnds, AKilledRunsSocketsGoAtTheNextLook) {
    const Way& sigterm = WAYS[2];
    {
        PtyRun ann(options(1, sigterm));
        to_lobby(ann, "Ann");
        ann.type("w");
        ASSERT_TRUE(ann.wait_for_text("Waiting to be joined.", WAIT_MS)) << why(ann);
        ann.send_signal(SIGKILL);
        ASSERT_EQ(ann.wait_for_exit(WAIT_MS).signal, SIGKILL);
    }
    ASSERT_TRUE(has_name_starting(place() / "posts", "wait-"))
        << "a killed run cannot take its post away";
    ASSERT_TRUE(has_name_starting(place(), "node-1."));
    {
        PtyRun bob(options(2, sigterm));
        to_lobby(bob, "Bob");
        bob.read_output(200);
        for (int row = 1; row <= 25; ++row) {
            EXPECT_EQ(bob.screen().row_text(row).find("node 1"), std::string::npos) << why(bob);
        }
        EXPECT_FALSE(has_name_starting(place() / "posts", "wait-"))
            << "the lobby took the dead post away";
        bob.send_signal(SIGTERM);
        expect_ended_by(bob, bob.wait_for_exit(WAIT_MS), sigterm);
    }
    PtyRun cid(options(1, sigterm));
    to_start_prompt(cid);
    cid.send_signal(SIGTERM);
    expect_ended_by(cid, cid.wait_for_exit(WAIT_MS), sigterm);
    EXPECT_EQ(names_in(place()), std::vector<std::string>{"posts"})
        << "the new run took the node's name over, and took it away as it ended";
}

// --- During the save at the time limit ---

// Types Blue's jump that converts the most of Red's pieces, from the cursor at (cursor_col,
// cursor_row), which then stands where the jump lands. False when Blue has none.
bool type_greedy_jump(PtyRun& run, int& cursor_col, int& cursor_row) {
    const auto red_around = [&](int col, int row) {
        int count = 0;
        for (int r = std::max(row - 1, 0); r <= std::min(row + 1, 5); ++r) {
            for (int c = std::max(col - 1, 0); c <= std::min(col + 1, 7); ++c) {
                count += e2e::cell_on_screen(run, c, r) == 'R' ? 1 : 0;
            }
        }
        return count;
    };
    int best = 0;
    int from_col = 0, from_row = 0, to_col = 0, to_row = 0;
    for (int row = 0; row < 6; ++row) {
        for (int col = 0; col < 8; ++col) {
            if (e2e::cell_on_screen(run, col, row) != 'B') {
                continue;
            }
            for (int r = std::max(row - 1, 0); r <= std::min(row + 1, 5); ++r) {
                for (int c = std::max(col - 1, 0); c <= std::min(col + 1, 7); ++c) {
                    if (e2e::cell_on_screen(run, c, r) == 'R' && red_around(c, r) > best) {
                        best = red_around(c, r);
                        from_col = col, from_row = row, to_col = c, to_row = r;
                    }
                }
            }
        }
    }
    if (best == 0) {
        return false;
    }
    std::string keys;
    for (int k = 0; k < (from_col - cursor_col + 8) % 8; ++k) {
        keys += "\x1b[C";
    }
    for (int k = 0; k < (from_row - cursor_row + 6) % 6; ++k) {
        keys += "\x1bOB";
    }
    static const char* const DIGITS[3] = {"789", "456", "123"};
    keys += "\r";
    keys += DIGITS[to_row - from_row + 1][to_col - from_col + 1];
    keys += "\r";
    run.type(keys);
    cursor_col = to_col;
    cursor_row = to_row;
    return true;
}

// Blue plays its greediest jump every turn, in speed mode, until the game is over. True when
// Blue won it.
bool blue_wins_a_game(PtyRun& run) {
    int cursor_col = 0;
    int cursor_row = 0;
    for (int turns = 0; turns < 25; ++turns) {
        if (!wait_until(
                run,
                [&] {
                    return e2e::blue_turns_begun(run) > turns || e2e::game_is_over_on_screen(run);
                },
                WAIT_MS)) {
            return false;
        }
        if (e2e::game_is_over_on_screen(run)) {
            break;
        }
        run.read_output(20);
        if (!type_greedy_jump(run, cursor_col, cursor_row)) {
            return false;
        }
    }
    return wait_until(
               run, [&] { return run.screen().text(34, 24, 9) == "Continue?"; }, WAIT_MS) &&
           run.screen().text(3, 15, 7) == "Winner!";
}

class EndsDuringTheSave : public RunEnds, public ::testing::WithParamInterface<Way> {};

// The caller's time runs out at "Continue?" after a won game, while another process holds the
// lock of SCORES.DAT, so that the save of the total waits for it. The way out comes in that
// wait; then the lock is let go. The save finishes: the total stands in SCORES.DAT and in the
// log's end line, which says the time ran out, and the run ends as the time limit ends it (2),
// or by the signal.
TEST_P(EndsDuringTheSave, TheTotalIsKept) {
    using Clock = std::chrono::steady_clock;
    const Way& way = GetParam();
    // Time enough for a game on a slow machine; a game that takes longer is tried again.
    constexpr int SECONDS_LEFT = 30;
    for (int attempt = 0; attempt < 8; ++attempt) {
        { std::ofstream(directory / "SCORES.DAT", std::ios::binary) << table_of_minus_ones(); }
        { std::ofstream(directory / "SCORES.DAT.lock"); }
        {
            std::ofstream(directory / "DOOR.SYS", std::ios::binary)
                << e2e::door_sys(1, "Kim", SECONDS_LEFT);
        }
        fs::remove(log(1));
        RunOptions o = options(1, way);
        o.environment.emplace_back("TANGORYL_DROP_FILE", (directory / "DOOR.SYS").string());
        const auto started = Clock::now();
        PtyRun run(o);
        ASSERT_TRUE(run.wait_for_text("to begin.", WAIT_MS)) << why(run);
        run.type(" ");
        ASSERT_TRUE(run.wait_for_text("Do you need instructions?", WAIT_MS)) << why(run);
        run.type("n");
        ASSERT_TRUE(run.wait_for_text("(1/2)", WAIT_MS)) << why(run);
        run.type("1");
        ASSERT_TRUE(run.wait_for_text("Move [#,?]", WAIT_MS)) << why(run);
        run.type("S");
        ASSERT_TRUE(run.wait_for_text("Speed mode ON", WAIT_MS)) << why(run);
        std::optional<testing_support::LockHolder> holder;
        holder.emplace(geteuid(), (directory / "SCORES.DAT.lock").string(), O_WRONLY, F_WRLCK);
        ASSERT_TRUE(holder->held());
        const bool won = blue_wins_a_game(run);
        const auto deadline = started + std::chrono::seconds(SECONDS_LEFT);
        if (!won || Clock::now() > deadline - std::chrono::seconds(2)) {
            continue;  // no total to keep, or no time left to be sure where the time ran out
        }
        // The save waits for the lock for five seconds: the way out comes one second into it.
        while (Clock::now() < deadline + std::chrono::seconds(1)) {
            run.read_output(50);
        }
        ASSERT_EQ(run.output().find("Your time is up."), std::string::npos)
            << "the save was not waiting";
        end_by(run, way);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        holder.reset();
        const Ending ending = run.wait_for_exit(WAIT_MS);
        ASSERT_TRUE(ending.finished) << way.name << why(run);
        if (way.signal_number == 0 || way.signal_number == SIGHUP) {
            EXPECT_EQ(ending.exit_code, 2) << way.name << ": the time limit had ended the run";
        } else {
            EXPECT_EQ(ending.signal, way.signal_number) << way.name;
        }
        const std::string logged = last_logged(1);
        const std::size_t total_at = logged.find(" end=time total=");
        ASSERT_NE(total_at, std::string::npos) << logged;
        const int total = std::stoi(logged.substr(total_at + 16));
        EXPECT_GT(total, 0) << logged;
        EXPECT_NE(logged.find(" level=1 place=1"), std::string::npos) << logged;
        const std::string table = file_content(directory / "SCORES.DAT");
        ASSERT_EQ(table.size(), 280u);
        EXPECT_EQ(table.substr(0, 4), std::string("Kim\0", 4)) << "the total is kept";
        EXPECT_EQ(static_cast<unsigned char>(table[12]) | static_cast<unsigned char>(table[13])
                                                              << 8,
                  total);
        const std::vector<std::string> left = names_in(place());
        EXPECT_TRUE(left.empty() || left == std::vector<std::string>{"posts"})
            << "no socket is left";
        EXPECT_TRUE(names_in(place() / "posts").empty()) << "no post is left";
        return;
    }
    FAIL() << "Blue won no game in time in eight tries";
}

INSTANTIATE_TEST_SUITE_P(Ways, EndsDuringTheSave, ::testing::ValuesIn(WAYS),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

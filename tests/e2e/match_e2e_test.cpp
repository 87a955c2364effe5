// Matches between two callers on two nodes, each run of the real program on a pseudo-terminal of
// its own: meeting in the lobby, a whole match to the tally, and every way one side can end it.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"
#include "pty_runner.h"

namespace {

namespace fs = std::filesystem;
using e2e::Ending;
using e2e::PtyRun;
using e2e::RunOptions;
using e2e::type_first_jump;
using e2e::WAIT_MS;
using e2e::wait_until;
using e2e::why;

// Blue's and Red's prompts as the program writes them at the start of each turn.
const std::string BLUE_PROMPT = "\x1b[17;2H\x1b[0;1;34;40mMove [#,?]";
const std::string RED_PROMPT = "\x1b[17;67H\x1b[0;1;31;40mMove [#,?]";

// Text filled with blanks to a width.
std::string padded(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// Red's name as its panel shows it, without the blanks around it.
std::string red_panel_name(PtyRun& run) {
    const std::string panel = run.screen().text(66, 5, 14);
    const std::size_t first = panel.find_first_not_of(' ');
    if (first == std::string::npos) {
        return "";
    }
    return panel.substr(first, panel.find_last_not_of(' ') + 1 - first);
}

// A score of the panels, row 9, columns 3 to 13 for Blue and 67 to 77 for Red. Its figures
// differ by the speed mode when a side has no piece left at the end: the tally then prints that
// score once in four digits in speed mode, and outside it leaves the panel's figure as it stands.
int score_at(PtyRun& run, int col) {
    const std::string text = run.screen().text(col, 9, 11);
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? -1 : std::stoi(text.substr(first));
}

// Two nodes of one game folder, meeting in a folder of their own.
class Match : public ::testing::Test {
  protected:
    void SetUp() override { e2e::copy_documents(directory); }

    RunOptions options(int node, std::vector<std::pair<std::string, std::string>> more = {}) const {
        RunOptions o;
        o.directory = directory.string();
        o.arguments = {"P1"};
        o.environment = {{"TANGORYL_MATCHES", "on"},
                         {"TANGORYL_NODE", std::to_string(node)},
                         {"TANGORYL_MEETING_DIR", (meeting.path() / "place").string()}};
        o.environment.insert(o.environment.end(), more.begin(), more.end());
        return o;
    }

    // From the start prompt to the lobby, the name typed when the run does not know it.
    static void to_lobby(PtyRun& run, const std::string& name) {
        ASSERT_TRUE(run.wait_for_text("to begin.", WAIT_MS)) << why(run);
        run.type(" ");
        ASSERT_TRUE(run.wait_for_text("Do you need instructions?", WAIT_MS)) << why(run);
        run.type("\r2");
        if (!name.empty()) {
            ASSERT_TRUE(run.wait_for_text("Player one's name:", WAIT_MS)) << why(run);
            run.type(name + "\r");
        }
        ASSERT_TRUE(run.wait_for_text("Player two:", WAIT_MS)) << why(run);
    }

    // Ann waits on node 1, Bob joins her from node 2: both see the board, Ann's turn first.
    void meet(PtyRun& ann, PtyRun& bob, const std::string& ann_name = "Ann",
              const std::string& bob_name = "Bob") {
        to_lobby(ann, ann_name.empty() ? "" : ann_name);
        ann.type("w");
        ASSERT_TRUE(ann.wait_for_text("Waiting to be joined.", WAIT_MS)) << why(ann);
        to_lobby(bob, bob_name.empty() ? "" : bob_name);
        ASSERT_TRUE(bob.wait_for_text(" on node 1", WAIT_MS)) << why(bob);
        bob.type("1");
        ASSERT_TRUE(ann.wait_for_text("Move [#,?]", WAIT_MS)) << why(ann);
        ASSERT_TRUE(bob.wait_for_text("Ann's move", WAIT_MS)) << why(bob);
    }

    e2e::TemporaryFolder folder{"tangoryl-match"};
    e2e::TemporaryFolder meeting{"tangoryl-meeting"};
    const fs::path& directory = folder.path();
};

// From "Press any key to continue" after the game: the Hall of Fame, the exit screen and the end.
Ending leave(PtyRun& run) {
    run.type(" ");
    return e2e::leave_through_the_exit_screen(run);
}

TEST_F(Match, TwoCallersPlayAWholeMatchToTheTally) {
    PtyRun ann(options(1));
    PtyRun bob(options(2));
    meet(ann, bob);
    EXPECT_EQ(ann.screen().text(3, 5, 3), "Ann");
    EXPECT_EQ(red_panel_name(ann), "Bob");
    EXPECT_EQ(bob.screen().text(3, 5, 3), "Ann") << "the one who waited plays Blue";
    EXPECT_EQ(red_panel_name(bob), "Bob");
    // Speed mode at Bob's end only, typed while Ann is to move: each run draws its own way.
    bob.type("s");

    int cursor_col = 0, cursor_row = 0;
    int blue_turns = 0, red_turns = 0;
    for (int turn = 0;; ++turn) {
        ASSERT_LT(turn, 60) << "a game has at most 47 turns";
        PtyRun& mover = turn % 2 == 0 ? ann : bob;
        const std::string& prompt = turn % 2 == 0 ? BLUE_PROMPT : RED_PROMPT;
        int& turns = turn % 2 == 0 ? blue_turns : red_turns;
        ASSERT_TRUE(wait_until(
            mover,
            [&] {
                return count_of(mover.output(), prompt) > turns ||
                       e2e::game_is_over_on_screen(mover);
            },
            WAIT_MS))
            << why(mover);
        if (e2e::game_is_over_on_screen(mover)) {
            break;
        }
        ++turns;
        mover.read_output(20);
        int to_col = 0, to_row = 0;
        ASSERT_TRUE(type_first_jump(mover, turn % 2 == 0 ? 'B' : 'R', cursor_col, cursor_row,
                                    &to_col, &to_row))
            << why(mover);
        cursor_col = to_col;
        cursor_row = to_row;
    }
    ASSERT_TRUE(wait_until(
        ann, [&] { return e2e::game_is_over_on_screen(ann); }, WAIT_MS))
        << why(ann);
    ASSERT_TRUE(wait_until(
        bob, [&] { return e2e::game_is_over_on_screen(bob); }, WAIT_MS))
        << why(bob);
    ASSERT_TRUE(ann.wait_for_text("Press any key to continue", WAIT_MS)) << why(ann);
    ASSERT_TRUE(bob.wait_for_text("Press any key to continue", WAIT_MS)) << why(bob);
    for (int row = 1; row <= 21; ++row) {
        // Row 9 holds the scores, compared as numbers below; the board between them as text.
        const int first = row == 9 ? 14 : 1;
        const int width = row == 9 ? 53 : 80;
        EXPECT_EQ(ann.screen().text(first, row, width), bob.screen().text(first, row, width))
            << "row " << row << " of the tally differs\n"
            << why(ann) << why(bob);
    }
    for (const int col : {3, 67}) {
        EXPECT_EQ(score_at(ann, col), score_at(bob, col)) << "the score at column " << col << "\n"
                                                          << why(ann) << why(bob);
        EXPECT_GE(score_at(ann, col), 0) << why(ann);
    }
    const Ending ann_end = leave(ann);
    const Ending bob_end = leave(bob);
    EXPECT_TRUE(ann_end.finished && ann_end.exit_code == 0) << why(ann);
    EXPECT_TRUE(bob_end.finished && bob_end.exit_code == 0) << why(bob);
}

TEST_F(Match, AChatLineReachesTheOtherCaller) {
    PtyRun ann(options(1));
    PtyRun bob(options(2));
    meet(ann, bob);
    bob.type("c");
    ASSERT_TRUE(bob.wait_for_text("Chat mode on.", WAIT_MS)) << why(bob);
    bob.type("hello from node two\r");
    ASSERT_TRUE(ann.wait_for_text("Bob: hello from node two", WAIT_MS)) << why(ann);
    ann.type("c");
    ASSERT_TRUE(ann.wait_for_text("Chat mode on.", WAIT_MS)) << why(ann);
    ann.type("hi back\r");
    ASSERT_TRUE(bob.wait_for_text("Ann: hi back", WAIT_MS)) << why(bob);
}

// Both callers in chat mode: each line comes to the row of the older of the two lines shown, so
// a line and its answer stay readable on both screens.
TEST_F(Match, TheLastTwoChatLinesStayReadableOnBothSides) {
    PtyRun ann(options(1));
    PtyRun bob(options(2));
    meet(ann, bob);
    ann.type("c");
    ASSERT_TRUE(ann.wait_for_text("Chat mode on.", WAIT_MS)) << why(ann);
    bob.type("c");
    ASSERT_TRUE(bob.wait_for_text("Chat mode on.", WAIT_MS)) << why(bob);
    bob.type("hi Ann\r");
    ASSERT_TRUE(ann.wait_for_text("Bob: hi Ann", WAIT_MS)) << why(ann);
    EXPECT_EQ(ann.screen().text(3, 24, 11), "Bob: hi Ann") << why(ann);
    EXPECT_EQ(ann.screen().text(3, 23, 12), "Chat mode on") << "the header stays, " << why(ann);
    ann.type("hi Bob\r");
    ASSERT_TRUE(bob.wait_for_text("Ann: hi Bob", WAIT_MS)) << why(bob);
    ann.read_output(200);
    EXPECT_EQ(ann.screen().text(2, 23, 78), padded(" hi Bob", 78)) << why(ann);
    EXPECT_EQ(ann.screen().text(2, 24, 78), padded(" Bob: hi Ann", 78)) << why(ann);
    EXPECT_EQ(bob.screen().text(2, 23, 78), padded(" Ann: hi Bob", 78)) << why(bob);
    EXPECT_EQ(bob.screen().text(2, 24, 78), padded(" hi Ann", 78)) << why(bob);
    // Bob's next line goes where his older one stood.
    bob.type("how");
    ASSERT_TRUE(wait_until(
        bob, [&] { return bob.screen().text(2, 24, 78) == padded(" how", 78); }, WAIT_MS))
        << why(bob);
    EXPECT_EQ(bob.screen().text(2, 23, 78), padded(" Ann: hi Bob", 78)) << why(bob);
}

TEST_F(Match, TheClosingLineStandsAloneOnItsRow) {
    PtyRun ann(options(1));
    PtyRun bob(options(2));
    meet(ann, bob);
    bob.type("c");
    ASSERT_TRUE(bob.wait_for_text("Chat mode on.", WAIT_MS)) << why(bob);
    bob.type("good game so far, and a long line it is, sorry everyone\r*\r");
    ASSERT_TRUE(ann.wait_for_text("sorry everyone", WAIT_MS)) << why(ann);
    bob.type("q");
    ASSERT_TRUE(bob.wait_for_text("Quit. Are you sure?", WAIT_MS)) << why(bob);
    bob.type("y");
    ASSERT_TRUE(ann.wait_for_text("Bob has quit the game.", WAIT_MS)) << why(ann);
    ann.read_output(200);
    // The closing line has row 24 to itself with its prompt; Bob's last line stays above it.
    const std::string row = ann.screen().text(1, 24, 80);
    EXPECT_EQ(row.substr(0, row.find("Bob has")).find_first_not_of(' '), std::string::npos)
        << why(ann);
    EXPECT_EQ(row.substr(row.find("game.") + 5),
              padded("  Press any key to continue", 80 - row.find("game.") - 5))
        << why(ann);
    EXPECT_EQ(ann.screen().text(2, 23, 78),
              padded(" Bob: good game so far, and a long line it is, sorry everyone", 78))
        << why(ann);
}

TEST_F(Match, TheLogNamesTheOpponentTheirNodeAndHowTheMatchEnded) {
    const fs::path log = directory / "tangoryl.log";
    PtyRun ann(options(1, {{"TANGORYL_LOG", log.string()}}));
    PtyRun bob(options(2, {{"TANGORYL_LOG", log.string()}}));
    meet(ann, bob);
    bob.type("q");
    ASSERT_TRUE(bob.wait_for_text("Quit. Are you sure?", WAIT_MS)) << why(bob);
    bob.type("y");
    ASSERT_TRUE(ann.wait_for_text("Press any key to continue", WAIT_MS)) << why(ann);
    ASSERT_TRUE(bob.wait_for_text("Press any key to continue", WAIT_MS)) << why(bob);
    EXPECT_TRUE(leave(ann).finished);
    EXPECT_TRUE(leave(bob).finished);
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(" opponent=\"Bob\" opponent_node=2 match_end=quit match_ended_by=opponent"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(" opponent=\"Ann\" opponent_node=1 match_end=quit match_ended_by=caller"),
              std::string::npos)
        << text;
}

// How one side ends the match, and what the other is told.
enum class Ender { quit, hang_up_line, hang_up_signal, kill };

struct EndCase {
    Ender how;
    bool by_blue;
    const char* told;  // after the other's name
};

std::string end_case_name(const ::testing::TestParamInfo<EndCase>& info) {
    static const char* const HOW[] = {"Quit", "HangUpOnTheLine", "HangUpBySignal", "Killed"};
    return std::string(info.param.by_blue ? "Blue" : "Red") + HOW[static_cast<int>(info.param.how)];
}

class MatchEnds : public Match, public ::testing::WithParamInterface<EndCase> {};

TEST_P(MatchEnds, TheOtherSideIsToldAndLeavesTheNormalWay) {
    const EndCase& c = GetParam();
    RunOptions ann_options = options(1);
    RunOptions bob_options = options(2);
    // Without a controlling terminal a hang-up shows as the line's end, not as SIGHUP.
    if (c.how == Ender::hang_up_line) {
        (c.by_blue ? ann_options : bob_options).controlling_terminal = false;
    }
    PtyRun ann(ann_options);
    PtyRun bob(bob_options);
    meet(ann, bob);
    PtyRun& ender = c.by_blue ? ann : bob;
    PtyRun& other = c.by_blue ? bob : ann;
    switch (c.how) {
        case Ender::quit:
            ender.type("q");
            ASSERT_TRUE(ender.wait_for_text("Quit. Are you sure?", WAIT_MS)) << why(ender);
            ender.type("y");
            break;
        case Ender::hang_up_line:
        case Ender::hang_up_signal:
            ender.hang_up();
            break;
        case Ender::kill:
            ender.send_signal(SIGKILL);
            break;
    }
    const std::string told = std::string(c.by_blue ? "Ann" : "Bob") + c.told;
    ASSERT_TRUE(other.wait_for_text(told, WAIT_MS)) << why(other);
    ASSERT_TRUE(other.wait_for_text("Press any key to continue", WAIT_MS)) << why(other);
    const Ending ending = leave(other);
    EXPECT_TRUE(ending.finished) << why(other);
    EXPECT_EQ(ending.exit_code, 0);
    if (c.how == Ender::quit) {
        ASSERT_TRUE(ender.wait_for_text("Press any key to continue", WAIT_MS)) << why(ender);
        const Ending own = leave(ender);
        EXPECT_TRUE(own.finished && own.exit_code == 0) << why(ender);
    }
}

INSTANTIATE_TEST_SUITE_P(EachSide, MatchEnds,
                         ::testing::Values(EndCase{Ender::quit, true, " has quit the game."},
                                           EndCase{Ender::quit, false, " has quit the game."},
                                           EndCase{Ender::hang_up_line, true, " has hung up."},
                                           EndCase{Ender::hang_up_line, false, " has hung up."},
                                           EndCase{Ender::hang_up_signal, true, " has hung up."},
                                           EndCase{Ender::hang_up_signal, false, " has hung up."},
                                           EndCase{Ender::kill, true, " has left the game."},
                                           EndCase{Ender::kill, false, " has left the game."}),
                         end_case_name);

TEST_F(Match, TimeRunningOutOnOneSideEndsItForTheOther) {
    for (const bool blue : {true, false}) {
        SCOPED_TRACE(blue ? "Blue's time" : "Red's time");
        const fs::path drop = directory / (blue ? "ann" : "bob");
        fs::create_directories(drop);
        std::ofstream(drop / "DOOR.SYS") << e2e::door_sys(blue ? 1 : 2, blue ? "Ann" : "Bob", 12);
        const std::vector<std::pair<std::string, std::string>> timed = {
            {"TANGORYL_DROP_FILE", (drop / "DOOR.SYS").string()}};
        PtyRun ann(blue ? options(1, timed) : options(1));
        PtyRun bob(blue ? options(2) : options(2, timed));
        meet(ann, bob, blue ? "" : "Ann", blue ? "Bob" : "");
        PtyRun& ender = blue ? ann : bob;
        PtyRun& other = blue ? bob : ann;
        const std::string told = std::string(blue ? "Ann" : "Bob") + "'s time is up.";
        ASSERT_TRUE(other.wait_for_text(told, 20000)) << why(other);
        const Ending own = ender.wait_for_exit(WAIT_MS);
        EXPECT_TRUE(own.finished && own.exit_code == 2) << why(ender);
        ASSERT_TRUE(other.wait_for_text("Press any key to continue", WAIT_MS)) << why(other);
        const Ending ending = leave(other);
        EXPECT_TRUE(ending.finished && ending.exit_code == 0) << why(other);
    }
}

TEST_F(Match, MatchesOffLeaveTheLobbyOut) {
    RunOptions o = options(1);
    o.environment[0].second = "off";
    PtyRun run(o);
    ASSERT_TRUE(run.wait_for_text("to begin.", WAIT_MS)) << why(run);
    run.type(" \r2Ann\r");
    ASSERT_TRUE(run.wait_for_text("Player two's name:", WAIT_MS)) << why(run);
}

TEST_F(Match, AWaitingCallerGoesBackToTheLobbyAndPlaysAtOneKeyboard) {
    PtyRun ann(options(1));
    to_lobby(ann, "Ann");
    ann.type("w");
    ASSERT_TRUE(ann.wait_for_text("Waiting to be joined.", WAIT_MS)) << why(ann);
    EXPECT_FALSE(fs::is_empty(meeting.path() / "place")) << "her post stands";
    ann.type("x");
    ASSERT_TRUE(ann.wait_for_text("Your choice?", WAIT_MS)) << why(ann);
    ann.read_output(100);
    EXPECT_EQ(ann.screen().text(17, 14, 34), "No caller is waiting to be joined.") << why(ann);
    ann.type("k");
    ASSERT_TRUE(ann.wait_for_text("Player two's name:", WAIT_MS)) << why(ann);
    ann.type("Cy\r");
    ASSERT_TRUE(ann.wait_for_text("Move [#,?]", WAIT_MS)) << why(ann);
    ann.read_output(200);
    EXPECT_EQ(red_panel_name(ann), "Cy");
}

// The CPU time a process has used so far, user and kernel, in clock ticks.
long long cpu_ticks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return -1;
    }
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long long utime = 0;
    long long stime = 0;
    for (int n = 3; n <= 15 && fields >> field; ++n) {
        if (n == 14) {
            utime = std::stoll(field);
        } else if (n == 15) {
            stime = std::stoll(field);
        }
    }
    return utime + stime;
}

// The socket of the first post standing in the room of the posts.
fs::path first_post(const fs::path& place) {
    for (const fs::directory_entry& entry : fs::directory_iterator(place)) {
        if (entry.is_socket() && entry.path().filename().string().starts_with("wait-")) {
            return entry.path();
        }
    }
    return {};
}

// A client of a post that is no run of the game: it connects, sends what it is told, reads what
// comes, and closes when told or when it goes.
class RawJoiner {
  public:
    explicit RawJoiner(const fs::path& post) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, post.c_str(), sizeof address.sun_path - 1);
        connected_ =
            ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawJoiner() { close(); }
    RawJoiner(const RawJoiner&) = delete;
    RawJoiner& operator=(const RawJoiner&) = delete;

    bool connected() const { return connected_; }
    void send(std::string_view bytes) {
        if (fd_ >= 0) {
            (void)::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        }
    }
    void close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    // Reads until the other end closes (true) or timeout_ms pass (false).
    bool closed_by_the_other_end(int timeout_ms) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (fd_ >= 0 && std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) {
                continue;
            }
            char buffer[512];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) {
                return true;
            }
            received_.append(buffer, static_cast<std::size_t>(n));
        }
        return false;
    }
    const std::string& received() const { return received_; }

  private:
    int fd_ = -1;
    bool connected_ = false;
    std::string received_;
};

// A joiner that is no run of the game, as it behaves at a post.
struct HostileJoiner {
    const char* name;
    const char* bytes;  // sent at once, or one at a time `gap_ms` apart
    int gap_ms;
    bool closes;  // closes once all is sent
};

class HostileJoiners : public Match, public ::testing::WithParamInterface<HostileJoiner> {};

// Whatever a joiner does before the match begins, the caller who waits keeps her keys, her
// post and her CPU, and the next honest joiner meets her: a silent or slow one is let go within
// seconds, one who breaks the rules or goes unheard at once.
TEST_P(HostileJoiners, NeitherFreezeNorEndTheWaitingCaller) {
    const HostileJoiner& h = GetParam();
    PtyRun ann(options(1));
    to_lobby(ann, "Ann");
    ann.type("w");
    ASSERT_TRUE(ann.wait_for_text("Waiting to be joined.", WAIT_MS)) << why(ann);
    const long long ticks_before = cpu_ticks(ann.pid());
    RawJoiner hostile(first_post(meeting.path() / "place" / "posts"));
    ASSERT_TRUE(hostile.connected());
    std::thread sender([&] {
        const std::string bytes = h.bytes;
        if (h.gap_ms == 0) {
            hostile.send(bytes);
        } else {
            for (const char c : bytes) {
                hostile.send(std::string(1, c));
                std::this_thread::sleep_for(std::chrono::milliseconds(h.gap_ms));
            }
        }
        if (h.closes) {
            hostile.close();
        }
    });
    // A second joiner comes while the first is being greeted.
    PtyRun bob(options(2));
    to_lobby(bob, "Bob");
    ASSERT_TRUE(bob.wait_for_text(" on node 1", WAIT_MS)) << why(bob);
    bob.type("1");
    // The first is let go within the joiner's deadline; the second meets Ann.
    ASSERT_TRUE(ann.wait_for_text("Move [#,?]", 3 * WAIT_MS)) << why(ann);
    ASSERT_TRUE(bob.wait_for_text("Ann's move", WAIT_MS)) << why(bob);
    sender.join();
    if (!h.closes) {
        EXPECT_TRUE(hostile.closed_by_the_other_end(WAIT_MS)) << "the joiner is let go";
    }
    const long long ticks = cpu_ticks(ann.pid()) - ticks_before;
    EXPECT_LT(ticks, 2 * sysconf(_SC_CLK_TCK)) << "her wait costs next to no CPU";
    EXPECT_EQ(red_panel_name(ann), "Bob");
}

INSTANTIATE_TEST_SUITE_P(AtAPost, HostileJoiners,
                         ::testing::Values(HostileJoiner{"Silent", "", 0, false},
                                           HostileJoiner{"Slow", "HELLO 1 3 45766500", 400, false},
                                           HostileJoiner{"SaysNonsense", "NONSENSE\n", 0, false},
                                           HostileJoiner{"GoesUnheard", "", 0, true}),
                         [](const ::testing::TestParamInfo<HostileJoiner>& info) {
                             return info.param.name;
                         });

TEST_F(Match, TheCallerWaitingKeepsHerKeysWhileAJoinerIsSilent) {
    PtyRun ann(options(1));
    to_lobby(ann, "Ann");
    ann.type("w");
    ASSERT_TRUE(ann.wait_for_text("Waiting to be joined.", WAIT_MS)) << why(ann);
    RawJoiner silent(first_post(meeting.path() / "place" / "posts"));
    ASSERT_TRUE(silent.connected());
    EXPECT_FALSE(silent.closed_by_the_other_end(500));
    EXPECT_TRUE(silent.received().starts_with("HELLO 1 1 416E6E\nSEED ")) << silent.received();
    ann.type("x");
    ASSERT_TRUE(ann.wait_for_text("Your choice?", WAIT_MS)) << why(ann);
    EXPECT_TRUE(silent.closed_by_the_other_end(WAIT_MS));
}

TEST_F(Match, AJoinerWhoGivesUpAtOnceLeavesTheCallerWaiting) {
    PtyRun ann(options(1));
    PtyRun bob(options(2));
    to_lobby(ann, "Ann");
    ann.type("w");
    ASSERT_TRUE(ann.wait_for_text("Waiting to be joined.", WAIT_MS)) << why(ann);
    to_lobby(bob, "Bob");
    ASSERT_TRUE(bob.wait_for_text(" on node 1", WAIT_MS)) << why(bob);
    for (int attempt = 0; attempt < 5; ++attempt) {
        bob.read_output(50);
        bob.type("1x");
        ASSERT_TRUE(bob.wait_for_text("Your choice?", WAIT_MS)) << why(bob);
        ann.read_output(300);
        EXPECT_TRUE(ann.screen().text(17, 22, 20) == "Waiting to be joined") << why(ann);
        EXPECT_FALSE(ann.output().find("Move [#,?]") != std::string::npos) << why(ann);
        ASSERT_TRUE(bob.wait_for_text(" on node 1", WAIT_MS)) << why(bob);
    }
    bob.type("1");
    ASSERT_TRUE(ann.wait_for_text("Move [#,?]", WAIT_MS)) << why(ann);
    ASSERT_TRUE(bob.wait_for_text("Ann's move", WAIT_MS)) << why(bob);
}

}  // namespace

// The lobby of matches between nodes, each run of the real program on a pseudo-terminal of its
// own: the list of callers waiting follows them by itself, a look at it wakes no other run, fake
// posts of the door's user take no place in it, and a process keeping the meeting folder's lock
// holds up no run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "pty_runner.h"

namespace {

namespace fs = std::filesystem;
using e2e::PtyRun;
using e2e::RunOptions;
using e2e::WAIT_MS;
using e2e::wait_until;
using e2e::why;

constexpr const char* NO_ONE = "No caller is waiting to be joined.";

int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// Voluntary and involuntary context switches of a process so far: every time it was woken.
long long wake_ups(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    long long total = 0;
    for (std::string line; std::getline(status, line);) {
        for (const char* field : {"voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:"}) {
            if (line.starts_with(field)) {
                total += std::stoll(line.substr(std::strlen(field)));
            }
        }
    }
    return total;
}

// A socket at the path, as any program of the door's user could make one: listening or not.
int bare_socket(const std::string& path, bool listening) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        (listening && listen(fd, 4) != 0)) {
        if (fd >= 0) {
            close(fd);
        }
        return -1;
    }
    return fd;
}

class Lobby : public ::testing::Test {
  protected:
    void SetUp() override { e2e::copy_documents(directory); }

    RunOptions options(int node) const {
        RunOptions o;
        o.directory = directory.string();
        o.arguments = {"P1"};
        o.environment = {{"TANGORYL_MATCHES", "on"},
                         {"TANGORYL_NODE", std::to_string(node)},
                         {"TANGORYL_MEETING_DIR", place().string()}};
        return o;
    }
    fs::path place() const { return meeting.path() / "place"; }
    // The place made before any run, as the run itself makes it.
    void make_place() const { ASSERT_EQ(mkdir(place().c_str(), 0700), 0); }
    // The room where the posts stand, made before any run comes.
    fs::path posts() const { return place() / "posts"; }
    void make_posts() const {
        make_place();
        ASSERT_EQ(mkdir(posts().c_str(), 0700), 0);
    }

    static void to_lobby(PtyRun& run, const std::string& name) {
        ASSERT_TRUE(run.wait_for_text("to begin.", WAIT_MS)) << why(run);
        run.type(" ");
        ASSERT_TRUE(run.wait_for_text("Do you need instructions?", WAIT_MS)) << why(run);
        run.type("\r2");
        ASSERT_TRUE(run.wait_for_text("Player one's name:", WAIT_MS)) << why(run);
        run.type(name + "\r");
        ASSERT_TRUE(run.wait_for_text("Player two:", WAIT_MS)) << why(run);
        ASSERT_TRUE(run.wait_for_text("Your choice?", WAIT_MS)) << why(run);
    }

    // Whether the row of the lobby comes to show the text, leading blanks aside.
    static bool shows(PtyRun& run, int row, const std::string& text) {
        return wait_until(
            run,
            [&] {
                const std::string shown = run.screen().text(17, row, 60);
                const std::size_t first = shown.find_first_not_of(' ');
                return first != std::string::npos && shown.substr(first).starts_with(text);
            },
            WAIT_MS);
    }

    e2e::TemporaryFolder folder{"tangoryl-lobby"};
    e2e::TemporaryFolder meeting{"tangoryl-meeting"};
    const fs::path& directory = folder.path();
};

TEST_F(Lobby, CallersWhoComeAndGoShowWithoutALookAgain) {
    PtyRun bob(options(2));
    to_lobby(bob, "Bob");
    EXPECT_TRUE(shows(bob, 14, NO_ONE)) << why(bob);
    for (const bool killed : {false, true}) {
        PtyRun ann(options(1));
        to_lobby(ann, "Ann");
        ann.type("w");
        ASSERT_TRUE(ann.wait_for_text("Waiting to be joined.", WAIT_MS)) << why(ann);
        EXPECT_TRUE(shows(bob, 15, "1  Ann on node 1")) << "nothing typed\n" << why(bob);
        EXPECT_TRUE(shows(bob, 14, "Callers waiting to be joined:")) << why(bob);
        if (killed) {
            ann.send_signal(SIGKILL);
        } else {
            ann.type("x");
            ASSERT_TRUE(ann.wait_for_text("Your choice?", WAIT_MS)) << why(ann);
        }
        EXPECT_TRUE(shows(bob, 14, NO_ONE)) << (killed ? "killed" : "stopped waiting") << "\n"
                                            << why(bob);
        EXPECT_EQ(bob.screen().text(17, 15, 40), std::string(40, ' ')) << why(bob);
    }
    bob.type("r");
    bob.read_output(200);
    EXPECT_TRUE(shows(bob, 14, NO_ONE)) << why(bob);
}

TEST_F(Lobby, ALookAtTheLobbyWakesNoOtherRun) {
    PtyRun ann(options(1));
    to_lobby(ann, "Ann");
    ann.type("w");
    ASSERT_TRUE(ann.wait_for_text("Waiting to be joined.", WAIT_MS)) << why(ann);
    // Cy plays at one keyboard on node 3, waiting for a key in the middle of the game.
    PtyRun cy(options(3));
    to_lobby(cy, "Cy");
    cy.type("k");
    ASSERT_TRUE(cy.wait_for_text("Player two's name:", WAIT_MS)) << why(cy);
    cy.type("Dee\r");
    ASSERT_TRUE(cy.wait_for_text("Move [#,?]", WAIT_MS)) << why(cy);
    PtyRun bob(options(2));
    to_lobby(bob, "Bob");
    ASSERT_TRUE(shows(bob, 15, "1  Ann on node 1")) << why(bob);
    ann.read_output(200);
    cy.read_output(200);

    const long long ann_before = wake_ups(ann.pid());
    const long long cy_before = wake_ups(cy.pid());
    for (int look = 0; look < 10; ++look) {
        const int drawn = count_of(bob.output(), "Your choice? ");
        bob.type("r");
        ASSERT_TRUE(wait_until(
            bob, [&] { return count_of(bob.output(), "Your choice? ") > drawn; }, WAIT_MS))
            << why(bob);
    }
    EXPECT_TRUE(shows(bob, 15, "1  Ann on node 1")) << why(bob);
    EXPECT_EQ(wake_ups(ann.pid()), ann_before) << "the waiting caller";
    EXPECT_EQ(wake_ups(cy.pid()), cy_before) << "the caller in a game";
}

// Posts that show no live token of their own sort before Ann's, as the door's user can make
// them: listening sockets of no run and sockets left without a listener.
TEST_F(Lobby, FakePostsOfTheDoorsUserTakeNoPlace) {
    make_posts();
    std::vector<int> fakes;
    for (int i = 0; i < 8; ++i) {
        const std::string name = "wait-0000000000000000000" + std::to_string(i) + "-9-457665";
        fakes.push_back(bare_socket((posts() / name).string(), i % 2 == 0));
        ASSERT_GE(fakes.back(), 0) << name;
    }
    PtyRun ann(options(1));
    to_lobby(ann, "Ann");
    ann.type("w");
    ASSERT_TRUE(ann.wait_for_text("Waiting to be joined.", WAIT_MS)) << why(ann);
    PtyRun bob(options(2));
    to_lobby(bob, "Bob");
    EXPECT_TRUE(shows(bob, 15, "1  Ann on node 1")) << why(bob);
    for (int row = 16; row <= 20; ++row) {
        EXPECT_EQ(bob.screen().text(17, row, 40), std::string(40, ' ')) << row << why(bob);
    }
    bob.type("1");
    EXPECT_TRUE(ann.wait_for_text("Move [#,?]", WAIT_MS)) << why(ann);
    EXPECT_TRUE(bob.wait_for_text("Ann's move", WAIT_MS)) << why(bob);
    for (const int fd : fakes) {
        close(fd);
    }
}

// A sysop's game folder may be deep: a meeting folder of 200 bytes, far longer than a socket's
// address could hold with a name after it, serves a match like any other.
TEST_F(Lobby, ALongMeetingFolderServesAMatch) {
    const std::string start = meeting.path().string() + "/";
    const std::string long_place = start + std::string(200 - start.size(), 'd');
    ASSERT_EQ(long_place.size(), 200u);
    const auto at_long_place = [&](int node) {
        RunOptions o = options(node);
        for (auto& [name, value] : o.environment) {
            if (name == "TANGORYL_MEETING_DIR") {
                value = long_place;
            }
        }
        return o;
    };
    PtyRun ann(at_long_place(1));
    to_lobby(ann, "Ann");
    ann.type("w");
    ASSERT_TRUE(ann.wait_for_text("Waiting to be joined.", WAIT_MS)) << why(ann);
    PtyRun bob(at_long_place(2));
    to_lobby(bob, "Bob");
    ASSERT_TRUE(shows(bob, 15, "1  Ann on node 1")) << why(bob);
    bob.type("1");
    EXPECT_TRUE(ann.wait_for_text("Move [#,?]", WAIT_MS)) << why(ann);
    EXPECT_TRUE(bob.wait_for_text("Ann's move", WAIT_MS)) << why(bob);
    EXPECT_TRUE(fs::is_socket(fs::path(long_place) / "node-1.watch")) << "the node is watchable";
}

// Another process of the door's user keeps the meeting folder's locks: a new run starts anyway,
// unwatched, which its log says, and waiting to be joined says that no one can join for as long
// as the lock is kept.
TEST_F(Lobby, AKeptFolderLockHoldsUpNoRun) {
    make_posts();
    const int held = open(posts().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    const int held_folder = open(place().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held_folder, 0);
    ASSERT_EQ(flock(held_folder, LOCK_EX), 0);
    RunOptions logged = options(1);
    const fs::path log = directory / "node1.log";
    logged.environment.emplace_back("TANGORYL_LOG", log.string());
    PtyRun ann(logged);
    to_lobby(ann, "Ann");
    const std::string line = e2e::file_content(log);
    EXPECT_NE(line.find("problem=\"meeting place " + place().string() +
                        ": another process kept the folder's lock for longer than 1000 ms; node "
                        "1 runs unwatched.\""),
              std::string::npos)
        << line;
    close(held_folder);
    ann.type("w");
    EXPECT_TRUE(ann.wait_for_text("No caller can join you now.", WAIT_MS)) << why(ann);
    ASSERT_EQ(flock(held, LOCK_UN), 0);
    ann.type("w");
    EXPECT_TRUE(ann.wait_for_text("Waiting to be joined.", WAIT_MS)) << why(ann);
    close(held);
}

}  // namespace

// tangoryl-watch against a real run on pseudo-terminals: a remote caller's game on node 7, and
// operators who attach to it mid-game, see its screen cell for cell, type into its chat and
// detach, each test with a meeting folder of its own.
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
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
using e2e::WAIT_MS;
using e2e::wait_until;
using e2e::why;
using testing_support::VirtualScreen;

constexpr uid_t OTHER_USER = 40001;

std::string watch_program() {
    return (fs::path(e2e::program_path()).parent_path() / "tangoryl-watch").string();
}

// Where rows 1 to 24 of two screens differ, cell for cell in glyphs and colours; "" when they
// agree.
std::string difference(const VirtualScreen& caller, const VirtualScreen& watcher) {
    return testing_support::cell_difference(caller, watcher, VirtualScreen::ROWS - 1);
}

// Reads both until the watcher shows rows 1 to 24 of the caller's screen; the difference that
// stands when the time is up, or "".
std::string caught_up(PtyRun& caller, PtyRun& watcher) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
    for (;;) {
        caller.read_output(20);
        watcher.read_output(20);
        std::string left = difference(caller.screen(), watcher.screen());
        if (left.empty() || std::chrono::steady_clock::now() >= deadline) {
            return left;
        }
    }
}

// What a hostile node sends a watcher around a screen of its own: a window title, a clipboard
// write (OSC 52), the alternate screen, a hidden cursor, a device control string, a report
// request, and a title left open at the end.
const char* const HOSTILE_BYTES =
    "\x1b]0;owned\x07\x1b]52;c;ZWNobyBvd25lZA==\x1b\\\x1b[?1049h\x1b[?25l\x1bP+q544e\x1b\\"
    "\x1b[0;37;40m\x1b[2J\x1b[5;5H\x1b[1;33mHello operator\x1b[6n\x1b[21t\x1b]2;still open";
// None of it may reach the operator's terminal in any form.
const char* const FORBIDDEN[] = {"\x1b]", "\x1bP", "\x1b_", "?1049",     "?25l",
                                 "[6n",   "[21t",  "owned", "still open"};

std::string forbidden_in(const std::string& output) {
    std::string found;
    for (const char* bytes : FORBIDDEN) {
        if (output.find(bytes) != std::string::npos) {
            found += testing::PrintToString(std::string(bytes)) + " ";
        }
    }
    return found;
}

int unix_listener(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 4) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        return -1;
    }
    return fd;
}

bool readable_within(int fd, int timeout_ms) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, timeout_ms) == 1;
}

// A process of another user, running `body` after taking the user on for good; its exit status
// is its verdict.
pid_t as_user(uid_t user, const std::function<bool()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        alarm(60);
        const bool became = setgroups(0, nullptr) == 0 && setgid(user) == 0 && setuid(user) == 0;
        _exit(became && body() ? 0 : 1);
    }
    return child;
}

bool succeeded(pid_t child) {
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// Reads a run's output for a while; true when nothing came.
bool stays_quiet(PtyRun& run, int milliseconds) {
    const std::size_t before = run.output().size();
    run.read_output(milliseconds);
    return run.output().size() == before;
}

class WatchedNode : public ::testing::Test {
  protected:
    void SetUp() override {
        e2e::copy_documents(directory);
        // The folder above the meeting place may be passed through by other users; the meeting
        // place itself is the run's to make.
        fs::permissions(directory, fs::perms::owner_all | fs::perms::group_exec |
                                       fs::perms::others_exec | fs::perms::group_read |
                                       fs::perms::others_read);
    }

    std::string meeting() const { return (directory / "meeting").string(); }

    // A remote caller on node 7, at the first move of a two-player game; the meeting folder
    // named, or by default the one in the game folder, which is meeting() too.
    std::unique_ptr<PtyRun> start_game(uid_t user = 0, const std::string& charset = "",
                                       bool meeting_named = true) {
        RunOptions o;
        o.user = user;
        o.charset = charset;
        o.directory = directory.string();
        o.arguments = {"P1"};
        o.environment = {{"TANGORYL_NODE", "7"}};
        if (meeting_named) {
            o.environment.emplace_back("TANGORYL_MEETING_DIR", meeting());
        }
        auto run = std::make_unique<PtyRun>(o);
        EXPECT_TRUE(run->wait_for_text("to begin.", WAIT_MS)) << why(*run);
        run->type(" ");
        EXPECT_TRUE(run->wait_for_text("Do you need instructions?", WAIT_MS)) << why(*run);
        run->type("n");
        EXPECT_TRUE(run->wait_for_text("(1/2)", WAIT_MS)) << why(*run);
        run->type("2");
        EXPECT_TRUE(run->wait_for_text("Player one's name:", WAIT_MS)) << why(*run);
        run->type("Ann\r");
        EXPECT_TRUE(run->wait_for_text("Player two's name:", WAIT_MS)) << why(*run);
        run->type("Bob\r");
        EXPECT_TRUE(run->wait_for_text("Move [#,?]", WAIT_MS)) << why(*run);
        return run;
    }

    RunOptions watching(const std::string& node = "7") const {
        RunOptions o;
        o.program = watch_program();
        o.arguments = {node};
        o.environment = {{"TANGORYL_MEETING_DIR", meeting()}};
        return o;
    }

    // The watcher of an operator standing in the game folder, with no folder named.
    RunOptions watching_from_game_folder() const {
        RunOptions o;
        o.program = watch_program();
        o.arguments = {"7"};
        o.directory = directory.string();
        return o;
    }

    e2e::TemporaryFolder folder{"tangoryl-watch"};
    const fs::path& directory = folder.path();
};

TEST_F(WatchedNode, TheOperatorSeesTheCallersScreenAndTalksToTheCaller) {
    std::unique_ptr<PtyRun> caller = start_game();
    caller->type("66?");
    ASSERT_TRUE(caller->wait_for_text("Redraw", WAIT_MS)) << why(*caller);
    caller->read_output(200);

    PtyRun watcher(watching());
    EXPECT_EQ(caught_up(*caller, watcher), "");
    EXPECT_TRUE(stays_quiet(*caller, 200)) << "the caller gets nothing of the watcher";
    EXPECT_EQ(watcher.screen().text(1, 25, 2), "> ");

    caller->type("22");
    caller->read_output(200);
    EXPECT_EQ(caught_up(*caller, watcher), "") << "the changes follow";

    watcher.type("Hello from the sysop\r");
    ASSERT_TRUE(caller->wait_for_text("Sysop: Hello from the sysop", WAIT_MS)) << why(*caller);
    EXPECT_EQ(caller->screen().background(31, 23), 3);
    EXPECT_EQ(caught_up(*caller, watcher), "");
    // Chat mode keeps the line readable under its header; the caller types over the header.
    caller->type("c");
    ASSERT_TRUE(caller->wait_for_text("Chat mode on.", WAIT_MS)) << why(*caller);
    EXPECT_EQ(caller->screen().text(3, 24, 27), "Sysop: Hello from the sysop");
    caller->type("hi");
    ASSERT_TRUE(caller->wait_for_text("hi", WAIT_MS)) << why(*caller);
    // In chat mode the line stands on the row the caller is not typing on.
    watcher.type("Go on\r");
    ASSERT_TRUE(wait_until(
        *caller, [&] { return caller->screen().text(3, 24, 12) == "Sysop: Go on"; }, WAIT_MS))
        << why(*caller);
    caller->type("!");
    ASSERT_TRUE(caller->wait_for_text("hi!", WAIT_MS)) << why(*caller);
    EXPECT_EQ(caller->screen().text(3, 23, 3), "hi!") << "the caller's line goes on";
    EXPECT_EQ(caught_up(*caller, watcher), "");
}

// The operator's line stands on row 23 while the caller plays on, until the next one.
TEST_F(WatchedNode, TheOperatorsLineStaysOnItsRowWhileTheCallerMoves) {
    std::unique_ptr<PtyRun> caller = start_game();
    PtyRun watcher(watching());
    EXPECT_EQ(caught_up(*caller, watcher), "");
    watcher.type("Take your time\r");
    ASSERT_TRUE(caller->wait_for_text("Sysop: Take your time", WAIT_MS)) << why(*caller);
    caller->type("6622");
    caller->read_output(300);
    EXPECT_EQ(caller->screen().text(3, 23, 21), "Sysop: Take your time") << why(*caller);
    EXPECT_EQ(caller->screen().background(2, 23), 3);
    EXPECT_EQ(caller->screen().text(1, 24, 80), std::string(80, ' ')) << why(*caller);
    watcher.type("Well played\r");
    ASSERT_TRUE(wait_until(
        *caller,
        [&] { return caller->screen().text(2, 23, 78).rfind(" Sysop: Well played  ", 0) == 0; },
        WAIT_MS))
        << why(*caller);
    caller->type("4");
    caller->read_output(300);
    EXPECT_EQ(caller->screen().text(3, 23, 18), "Sysop: Well played") << why(*caller);
    EXPECT_EQ(caught_up(*caller, watcher), "");
    // A redraw draws the line again with the board.
    caller->type("r");
    caller->read_output(300);
    EXPECT_EQ(caller->screen().text(3, 23, 18), "Sysop: Well played") << why(*caller);
    EXPECT_EQ(caller->screen().background(79, 23), 3);
    EXPECT_EQ(caught_up(*caller, watcher), "");
}

TEST_F(WatchedNode, TwoOperatorsWatchAtOnceAndDetachingLeavesTheRunAsItWas) {
    std::unique_ptr<PtyRun> caller = start_game();
    PtyRun plain(watching());
    RunOptions in_utf8 = watching();
    in_utf8.charset = "utf-8";
    PtyRun utf8(in_utf8);
    EXPECT_EQ(caught_up(*caller, plain), "");
    EXPECT_EQ(caught_up(*caller, utf8), "");
    EXPECT_NE(utf8.output().find(e2e::BOX_TOP_UTF8), std::string::npos) << "in UTF-8";
    caller->type("6");
    caller->read_output(200);
    EXPECT_EQ(caught_up(*caller, plain), "");
    EXPECT_EQ(caught_up(*caller, utf8), "");

    plain.type("\x1d");
    const Ending detached = plain.wait_for_exit(WAIT_MS);
    ASSERT_TRUE(detached.finished) << why(plain);
    EXPECT_EQ(detached.exit_code, 0);
    EXPECT_NE(plain.output().find("Detached from node 7."), std::string::npos) << why(plain);
    EXPECT_TRUE(e2e::same_settings(plain.settings(), plain.settings_before()))
        << "the terminal is put back";
    EXPECT_TRUE(stays_quiet(*caller, 200)) << "the caller got nothing of it";

    caller->type("2");
    caller->read_output(200);
    EXPECT_EQ(caught_up(*caller, utf8), "") << "the other watcher stays";
    EXPECT_FALSE(caller->wait_for_exit(0).finished) << "the run goes on";
}

// The watcher gets the caller's screen before the line's character set is applied, and its own
// terminal's after.
TEST_F(WatchedNode, ACallerInUtf8IsWatchedInCodePage437) {
    std::unique_ptr<PtyRun> caller = start_game(0, "utf-8");
    PtyRun watcher(watching());
    EXPECT_EQ(caught_up(*caller, watcher), "");
    EXPECT_NE(caller->output().find(e2e::BOX_TOP_UTF8), std::string::npos);
    EXPECT_NE(watcher.output().find(e2e::BOX_TOP_CP437), std::string::npos);
    EXPECT_EQ(watcher.output().find(e2e::BOX_TOP_UTF8), std::string::npos);
}

TEST_F(WatchedNode, TheWatchEndsWithTheRun) {
    std::unique_ptr<PtyRun> caller = start_game();
    PtyRun watcher_run(watching());
    EXPECT_EQ(caught_up(*caller, watcher_run), "");
    caller->hang_up();
    ASSERT_TRUE(caller->wait_for_exit(WAIT_MS).finished);
    const Ending ended = watcher_run.wait_for_exit(WAIT_MS);
    ASSERT_TRUE(ended.finished) << why(watcher_run);
    EXPECT_EQ(ended.exit_code, 0);
    EXPECT_NE(watcher_run.output().find("\rThe game on node 7 has ended.\r\n"), std::string::npos)
        << why(watcher_run);
    EXPECT_TRUE(e2e::same_settings(watcher_run.settings(), watcher_run.settings_before()));
}

TEST_F(WatchedNode, NoGameOnTheNodeIsRefused) {
    std::unique_ptr<PtyRun> caller = start_game();
    PtyRun nobody(watching("8"));
    const Ending ending = nobody.wait_for_exit(WAIT_MS);
    ASSERT_TRUE(ending.finished);
    EXPECT_EQ(ending.exit_code, 1);
    EXPECT_EQ(nobody.output(), "tangoryl-watch: no game is running on node 8\r\n");
    EXPECT_TRUE(stays_quiet(*caller, 100));
}

TEST_F(WatchedNode, AnotherUserCannotAttach) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run the watcher as another user";
    }
    std::unique_ptr<PtyRun> caller = start_game();
    RunOptions other = watching();
    other.user = OTHER_USER;
    PtyRun stranger(other);
    const Ending ending = stranger.wait_for_exit(WAIT_MS);
    ASSERT_TRUE(ending.finished);
    EXPECT_EQ(ending.exit_code, 1);
    EXPECT_EQ(stranger.output().rfind("tangoryl-watch: ", 0), 0u) << stranger.output();
    EXPECT_EQ(stranger.output().find("\r\n"), stranger.output().size() - 2) << "one line";
    EXPECT_EQ(stranger.output().find("Move"), std::string::npos) << "nothing of the screen";
    EXPECT_TRUE(stays_quiet(*caller, 100));
    // The run's own user still can.
    PtyRun owner(watching());
    EXPECT_EQ(caught_up(*caller, owner), "");
}

TEST_F(WatchedNode, RootAttachesToARunOfAnotherUser) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run the game as another user";
    }
    // The other user's own meeting place and a game folder it may write in.
    fs::create_directory(meeting());
    fs::permissions(meeting(), fs::perms::owner_all);
    for (const fs::path& path : {directory, fs::path(meeting())}) {
        ASSERT_EQ(::chown(path.c_str(), OTHER_USER, OTHER_USER), 0);
    }
    std::unique_ptr<PtyRun> caller = start_game(OTHER_USER);
    PtyRun root(watching());
    EXPECT_EQ(caught_up(*caller, root), "");
    root.type("\x1d");
    const Ending detached = root.wait_for_exit(WAIT_MS);
    ASSERT_TRUE(detached.finished) << why(root);
    EXPECT_EQ(detached.exit_code, 0);
}

// A hang-up, SIGTERM or SIGINT ends a watch through its main: the operator's terminal put back,
// the exit status 1 for a hang-up or the signal itself, and the node's run, which goes on, rid of
// the watcher: another one watches it as the first did.
TEST_F(WatchedNode, ASignalEndsTheWatchThroughItsMain) {
    std::unique_ptr<PtyRun> caller = start_game();
    for (const int signal_number : {SIGHUP, SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signal_number));
        PtyRun watcher(watching());
        ASSERT_EQ(caught_up(*caller, watcher), "");
        EXPECT_TRUE(e2e::is_raw(watcher.settings()));
        watcher.send_signal(signal_number);
        const Ending ending = watcher.wait_for_exit(WAIT_MS);
        ASSERT_TRUE(ending.finished);
        if (signal_number == SIGHUP) {
            EXPECT_EQ(ending.exit_code, 1);
        } else {
            EXPECT_EQ(ending.signal, signal_number);
        }
        EXPECT_TRUE(e2e::same_settings(watcher.settings(), watcher.settings_before()));
        caller->type("6");
        caller->read_output(100);
    }
    PtyRun last(watching());
    EXPECT_EQ(caught_up(*caller, last), "") << "the node's run goes on, and is watched";
}

TEST_F(WatchedNode, TheDefaultMeetingFolderIsTheGameFolders) {
    std::unique_ptr<PtyRun> caller = start_game(0, "", false);
    struct stat st {};
    ASSERT_EQ(lstat(meeting().c_str(), &st), 0) << "made in the game folder";
    EXPECT_EQ(st.st_mode & 07777, 0700U);
    PtyRun watcher(watching_from_game_folder());
    EXPECT_EQ(caught_up(*caller, watcher), "");
}

// A node that is no game, of the watcher's own user, reaches the operator only as the screen its
// bytes leave: nothing it sends is passed on, and the terminal is left as it was.
TEST_F(WatchedNode, AHostileNodeReachesTheOperatorOnlyAsAScreen) {
    ASSERT_EQ(mkdir(meeting().c_str(), 0700), 0);
    const std::string node = meeting() + "/node-7.watch";
    const int listener = unix_listener(node);
    ASSERT_GE(listener, 0);
    PtyRun watcher(watching());
    ASSERT_TRUE(readable_within(listener, WAIT_MS));
    const int link = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(link, 0);
    const std::string hostile(HOSTILE_BYTES);
    ASSERT_EQ(send(link, hostile.data(), hostile.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(hostile.size()));
    ASSERT_TRUE(watcher.wait_for_text("Hello operator", WAIT_MS)) << why(watcher);
    EXPECT_EQ(watcher.screen().text(5, 5, 14), "Hello operator");
    EXPECT_EQ(watcher.screen().colour(5, 5), 14);
    watcher.type("hi\r");
    ASSERT_TRUE(readable_within(link, WAIT_MS));
    // The node goes: its name first, as a run's does.
    unlink(node.c_str());
    close(listener);
    close(link);
    const Ending ended = watcher.wait_for_exit(WAIT_MS);
    ASSERT_TRUE(ended.finished) << why(watcher);
    EXPECT_EQ(ended.exit_code, 0);
    EXPECT_EQ(forbidden_in(watcher.output()), "") << "passed on to the operator's terminal";
    EXPECT_TRUE(e2e::same_settings(watcher.settings(), watcher.settings_before()));
}

// A folder that another user made where anyone may make one: root names it, and the watcher
// says why it will not watch there, with nothing sent to the node that waits in it.
TEST_F(WatchedNode, RootRefusesAFolderAnotherUserCouldHaveMade) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to make the folder as another user";
    }
    const fs::path open_place = directory / "public";
    fs::create_directory(open_place);
    fs::permissions(open_place, fs::perms::all | fs::perms::sticky_bit);
    const std::string squat = (open_place / "meeting").string();
    int ready[2];
    int verdict[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(verdict), 0);
    const pid_t squatter = as_user(OTHER_USER, [&] {
        if (mkdir(squat.c_str(), 0700) != 0) {
            return false;
        }
        const int fd = unix_listener(squat + "/node-7.watch");
        if (fd < 0 || write(ready[1], "!", 1) != 1) {
            return false;
        }
        char byte = 0;
        // Told that the watcher has ended, it must have had no connection.
        return read(verdict[0], &byte, 1) == 1 && !readable_within(fd, 0);
    });
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    for (const bool named : {true, false}) {
        SCOPED_TRACE(named ? "named with -d" : "named in the environment");
        RunOptions o = watching();
        o.environment = {{"TANGORYL_MEETING_DIR", named ? meeting() : squat}};
        if (named) {
            o.arguments = {"-d", squat, "7"};
        }
        PtyRun root(o);
        const Ending ending = root.wait_for_exit(WAIT_MS);
        ASSERT_TRUE(ending.finished);
        EXPECT_EQ(ending.exit_code, 1);
        EXPECT_EQ(root.output().rfind("tangoryl-watch: meeting place " + squat + ": ", 0), 0u)
            << root.output();
        EXPECT_NE(root.output().find("could have made it first"), std::string::npos)
            << root.output();
        EXPECT_EQ(root.output().find("\r\n"), root.output().size() - 2) << "one line";
    }
    ASSERT_EQ(write(verdict[1], "!", 1), 1);
    EXPECT_TRUE(succeeded(squatter)) << "the squatter's node heard nothing";
    for (const int fd : {ready[0], ready[1], verdict[0], verdict[1]}) {
        close(fd);
    }
}

// The guide's shared game folder belongs to the game's user and lets its group make names, so
// a door of another member cannot keep its meeting place in it; the guide's folder beside it,
// the door user's own, serves.
TEST_F(WatchedNode, TheGuidesSharedGameFolderNeedsTheMeetingFolderBesideIt) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to lay the folders out for other users";
    }
    constexpr uid_t GAME_USER = 40002;
    constexpr gid_t GAME_GROUP = 40003;
    const fs::path game = directory / "tangoryl";
    fs::create_directory(game);
    ASSERT_EQ(::chown(game.c_str(), GAME_USER, GAME_GROUP), 0);
    ASSERT_EQ(::chmod(game.c_str(), 02775), 0);
    const fs::path beside = directory / "tangoryl-meeting";
    fs::create_directory(beside);
    ASSERT_EQ(::chown(beside.c_str(), OTHER_USER, OTHER_USER), 0);
    ASSERT_EQ(::chmod(beside.c_str(), 0700), 0);
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "the folder beside it" : "the game folder's own");
        RunOptions o;
        o.user = OTHER_USER;
        o.groups = {GAME_GROUP};
        o.directory = game.string();
        o.arguments = {"P1"};
        o.environment = {{"TANGORYL_NODE", "7"}};
        if (named) {
            o.environment.emplace_back("TANGORYL_MEETING_DIR", beside.string());
        }
        PtyRun caller(o);
        ASSERT_TRUE(caller.wait_for_text("to begin.", WAIT_MS)) << why(caller);
        RunOptions w = watching();
        w.arguments = {"-d", named ? beside.string() : (game / "meeting").string(), "7"};
        PtyRun root(w);
        if (named) {
            EXPECT_EQ(caught_up(caller, root), "");
            root.type("\x1d");
            ASSERT_TRUE(root.wait_for_exit(WAIT_MS).finished) << why(root);
        } else {
            const Ending ending = root.wait_for_exit(WAIT_MS);
            ASSERT_TRUE(ending.finished);
            EXPECT_EQ(ending.exit_code, 1);
            EXPECT_FALSE(fs::exists(game / "meeting")) << "the run made none";
        }
        caller.hang_up();
        ASSERT_TRUE(caller.wait_for_exit(WAIT_MS).finished);
    }
}

TEST_F(WatchedNode, ARelativeFolderIsRefused) {
    std::unique_ptr<PtyRun> caller = start_game();
    for (const bool named : {true, false}) {
        SCOPED_TRACE(named ? "named with -d" : "named in the environment");
        RunOptions o = watching();
        o.directory = directory.string();
        o.environment = {{"TANGORYL_MEETING_DIR", "meeting"}};
        if (named) {
            o.arguments = {"-d", "meeting", "7"};
        }
        PtyRun watcher(o);
        const Ending ending = watcher.wait_for_exit(WAIT_MS);
        ASSERT_TRUE(ending.finished);
        EXPECT_EQ(ending.exit_code, 1);
        EXPECT_EQ(watcher.output(),
                  "tangoryl-watch: meeting place meeting: it is not an absolute path (one that "
                  "begins with /, with no . or ..).\r\n");
    }
    EXPECT_TRUE(stays_quiet(*caller, 100));
}

TEST_F(WatchedNode, ATerminalThatReportsNoSizeIsRefused) {
    std::unique_ptr<PtyRun> caller = start_game();
    RunOptions o = watching();
    o.columns = 0;
    o.rows = 0;
    PtyRun watcher(o);
    const Ending ending = watcher.wait_for_exit(WAIT_MS);
    ASSERT_TRUE(ending.finished);
    EXPECT_EQ(ending.exit_code, 1);
    EXPECT_NE(watcher.output().find("this one has 0 x 0"), std::string::npos) << watcher.output();
    EXPECT_TRUE(stays_quiet(*caller, 100)) << "the node never heard of it";
}

// A watcher that stops taking what the node sends is let go, and says so when it takes what it
// had; the game goes on, and is watched again.
TEST_F(WatchedNode, AWatcherLetGoForFallingBehindSaysSo) {
    std::unique_ptr<PtyRun> caller = start_game();
    PtyRun watcher(watching());
    ASSERT_EQ(caught_up(*caller, watcher), "");
    watcher.send_signal(SIGSTOP);
    // Redraws until far more has gone out than a link keeps for a watcher and the kernel holds.
    const std::size_t start = caller->output().size();
    for (int i = 0; i < 4000 && caller->output().size() - start < std::size_t{4} * 1024 * 1024;
         ++i) {
        caller->type("r");
        caller->read_output(5);
    }
    ASSERT_GE(caller->output().size() - start, 4u * 1024 * 1024) << why(*caller);
    watcher.send_signal(SIGCONT);
    const Ending ending = watcher.wait_for_exit(WAIT_MS);
    ASSERT_TRUE(ending.finished) << why(watcher);
    EXPECT_EQ(ending.exit_code, 3);
    EXPECT_NE(watcher.output().find("tangoryl-watch: node 7 let this watch go: it fell behind the "
                                    "game, which goes on.\r\n"),
              std::string::npos)
        << why(watcher);
    EXPECT_EQ(watcher.output().find("has ended"), std::string::npos);
    EXPECT_TRUE(e2e::same_settings(watcher.settings(), watcher.settings_before()));
    EXPECT_FALSE(caller->wait_for_exit(0).finished) << "the game goes on";
    PtyRun again(watching());
    EXPECT_EQ(caught_up(*caller, again), "");
}

}  // namespace

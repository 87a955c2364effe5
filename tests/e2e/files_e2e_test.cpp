// Whole runs of the real program on a pseudo-terminal, with SCORES.DAT and the documents as
// operators keep them: one Hall of Fame shared by two nodes through links, a FIFO in place of
// a file, runs ended by a signal while their entry is being saved; and runs of the game's user
// with another local user about: a reader holding a lock, planted links, a temporary file left
// behind.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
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
using e2e::leave_through_the_exit_screen;
using e2e::name_at;
using e2e::PtyRun;
using e2e::RunOptions;
using e2e::table_of_minus_ones;
using e2e::why;

using e2e::WAIT_MS;
constexpr const char* PROMPT = "Press any key to continue";

std::set<std::string> entries(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

struct stat stat_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

class FilesOfARun : public ::testing::Test {
  protected:
    RunOptions in(const fs::path& folder) const {
        RunOptions o;
        o.directory = folder.string();
        return o;
    }

    e2e::TemporaryFolder folder{"tangoryl-files-e2e"};
    const fs::path& root = folder.path();
};

// From the start to a game's first turn, one player or two, no instructions.
void start_a_game(PtyRun& run, char players) {
    ASSERT_TRUE(run.wait_for_text("to begin.", WAIT_MS)) << why(run);
    run.type(" ");
    ASSERT_TRUE(run.wait_for_text("Do you need instructions?", WAIT_MS)) << why(run);
    run.type(std::string("\r") + players + (players == '1' ? "\r" : "\r\r"));
    ASSERT_TRUE(run.wait_for_text("Move [#,?]", WAIT_MS)) << why(run);
}

// Quits the game in progress, which takes the run to the Hall of Fame.
void quit_the_game(PtyRun& run) {
    run.type("q");
    ASSERT_TRUE(run.wait_for_text("Quit. Are you sure?", WAIT_MS)) << why(run);
    run.type("y");
}

// A one-player run that quits at once and enters its total of 0 under `name`, which the Hall of
// Fame then shows on `row`.
void enter_a_name(const RunOptions& options, const std::string& name, int row) {
    PtyRun run(options);
    start_a_game(run, '1');
    quit_the_game(run);
    ASSERT_TRUE(run.wait_for_text("Enter your name for the Hall of Fame:", WAIT_MS)) << why(run);
    run.type(name + "\r");
    ASSERT_TRUE(run.wait_for_text(PROMPT, WAIT_MS)) << why(run);
    run.read_output(100);
    EXPECT_EQ(run.screen().text(26, row, static_cast<int>(name.size())), name) << why(run);
    EXPECT_EQ(run.screen().colour(26, row), 31) << "the new entry blinks";
    const Ending ending = leave_through_the_exit_screen(run);
    ASSERT_TRUE(ending.finished) << why(run);
    EXPECT_EQ(ending.exit_code, 0);
}

// Two nodes keep one Hall of Fame: each one's SCORES.DAT is a link to a shared file. Both
// entries go into that file, and the links stay.
TEST_F(FilesOfARun, NodesLinkedToOneFileShareOneHallOfFame) {
    const fs::path node1 = root / "node1", node2 = root / "node2", shared = root / "shared";
    for (const fs::path& folder : {node1, node2, shared}) {
        fs::create_directory(folder);
    }
    { std::ofstream(shared / "SCORES.DAT", std::ios::binary) << table_of_minus_ones(); }
    fs::create_symlink("../shared/SCORES.DAT", node1 / "SCORES.DAT");
    fs::create_symlink(shared / "SCORES.DAT", node2 / "SCORES.DAT");

    enter_a_name(in(node1), "Ann", 9);
    enter_a_name(in(node2), "Bob", 11);

    EXPECT_TRUE(fs::is_symlink(node1 / "SCORES.DAT"));
    EXPECT_TRUE(fs::is_symlink(node2 / "SCORES.DAT"));
    EXPECT_EQ(entries(node1), std::set<std::string>{"SCORES.DAT"});
    EXPECT_EQ(entries(node2), std::set<std::string>{"SCORES.DAT"});
    EXPECT_EQ(entries(shared), (std::set<std::string>{"SCORES.DAT", "SCORES.DAT.lock"}));
    const std::string table = file_content(shared / "SCORES.DAT");
    ASSERT_EQ(table.size(), 10 * e2e::SCORES_RECORD);
    EXPECT_EQ(name_at(table, 1), "Ann");
    EXPECT_EQ(name_at(table, 2), "Bob") << "an equal total stays below the older one";
    EXPECT_EQ(name_at(table, 3), "Old0");
}

// A FIFO in place of SCORES.DAT is a file that cannot be read: the run shows its Hall of Fame
// and ends, and the FIFO stays as it was.
TEST_F(FilesOfARun, FifoNamedScoresDatDoesNotHoldTheRunUp) {
    ASSERT_EQ(mkfifo((root / "SCORES.DAT").c_str(), 0666), 0);
    PtyRun run(in(root));
    start_a_game(run, '2');
    quit_the_game(run);
    ASSERT_TRUE(run.wait_for_text(PROMPT, WAIT_MS)) << why(run);
    run.read_output(100);
    EXPECT_EQ(run.screen().text(20, 23, 42), "Cannot read SCORES.DAT: not a regular file")
        << "the notice stays until a key\n"
        << why(run);
    run.type(" ");
    ASSERT_TRUE(e2e::wait_until(
        run, [&] { return run.screen().text(22, 9, 2) == " 1"; }, WAIT_MS))
        << why(run);
    const Ending ending = leave_through_the_exit_screen(run);
    ASSERT_TRUE(ending.finished) << why(run);
    EXPECT_EQ(ending.exit_code, 0);
    EXPECT_TRUE(fs::is_fifo(root / "SCORES.DAT"));
    EXPECT_EQ(entries(root), std::set<std::string>{"SCORES.DAT"});
}

// A FIFO in place of a document: the pager does not wait on it. The document is then not found
// (or, where the program is installed, comes from the installed copy), and the menu comes back.
TEST_F(FilesOfARun, FifoNamedLikeADocumentDoesNotHoldThePagerUp) {
    e2e::copy_documents(root);
    fs::remove(root / "TANGORYL.DOC");
    ASSERT_EQ(mkfifo((root / "TANGORYL.DOC").c_str(), 0666), 0);
    PtyRun run(in(root));
    ASSERT_TRUE(run.wait_for_text("to begin.", WAIT_MS)) << why(run);
    run.type(" ");
    ASSERT_TRUE(run.wait_for_text("Do you need instructions?", WAIT_MS)) << why(run);
    run.type("y");
    ASSERT_TRUE(run.wait_for_text("Instructions Menu", WAIT_MS)) << why(run);
    run.type("1");
    ASSERT_TRUE(run.wait_for_text(PROMPT, WAIT_MS)) << "the pager is held up\n" << why(run);
    // Keys until the menu stands alone again: one for the message, or a few to leave the
    // installed copy (a key while a page prints stops it; the menu ignores a blank).
    auto at_menu = [&] {
        return run.wait_for_text("Instructions Menu", 0) && !run.wait_for_text(PROMPT, 0);
    };
    for (int key = 0; key < 100 && !at_menu(); ++key) {
        run.type(" ");
        run.read_output(300);
    }
    ASSERT_TRUE(at_menu()) << why(run);
    run.type("2");  // a document that is there
    ASSERT_TRUE(run.wait_for_text(PROMPT, WAIT_MS)) << why(run);
    EXPECT_FALSE(run.wait_for_text("Cannot find", 0)) << why(run);
    run.type("q");  // at the prompt: the next page; the menu key is taken there
    run.send_signal(SIGTERM);
    const Ending ending = run.wait_for_exit(WAIT_MS);
    ASSERT_TRUE(ending.finished);
    EXPECT_EQ(ending.signal, SIGTERM);
    EXPECT_TRUE(fs::is_fifo(root / "TANGORYL.DOC"));
}

// Runs are ended the moment their entry goes in, by each way a run can be ended from outside.
// Whenever the end comes (before the save, in its middle or after it), nothing is left in the
// folder but SCORES.DAT, whole, and its lock file.
TEST_F(FilesOfARun, RunEndedWhileItsEntryIsSavedLeavesNoTemporaryFile) {
    const rlimit no_core{0, 0};
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &no_core), 0);  // SIGQUIT would leave a core file
    const std::string old = table_of_minus_ones();
    struct Way {
        const char* what;
        int signal_number;  // 0: the caller hangs up
    };
    const Way ways[] = {{"SIGTERM", SIGTERM},
                        {"SIGINT", SIGINT},
                        {"SIGHUP", SIGHUP},
                        {"SIGQUIT", SIGQUIT},
                        {"hang-up", 0}};
    constexpr int ROUNDS = 3;
    for (int round = 0; round < ROUNDS; ++round) {
        for (const Way& way : ways) {
            { std::ofstream(root / "SCORES.DAT", std::ios::binary) << old; }
            PtyRun run(in(root));
            start_a_game(run, '1');
            quit_the_game(run);
            ASSERT_TRUE(run.wait_for_text("Enter your name for the Hall of Fame:", WAIT_MS))
                << why(run);
            run.type("Zed\r");
            // Later in each round, to meet the save at different points.
            std::this_thread::sleep_for(std::chrono::microseconds(500 * round));
            if (way.signal_number == 0) {
                run.hang_up();
            } else {
                run.send_signal(way.signal_number);
            }
            const Ending ending = run.wait_for_exit(WAIT_MS);
            ASSERT_TRUE(ending.finished) << way.what;
            if (way.signal_number == SIGHUP || way.signal_number == 0) {
                EXPECT_EQ(ending.exit_code, 1) << way.what;
            } else {
                EXPECT_EQ(ending.signal, way.signal_number) << way.what;
            }
            const std::set<std::string> left = entries(root);
            for (const std::string& name : left) {
                EXPECT_TRUE(name == "SCORES.DAT" || name == "SCORES.DAT.lock")
                    << way.what << " left " << name;
            }
            const std::string table = file_content(root / "SCORES.DAT");
            EXPECT_EQ(table.size(), old.size()) << way.what;
            EXPECT_TRUE(name_at(table, 1) == "Zed" || table == old) << way.what;
        }
    }
}

// --- Other users of the machine ---

// The game's user and another local user; they need no entry in the user database.
constexpr uid_t GAME_USER = 40001;
constexpr uid_t OTHER_USER = 40002;

using testing_support::LockHolder;

void give_to(const fs::path& path, uid_t user) {
    ASSERT_EQ(lchown(path.c_str(), user, user), 0) << path;
}

void make_file(const fs::path& path, const std::string& content, mode_t mode, uid_t owner) {
    { std::ofstream(path, std::ios::binary) << content; }
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
    give_to(path, owner);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs of the game's user in a folder of its own, with another local user about.
class FilesAmongUsers : public FilesOfARun {
  protected:
    void SetUp() override {
        if (geteuid() != 0) {
            GTEST_SKIP() << "needs two users besides root";
        }
        ASSERT_EQ(chmod(root.c_str(), 0755), 0);
        fs::create_directory(game);
        give_to(game, GAME_USER);
    }
    RunOptions as_game_user(const fs::path& folder) const {
        RunOptions o = in(folder);
        o.user = GAME_USER;
        return o;
    }

    const fs::path game = root / "game";
};

// A local user who may read SCORES.DAT holds a read lock on it: the run takes its lock all the
// same and saves its entry.
TEST_F(FilesAmongUsers, ReaderHoldingALockOnTheFileDoesNotHoldTheRunUp) {
    const std::string old = table_of_minus_ones();
    make_file(game / "SCORES.DAT", old, 0644, GAME_USER);
    const LockHolder reader(OTHER_USER, game / "SCORES.DAT", O_RDONLY, F_RDLCK);
    ASSERT_TRUE(reader.held());
    enter_a_name(as_game_user(game), "Ann", 9);
    EXPECT_EQ(name_at(file_content(game / "SCORES.DAT"), 1), "Ann");
    const struct stat lock_file = stat_of(game / "SCORES.DAT.lock");
    EXPECT_EQ(lock_file.st_mode & 0444, 0u) << "nobody may open the lock file for reading";
    const LockHolder on_the_lock_file(OTHER_USER, game / "SCORES.DAT.lock", O_RDONLY, F_RDLCK);
    EXPECT_FALSE(on_the_lock_file.held());
}

// A lock file that an older version left readable, on which another user holds a read lock:
// the run waits five seconds for the lock, once, then goes on as one that cannot write the
// file. The entry is shown and reported as not kept, nothing is written, and the run ends
// normally.
TEST_F(FilesAmongUsers, LockHeldPastTheDeadlineWritesNothingAndTheRunGoesOn) {
    const std::string old = table_of_minus_ones();
    make_file(game / "SCORES.DAT", old, 0644, GAME_USER);
    make_file(game / "SCORES.DAT.lock", "", 0644, GAME_USER);
    const LockHolder reader(OTHER_USER, game / "SCORES.DAT.lock", O_RDONLY, F_RDLCK);
    ASSERT_TRUE(reader.held());

    PtyRun run(as_game_user(game));
    start_a_game(run, '1');
    quit_the_game(run);
    const auto quit = std::chrono::steady_clock::now();
    ASSERT_TRUE(run.wait_for_text("Enter your name for the Hall of Fame:", 5000 + WAIT_MS))
        << why(run);
    const double waited = seconds_since(quit);
    EXPECT_GE(waited, 4.9) << "the run did not wait for the lock";
    std::printf("[ measured ] the run waited %.2f s for a lock held by another user\n", waited);
    const auto named = std::chrono::steady_clock::now();
    run.type("Zed\r");
    ASSERT_TRUE(run.wait_for_text(PROMPT, WAIT_MS)) << why(run);
    EXPECT_LT(seconds_since(named), 4.0) << "the lock was waited for a second time";
    run.read_output(100);
    EXPECT_EQ(run.screen().text(23, 23, 36), "     Cannot create SCORES.DAT       ") << why(run);
    run.type(" ");
    ASSERT_TRUE(e2e::wait_until(
        run, [&] { return run.screen().text(26, 9, 3) == "Zed"; }, WAIT_MS))
        << "the table shows the entry\n"
        << why(run);
    ASSERT_TRUE(run.wait_for_text(PROMPT, WAIT_MS)) << why(run);
    EXPECT_EQ(run.screen().colour(26, 9), 31);
    const Ending ending = leave_through_the_exit_screen(run);
    ASSERT_TRUE(ending.finished) << why(run);
    EXPECT_EQ(ending.exit_code, 0);
    EXPECT_EQ(file_content(game / "SCORES.DAT"), old);
    EXPECT_EQ(stat_of(game / "SCORES.DAT.lock").st_mode & 07777, 0200u)
        << "the run's own lock file lost its read bits";
    EXPECT_EQ(entries(game), (std::set<std::string>{"SCORES.DAT", "SCORES.DAT.lock"}));
}

// While the run waits for that lock, a signal that ends a run, or the caller's hang-up, ends it
// at once, with the terminal put back.
TEST_F(FilesAmongUsers, SignalOrHangUpEndsAWaitForTheLock) {
    make_file(game / "SCORES.DAT", table_of_minus_ones(), 0644, GAME_USER);
    make_file(game / "SCORES.DAT.lock", "", 0644, GAME_USER);
    const LockHolder reader(OTHER_USER, game / "SCORES.DAT.lock", O_RDONLY, F_RDLCK);
    ASSERT_TRUE(reader.held());
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP, 0}) {
        PtyRun run(as_game_user(game));
        start_a_game(run, '1');
        quit_the_game(run);
        run.read_output(300);  // in the wait, which lasts five seconds
        const auto sent = std::chrono::steady_clock::now();
        if (signal_number == 0) {
            run.hang_up();
        } else {
            run.send_signal(signal_number);
        }
        const Ending ending = run.wait_for_exit(WAIT_MS);
        ASSERT_TRUE(ending.finished) << signal_number;
        EXPECT_LT(seconds_since(sent), 4.0) << signal_number << ": the wait went on";
        EXPECT_EQ(run.output().find("Enter your name"), std::string::npos) << signal_number;
        if (signal_number == SIGHUP || signal_number == 0) {
            EXPECT_EQ(ending.exit_code, 1) << signal_number;
        } else {
            EXPECT_EQ(ending.signal, signal_number);
            EXPECT_TRUE(e2e::same_settings(run.settings(), run.settings_before()))
                << signal_number << ": the terminal was not put back";
        }
    }
}

// Somebody who may write the game folder plants SCORES.DAT and TANGORYL.DOC as links to a
// private file of the game's user. Neither is followed: the pager does not show the file, the
// Hall of Fame shows none of it and cannot read SCORES.DAT, and the file stays as it was.
TEST_F(FilesAmongUsers, PlantedLinksToAPrivateFileAreNotFollowed) {
    ASSERT_EQ(chmod(game.c_str(), 0777), 0);
    const fs::path private_folder = root / "private";
    fs::create_directory(private_folder);
    ASSERT_EQ(chmod(private_folder.c_str(), 0700), 0);
    give_to(private_folder, GAME_USER);
    std::string secret = table_of_minus_ones();
    for (int i = 0; i < 10; ++i) {
        secret.replace(static_cast<std::size_t>(i) * e2e::SCORES_RECORD, 7,
                       "Secret" + std::to_string(i));
    }
    const fs::path secret_file = private_folder / "SECRET";
    make_file(secret_file, secret, 0600, GAME_USER);
    const pid_t planter = fork();
    ASSERT_GE(planter, 0);
    if (planter == 0) {
        const bool planted = setgroups(0, nullptr) == 0 && setgid(OTHER_USER) == 0 &&
                             setuid(OTHER_USER) == 0 &&
                             symlink(secret_file.c_str(), (game / "SCORES.DAT").c_str()) == 0 &&
                             symlink(secret_file.c_str(), (game / "TANGORYL.DOC").c_str()) == 0;
        _exit(planted ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(planter, &status, 0), planter);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    {
        PtyRun run(as_game_user(game));
        ASSERT_TRUE(run.wait_for_text("to begin.", WAIT_MS)) << why(run);
        run.type(" ");
        ASSERT_TRUE(run.wait_for_text("Do you need instructions?", WAIT_MS)) << why(run);
        run.type("y");
        ASSERT_TRUE(run.wait_for_text("Instructions Menu", WAIT_MS)) << why(run);
        run.type("1");
        ASSERT_TRUE(run.wait_for_text(PROMPT, WAIT_MS)) << why(run);
        run.read_output(200);
        EXPECT_EQ(run.output().find("Secret"), std::string::npos) << why(run);
        run.send_signal(SIGTERM);
        EXPECT_TRUE(run.wait_for_exit(WAIT_MS).finished);
    }
    {
        // The table stays at its default places, which a total of 0 does not beat.
        PtyRun run(as_game_user(game));
        start_a_game(run, '1');
        quit_the_game(run);
        ASSERT_TRUE(run.wait_for_text(PROMPT, WAIT_MS)) << why(run);
        run.read_output(100);
        EXPECT_EQ(run.screen().text(11, 23, 60),
                  "Cannot read SCORES.DAT: a link of another user's in the path")
            << why(run);
        run.type(" ");
        ASSERT_TRUE(e2e::wait_until(
            run, [&] { return run.screen().text(26, 9, 11) == "───────────"; }, WAIT_MS))
            << why(run);
        const Ending ending = leave_through_the_exit_screen(run);
        ASSERT_TRUE(ending.finished) << why(run);
        EXPECT_EQ(ending.exit_code, 0);
        EXPECT_EQ(run.output().find("Secret"), std::string::npos) << why(run);
    }
    EXPECT_EQ(file_content(secret_file), secret);
    EXPECT_EQ(entries(private_folder), std::set<std::string>{"SECRET"});
    EXPECT_TRUE(fs::is_symlink(game / "SCORES.DAT"));
    EXPECT_TRUE(fs::is_symlink(game / "TANGORYL.DOC"));
    EXPECT_EQ(entries(game), (std::set<std::string>{"SCORES.DAT", "TANGORYL.DOC"}));
}

// In a sticky folder that every user may write, another user has left SCORES.DAT.tmp behind,
// which nobody but them may remove: run after run saves its entry all the same.
TEST_F(FilesAmongUsers, TemporaryFileOfAnotherUserBlocksNoSave) {
    const fs::path sticky = root / "sticky";
    fs::create_directory(sticky);
    ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
    make_file(sticky / "SCORES.DAT", table_of_minus_ones(), 0644, GAME_USER);
    make_file(sticky / "SCORES.DAT.tmp", "another user's", 0600, OTHER_USER);
    enter_a_name(as_game_user(sticky), "Ann", 9);
    enter_a_name(as_game_user(sticky), "Bob", 11);
    const std::string table = file_content(sticky / "SCORES.DAT");
    EXPECT_EQ(name_at(table, 1), "Ann");
    EXPECT_EQ(name_at(table, 2), "Bob");
    EXPECT_EQ(file_content(sticky / "SCORES.DAT.tmp"), "another user's");
    EXPECT_EQ(entries(sticky),
              (std::set<std::string>{"SCORES.DAT", "SCORES.DAT.lock", "SCORES.DAT.tmp"}));
}

}  // namespace

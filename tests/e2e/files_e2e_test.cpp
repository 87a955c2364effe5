// Whole runs of the real program on a pseudo-terminal, with SCORES.DAT and the documents as
// operators keep them: one Hall of Fame shared by two nodes through links, a FIFO in place of
// a file, and runs ended by a signal while their entry is being saved.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"
#include "pty_runner.h"

namespace {

namespace fs = std::filesystem;
using e2e::Ending;
using e2e::file_content;
using e2e::PtyRun;
using e2e::RunOptions;
using e2e::why;

using e2e::WAIT_MS;
constexpr const char* PROMPT = "Press any key to continue";
constexpr std::size_t RECORD = 28;

// A table of ten places whose every score is -1: a run that quits with a total of 0 beats the
// tenth place and is asked for its name. No byte of it is a line feed.
std::string table_of_minus_ones() {
    std::string table;
    for (int i = 0; i < 10; ++i) {
        std::string record(RECORD, '\0');
        record.replace(0, 4, "Old" + std::to_string(i));
        record[12] = '\xFF';
        record[13] = '\xFF';
        record[24] = 1;
        table += record;
    }
    return table;
}

std::string name_at(const std::string& table, int place) {
    const std::string field = table.substr(static_cast<std::size_t>(place - 1) * RECORD, 12);
    return field.substr(0, field.find('\0'));
}

std::set<std::string> entries(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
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

// From the Hall of Fame's prompt on: a key for it, a key for the exit screen, and the run's end.
Ending leave_through_the_exit_screen(PtyRun& run) {
    run.type(" ");
    if (!run.wait_for_text("Thank you for playing Tangoryl!", WAIT_MS)) {
        return Ending{};
    }
    run.type(" ");
    return run.wait_for_exit(WAIT_MS);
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
    ASSERT_EQ(table.size(), 10 * RECORD);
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
    EXPECT_EQ(run.screen().text(22, 9, 2), " 1") << why(run);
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

}  // namespace

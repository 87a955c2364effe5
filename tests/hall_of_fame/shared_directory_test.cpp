// SCORES.DAT on the real file layer: several processes ending their runs in one directory at
// once, a save cut short by the system, and a file that cannot be read.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "fakes.h"
#include "hall_of_fame/score_file.h"
#include "hall_of_fame/stored_form.h"
#include "hof_support.h"
#include "platform/linux_files.h"

namespace {

namespace fs = std::filesystem;
using hall_of_fame::HOF_PLACES;
using hall_of_fame::SCORES_FILE;
using testing_support::contender;
using testing_support::record;
using testing_support::Rig;
using testing_support::scores_file;

struct SharedDirectory : ::testing::Test {
    fs::path directory;

    void SetUp() override {
        char pattern[] = "/tmp/tangoryl-hof-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
    }
    void TearDown() override { fs::remove_all(directory); }

    fs::path scores_path() const { return directory / SCORES_FILE; }
    std::string read_scores() const {
        std::ifstream in(scores_path(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void write_scores(const std::string& bytes) const {
        std::ofstream(scores_path(), std::ios::binary) << bytes;
    }
    // Names in the directory other than SCORES.DAT and its lock file: temporary files left
    // behind.
    std::vector<std::string> other_files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(directory)) {
            const fs::path name = entry.path().filename();
            if (name != SCORES_FILE && name != std::string(SCORES_FILE) + ".lock") {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    }
    // Ends a run in a child process. Its exit code is the place (1-10) it was given, 0 for no
    // entry, 255 with the line gone.
    [[noreturn]] void end_run_in_child(int total, const std::string& name) const {
        Rig rig;
        rig.console.type(" ");  // for a notice that the entry is not kept
        platform::LinuxFiles files(directory.string());
        hall_of_fame::Table table;
        const terminal::Waited<hall_of_fame::Place> place =
            hall_of_fame::update_scores(rig.term, files, table, contender(total, 1, name)).place;
        _exit(!place ? 255 : *place ? **place + 1 : 0);
    }
};

int wait_for(pid_t child) {
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

TEST_F(SharedDirectory, RunsEndingTogetherKeepEveryEntry) {
    constexpr int RUNS = 8;
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    std::vector<pid_t> children;
    for (int k = 0; k < RUNS; ++k) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(start[1]);
            char go = 0;
            // All children wait here until the parent closes the pipe, then go at once.
            while (read(start[0], &go, 1) > 0) {
            }
            end_run_in_child(10 * (k + 1), "Run" + std::to_string(k));
        }
        children.push_back(child);
    }
    close(start[0]);
    close(start[1]);
    for (const pid_t child : children) {
        const int code = wait_for(child);
        EXPECT_GT(code, 0) << "every run made its entry";
        EXPECT_LE(code, RUNS);
    }

    const std::string stored = read_scores();
    const hall_of_fame::Table table = hall_of_fame::decode_scores(stored);
    for (int k = 0; k < RUNS; ++k) {
        // Totals 80, 70, ... 10 from place 1 down.
        const int i = RUNS - 1 - k;
        EXPECT_EQ(table.hof_name[i].text(), "Run" + std::to_string(k));
        EXPECT_EQ(table.hof_score[i], 10 * (k + 1));
    }
    EXPECT_EQ(other_files(), std::vector<std::string>{});
}

TEST_F(SharedDirectory, SaveCutShortBySizeLimitLeavesTheOldFileWhole) {
    std::vector<std::string> records;
    records.reserve(HOF_PLACES);
    for (int i = 0; i < HOF_PLACES; ++i) {
        records.push_back(record("Old" + std::to_string(i), 100 - i, 1));
    }
    const std::string old = scores_file(records);
    write_scores(old);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Files may grow to 100 bytes: the write of the new content fails part-way.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        end_run_in_child(500, "New");
    }
    EXPECT_EQ(wait_for(child), 1) << "the entry was placed at place 1 in memory";
    EXPECT_EQ(read_scores(), old);
    EXPECT_EQ(other_files(), std::vector<std::string>{}) << "the half-written copy is gone";
}

TEST_F(SharedDirectory, FileThatCannotBeReadIsLeftAlone) {
    // A directory in its place can be opened but not read, whoever runs the test.
    fs::create_directory(scores_path());
    fs::path inside = scores_path() / "keep";
    std::ofstream(inside) << "x";

    Rig rig;
    rig.console.type(" ");  // for the notice that the entry is not kept
    platform::LinuxFiles files(directory.string());
    hall_of_fame::Table table;
    EXPECT_EQ(
        testing_support::outcome(
            hall_of_fame::update_scores(rig.term, files, table, contender(50, 2, "Ann")).place),
        "place 1");
    EXPECT_TRUE(fs::is_directory(scores_path()));
    EXPECT_TRUE(fs::exists(inside));
    EXPECT_EQ(other_files(), std::vector<std::string>{});
    EXPECT_NE(rig.written().find("Cannot read SCORES.DAT"), std::string::npos);
    EXPECT_TRUE(rig.console.empty()) << "the notice waited for its key";
}

}  // namespace

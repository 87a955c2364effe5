// The real folders in temporary folders: whole files under temporary names, kept or replaced,
// the folder's group and its write for what is made, listing and moving, and the lock shared
// between processes with its deadline. Cases about a shared group run as two users other than
// root.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/linux_folders.h"

namespace {

namespace fs = std::filesystem;
using platform::LinuxFolders;
using platform::LockStatus;
using platform::PathStatus;

// Ids are passed as bare numbers to chown, setgid and setuid, so no account or group with these
// numbers has to exist on the machine.
constexpr uid_t GAME_USER = 40011;
constexpr uid_t OTHER_USER = 40012;
constexpr gid_t SHARED_GROUP = 40013;

bool running_as_root() {
    return geteuid() == 0;
}

// Runs `check` in a child process, as `user` with the groups given when the tests run as root,
// and returns its verdict through the exit status.
bool in_child_as(uid_t user, const std::vector<gid_t>& groups, const std::function<bool()>& check) {
    // The child gets a copy of the memory, so a check can use the fixture's paths by reference,
    // while a umask or variable it changes stays in the child.
    const pid_t child = fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        // SIGALRM ends a child that hangs, so WIFEXITED is false below and the parent gets a
        // failed check instead of waiting forever.
        alarm(30);
        // The uid goes last, because setgroups and setgid need the root rights that setuid gives
        // up. Without root the switch is skipped and the check runs as the current user.
        if (running_as_root() && (setgroups(groups.size(), groups.data()) != 0 ||
                                  setgid(user) != 0 || setuid(user) != 0)) {
            _exit(2);
        }
        // _exit keeps the child from returning into the test runner, where it would go on with the
        // parent's tests and remove the shared directory in TearDown.
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Folders : ::testing::Test {
    std::string directory;

    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/tangoryl-folders-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
    }
    void TearDown() override { fs::remove_all(directory); }

    std::string path(const std::string& name) const { return directory + "/" + name; }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(directory)) {
            names.push_back(entry.path().filename().string());
        }
        // directory_iterator gives no fixed order, so sorting makes the list comparable.
        std::sort(names.begin(), names.end());
        return names;
    }
    static mode_t mode_of(const std::string& at) {
        struct stat st {};
        // The mask drops the file type but keeps setuid, setgid and sticky, so a stray special bit
        // fails a comparison too. A path that can't be read gives 0.
        return stat(at.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
};

TEST_F(Folders, AWholeFileIsWrittenWithItsModeAndNothingBeside) {
    LinuxFolders folders;
    // This mask would cut a plain create with 0644 down to 0600, so the 0644 expected below shows
    // that the mode is set apart from the umask.
    const mode_t old_mask = umask(077);
    ASSERT_TRUE(folders.write(path("board.pub"), "key\n", 0644, false));
    ASSERT_TRUE(folders.write(path("board.key"), "secret\n", 0600, false));
    umask(old_mask);
    EXPECT_EQ(mode_of(path("board.pub")), 0644u) << "past the umask";
    EXPECT_EQ(mode_of(path("board.key")), 0600u);
    EXPECT_FALSE(folders.write(path("board.key"), "another\n", 0600, false)) << "kept";
    std::string bytes;
    ASSERT_EQ(folders.read(path("board.key"), bytes, 100), PathStatus::ok);
    EXPECT_EQ(bytes, "secret\n");
    EXPECT_TRUE(folders.write(path("board.key"), "new\n", 0600, true));
    ASSERT_EQ(folders.read(path("board.key"), bytes, 100), PathStatus::ok);
    EXPECT_EQ(bytes, "new\n");
    // The exact list also proves that neither the refused write nor the replacing one left a
    // temporary name behind.
    EXPECT_EQ(entries(), (std::vector<std::string>{"board.key", "board.pub"}));
    // Replacing is allowed here, so the failure comes from the missing parent folder, which write
    // must not create.
    EXPECT_FALSE(folders.write(path("missing/file"), "x", 0644, true));
    EXPECT_FALSE(folders.last_problem().empty());
}

TEST_F(Folders, ListsRegularFilesInOrderAndMovesWithoutReplacing) {
    LinuxFolders folders;
    ASSERT_TRUE(folders.make_folder(path("inbound")));
    EXPECT_TRUE(folders.make_folder(path("inbound"))) << "one there already";
    ASSERT_TRUE(folders.make_folder(path("refused")));
    EXPECT_TRUE(folders.is_folder(path("inbound")));
    EXPECT_FALSE(folders.is_folder(path("nothing")));
    // Written as b, a, c so that the sorted result can't come from the order of creation.
    for (const char* name : {"b.tlp", "a.tlp", "c.tlp"}) {
        ASSERT_TRUE(folders.write(path("inbound/") + name, name, 0640, false));
    }
    ASSERT_TRUE(folders.make_folder(path("inbound/sub")));
    EXPECT_EQ(folders.names(path("inbound")),
              (std::vector<std::string>{"a.tlp", "b.tlp", "c.tlp"}));
    EXPECT_TRUE(folders.move(path("inbound/a.tlp"), path("refused/a.tlp")));
    // The same name on both sides makes the move fail. The later listing of inbound shows that its
    // b.tlp stayed where it was.
    ASSERT_TRUE(folders.write(path("refused/b.tlp"), "older", 0640, false));
    EXPECT_FALSE(folders.move(path("inbound/b.tlp"), path("refused/b.tlp")));
    EXPECT_EQ(folders.names(path("refused")), (std::vector<std::string>{"a.tlp", "b.tlp"}));
    EXPECT_TRUE(folders.remove(path("inbound/c.tlp")));
    EXPECT_EQ(folders.names(path("inbound")), (std::vector<std::string>{"b.tlp"}));
    EXPECT_TRUE(folders.names(path("nothing")).empty());
}

TEST_F(Folders, TheLockIsSharedBetweenProcessesAndWaitsToItsDeadline) {
    LinuxFolders folders;
    ASSERT_EQ(folders.lock(path("lock"), 100), LockStatus::held);
    EXPECT_EQ(mode_of(path("lock")), 0200u) << "no mere reader can hold it";
    // The parent holds the lock while it waits for this child, which uses its own LinuxFolders, so
    // the lock has to work across processes.
    EXPECT_TRUE(in_child_as(getuid(), {}, [&] {
        LinuxFolders other;
        const auto start = std::chrono::steady_clock::now();
        const bool timed_out = other.lock(path("lock"), 200) == LockStatus::timed_out;
        // The elapsed time tells a real wait of 200 ms from a lock that gives up at once.
        return timed_out &&
               std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(200);
    }));
    folders.unlock();
    EXPECT_TRUE(in_child_as(getuid(), {}, [&] {
        LinuxFolders other;
        return other.lock(path("lock"), 5000) == LockStatus::held;
    }));
}

// A league folder shared by the group of the game's users: what one makes, the other can
// replace, lock and move; and nobody outside the group gets write.
TEST_F(Folders, WhatIsMadeInAGroupsFolderTakesTheGroupAndItsWrite) {
    if (!running_as_root()) {
        GTEST_SKIP() << "needs two users and a group";
    }
    ASSERT_EQ(chown(directory.c_str(), 0, SHARED_GROUP), 0);
    // The setgid bit hands SHARED_GROUP to new entries, and 0770 leaves others no way in.
    ASSERT_EQ(chmod(directory.c_str(), 02770), 0);
    ASSERT_TRUE(in_child_as(GAME_USER, {SHARED_GROUP}, [&] {
        // The mask strips the group's bits from plain creates, so group write found afterwards was
        // granted explicitly.
        umask(077);
        LinuxFolders folders;
        return folders.make_folder(path("records")) &&
               folders.write(path("records/one.tlr"), "one", 0640, false) &&
               folders.write(path("board.key"), "secret", 0600, false) &&
               folders.write(path("state"), "state", 0640, true) &&
               folders.lock(path("lock"), 1000) == LockStatus::held;
    }));
    // Asked for as 0600, the key ends as 0660 because the folder is the group's.
    EXPECT_EQ(mode_of(path("board.key")), 0660u) << "the group's, and nobody else's";
    // The mask leaves out a setgid bit the new folder may carry.
    EXPECT_EQ(mode_of(path("records")) & 0777, 0770u);
    for (const char* name : {"records", "records/one.tlr", "board.key", "state", "lock"}) {
        struct stat st {};
        ASSERT_EQ(stat(path(name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_uid, GAME_USER) << name;
        EXPECT_EQ(st.st_gid, SHARED_GROUP) << name;
        EXPECT_NE(st.st_mode & S_IWGRP, 0u) << name;
        EXPECT_EQ(st.st_mode & S_IWOTH, 0u) << name;
    }
    // This user owns none of the files and reaches them through the supplementary group alone. The
    // first child ended without unlocking, so getting the lock also shows that it doesn't outlive
    // its holder.
    EXPECT_TRUE(in_child_as(OTHER_USER, {SHARED_GROUP}, [&] {
        LinuxFolders folders;
        std::string bytes;
        return folders.read(path("board.key"), bytes, 10) == PathStatus::ok &&
               folders.write(path("state"), "state 2", 0640, true) &&
               folders.lock(path("lock"), 1000) == LockStatus::held &&
               folders.move(path("records/one.tlr"), path("records/two.tlr")) &&
               folders.read(path("records/two.tlr"), bytes, 10) == PathStatus::ok;
    }));
    // With no shared group the folder itself is closed to this user, so the lock reports
    // unavailable, not timed_out.
    EXPECT_TRUE(in_child_as(OTHER_USER, {}, [&] {
        LinuxFolders folders;
        return !folders.write(path("state"), "stranger", 0640, true) &&
               folders.lock(path("lock"), 100) == LockStatus::unavailable;
    }));
}

}  // namespace

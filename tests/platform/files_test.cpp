#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/linux_files.h"

namespace {

using platform::LinuxFiles;
using platform::ReadStatus;

class FilesInDirectory : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/tangoryl-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
    }
    void TearDown() override {
        chmod(directory.c_str(), 0700);
        const std::string command = "rm -rf '" + directory + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    std::string path(const std::string& name) const { return directory + "/" + name; }
    void make_file(const std::string& name, const std::string& content, mode_t mode = 0644) {
        std::ofstream(path(name), std::ios::binary) << content;
        chmod(path(name).c_str(), mode);
    }
    std::string content_of(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        std::stringstream buffer;
        buffer << in.rdbuf();
        return buffer.str();
    }
    std::set<std::string> entries() const {
        std::set<std::string> names;
        DIR* dir = opendir(directory.c_str());
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.insert(name);
            }
        }
        closedir(dir);
        return names;
    }
    std::string temporary_name(const std::string& name) const {
        return name + ".tmp." + std::to_string(getpid());
    }

    std::string directory;
};

TEST_F(FilesInDirectory, ReadsWholeFileWithEveryByte) {
    std::string content(10000, 'x');
    content[0] = '\0';
    content[5000] = '\x1a';
    content[9999] = '\xff';
    make_file("SCORES.DAT", content);
    LinuxFiles files(directory);
    std::string bytes = "old";
    EXPECT_EQ(files.read("SCORES.DAT", bytes), ReadStatus::ok);
    EXPECT_EQ(bytes, content);
}

TEST_F(FilesInDirectory, MissingFileIsMissingAndNotCreated) {
    LinuxFiles files(directory);
    std::string bytes = "kept";
    EXPECT_EQ(files.read("SCORES.DAT", bytes), ReadStatus::missing);
    EXPECT_EQ(bytes, "kept");
    EXPECT_TRUE(entries().empty());
}

TEST_F(FilesInDirectory, FileThatCannotBeReadIsUnreadable) {
    // These fail for root as well as for everybody else.
    ASSERT_EQ(mkdir(path("FOLDER.DAT").c_str(), 0755), 0);
    ASSERT_EQ(symlink("LOOP.DAT", path("LOOP.DAT").c_str()), 0);
    LinuxFiles files(directory);
    std::string bytes;
    EXPECT_EQ(files.read("FOLDER.DAT", bytes), ReadStatus::unreadable);
    EXPECT_EQ(files.read("LOOP.DAT", bytes), ReadStatus::unreadable);
}

TEST_F(FilesInDirectory, FileWithoutReadPermissionIsUnreadable) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root reads files whatever their permissions";
    }
    make_file("SCORES.DAT", "secret", 0000);
    LinuxFiles files(directory);
    std::string bytes;
    EXPECT_EQ(files.read("SCORES.DAT", bytes), ReadStatus::unreadable);
}

TEST_F(FilesInDirectory, ReplaceCreatesAndOverwrites) {
    LinuxFiles files(directory);
    EXPECT_TRUE(files.replace("SCORES.DAT", std::string("one\r\n\0two", 9)));
    EXPECT_EQ(content_of("SCORES.DAT"), std::string("one\r\n\0two", 9));
    EXPECT_TRUE(files.replace("SCORES.DAT", "2"));
    EXPECT_EQ(content_of("SCORES.DAT"), "2");
    EXPECT_EQ(entries(), std::set<std::string>{"SCORES.DAT"}) << "no temporary file is left";
}

TEST_F(FilesInDirectory, ReplaceKeepsPermissionBits) {
    make_file("SCORES.DAT", "old", 0640);
    LinuxFiles files(directory);
    ASSERT_TRUE(files.replace("SCORES.DAT", "new"));
    struct stat st {};
    ASSERT_EQ(stat(path("SCORES.DAT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(FilesInDirectory, ReplaceOverStaleTemporaryFileOfTheSameProcessId) {
    make_file(temporary_name("SCORES.DAT"), "left over by a crashed run");
    LinuxFiles files(directory);
    EXPECT_TRUE(files.replace("SCORES.DAT", "new"));
    EXPECT_EQ(content_of("SCORES.DAT"), "new");
    EXPECT_EQ(entries(), std::set<std::string>{"SCORES.DAT"});
}

TEST_F(FilesInDirectory, ReplaceInMissingDirectoryFails) {
    LinuxFiles files(path("gone"));
    EXPECT_FALSE(files.replace("SCORES.DAT", "new"));
    EXPECT_TRUE(entries().empty());
}

TEST_F(FilesInDirectory, FailedReplaceLeavesOldFileWhole) {
    make_file("SCORES.DAT", "old content");
    // The temporary file's name is taken by something that is not a file.
    ASSERT_EQ(mkdir(path(temporary_name("SCORES.DAT")).c_str(), 0755), 0);
    LinuxFiles files(directory);
    EXPECT_FALSE(files.replace("SCORES.DAT", "new content"));
    EXPECT_EQ(content_of("SCORES.DAT"), "old content");
}

TEST_F(FilesInDirectory, ReplaceInReadOnlyDirectoryLeavesOldFileWhole) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root writes into read-only directories";
    }
    make_file("SCORES.DAT", "old content");
    ASSERT_EQ(chmod(directory.c_str(), 0500), 0);
    LinuxFiles files(directory);
    EXPECT_FALSE(files.replace("SCORES.DAT", "new content"));
    EXPECT_EQ(content_of("SCORES.DAT"), "old content");
}

TEST_F(FilesInDirectory, SaveThatFailsPartWayLeavesOldFileWholeAndNoTemporaryFile) {
    make_file("SCORES.DAT", "old content");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The disk fills up after 100 bytes: the write fails half-way through.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        LinuxFiles files(directory);
        _exit(files.replace("SCORES.DAT", std::string(1000, 'n')) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed save reported success";
    EXPECT_EQ(content_of("SCORES.DAT"), "old content");
    EXPECT_EQ(entries(), std::set<std::string>{"SCORES.DAT"});
}

TEST_F(FilesInDirectory, LockExcludesAnotherProcessUntilUnlocked) {
    LinuxFiles files(directory);
    ASSERT_TRUE(files.lock());
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(report[0]);
        LinuxFiles other(directory);
        const char result = other.lock() ? 'L' : 'F';
        (void)!write(report[1], &result, 1);
        _exit(0);
    }
    close(report[1]);
    pollfd p{report[0], POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 200), 0) << "the other process got the lock while it was held";
    files.unlock();
    ASSERT_EQ(poll(&p, 1, 10000), 1) << "the other process never got the lock";
    char result = 0;
    ASSERT_EQ(read(report[0], &result, 1), 1);
    EXPECT_EQ(result, 'L');
    close(report[0]);
    int status = 0;
    waitpid(child, &status, 0);
}

TEST_F(FilesInDirectory, LockIsOnTheDirectoryItself) {
    LinuxFiles files(directory);
    ASSERT_TRUE(files.lock());
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY);
    EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0);
    files.unlock();
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    close(fd);
}

TEST_F(FilesInDirectory, LockFailsWithoutDirectory) {
    LinuxFiles files(path("gone"));
    EXPECT_FALSE(files.lock());
    files.unlock();  // harmless
}

}  // namespace

// The real file layer in temporary folders: reading with a cap, documents from a list of
// folders, saves through links and under the file's own permissions, special files, the lock
// shared between processes and its deadline, links of other users, temporary files removed when
// a signal ends a save, and files at the operator's paths. Cases about another local user run
// as two users other than root.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lock_holder.h"
#include "platform/linux_files.h"
#include "platform/linux_session.h"

namespace {

using platform::LinuxFiles;
using platform::LockStatus;
using platform::PathStatus;
using platform::ReadStatus;

// The user that permission cases run as when the tests run as root, who ignores permissions.
constexpr uid_t UNPRIVILEGED_ID = 65534;
// For the cases about other local users: the game's user, somebody else, and a group that both
// may be members of. They need no entry in the user database.
constexpr uid_t GAME_USER = 40001;
constexpr uid_t OTHER_USER = 40002;
constexpr gid_t SHARED_GROUP = 40003;
constexpr std::size_t NO_LIMIT = 1 << 30;

bool running_as_root() {
    return geteuid() == 0;
}

// Takes on a user for good, with the group of the same number and the groups given; as
// somebody other than root only the own user can be had.
bool become(uid_t user, const std::vector<gid_t>& groups = {}) {
    if (!running_as_root()) {
        return true;
    }
    return setgroups(groups.size(), groups.data()) == 0 && setgid(user) == 0 && setuid(user) == 0;
}

// Runs `check` in a child process as `user` when the tests run as root, and returns its
// verdict. The child gives no test output: it reports through its exit status. A watchdog ends
// a child that blocks, so that a hang fails the case instead of the run.
bool in_child_as(uid_t user, const std::function<bool()>& check,
                 const std::vector<gid_t>& groups = {}) {
    const pid_t child = fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        alarm(30);
        if (!become(user, groups)) {
            _exit(2);
        }
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) {
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool in_child_as_runner(const std::function<bool()>& check) {
    return in_child_as(UNPRIVILEGED_ID, check);
}

using testing_support::LockHolder;

long long milliseconds_since(const std::chrono::steady_clock::time_point& start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

// Gives a path to the user that in_child_as_runner() runs as.
void give_to(uid_t user, const std::string& path) {
    if (running_as_root()) {
        ASSERT_EQ(lchown(path.c_str(), user, user), 0) << path;
    }
}

void give_to_runner(const std::string& path) {
    give_to(UNPRIVILEGED_ID, path);
}

std::string content_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

struct stat stat_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

int wait_status(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

class FilesInDirectory : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/tangoryl-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
        // Reachable for the unprivileged runner of the permission cases.
        ASSERT_EQ(chmod(directory.c_str(), 0755), 0);
    }
    void TearDown() override {
        const std::string command =
            "chmod -R u+rwx '" + directory + "'; rm -rf '" + directory + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    std::string path(const std::string& name) const { return directory + "/" + name; }
    void make_file(const std::string& name, const std::string& content, mode_t mode = 0644) {
        std::ofstream(path(name), std::ios::binary) << content;
        ASSERT_EQ(chmod(path(name).c_str(), mode), 0);
    }
    std::string content_of(const std::string& name) const { return ::content_of(path(name)); }
    void make_folder(const std::string& name) { ASSERT_EQ(mkdir(path(name).c_str(), 0755), 0); }
    std::set<std::string> entries(const std::string& folder = "") const {
        std::set<std::string> names;
        DIR* dir = opendir(folder.empty() ? directory.c_str() : path(folder).c_str());
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.insert(name);
            }
        }
        closedir(dir);
        return names;
    }

    std::string directory;
};

// --- Reading ---

TEST_F(FilesInDirectory, ReadsASmallFileWholeWithEveryByte) {
    std::string content(10000, 'x');
    content[0] = '\0';
    content[5000] = '\x1a';
    content[9999] = '\xff';
    make_file("SCORES.DAT", content);
    LinuxFiles files(directory);
    std::string bytes = "old";
    EXPECT_EQ(files.read("SCORES.DAT", bytes, NO_LIMIT), ReadStatus::ok);
    EXPECT_EQ(bytes, content);
}

TEST_F(FilesInDirectory, ReadTakesNoMoreThanItsLimit) {
    std::string content;
    for (int k = 0; content.size() < 3'000'000; ++k) {
        content += std::to_string(k) + ",";
    }
    make_file("SCORES.DAT", content);
    LinuxFiles files(directory);
    for (const std::size_t limit : {std::size_t{0}, std::size_t{1}, std::size_t{560},
                                    std::size_t{4096}, std::size_t{4097}, content.size()}) {
        std::string bytes;
        EXPECT_EQ(files.read("SCORES.DAT", bytes, limit), ReadStatus::ok);
        EXPECT_EQ(bytes, content.substr(0, limit)) << "limit " << limit;
    }
}

TEST_F(FilesInDirectory, MissingFileIsMissingAndNotCreated) {
    LinuxFiles files(directory);
    std::string bytes = "kept";
    EXPECT_EQ(files.read("SCORES.DAT", bytes, NO_LIMIT), ReadStatus::missing);
    EXPECT_EQ(bytes, "kept");
    EXPECT_EQ(files.open_text("TANGORYL.DOC"), nullptr);
    EXPECT_TRUE(entries().empty());
}

TEST_F(FilesInDirectory, FileWithoutReadPermissionIsUnreadable) {
    make_file("SCORES.DAT", "secret", 0000);
    make_file("TANGORYL.DOC", "secret", 0000);
    EXPECT_TRUE(in_child_as_runner([&] {
        LinuxFiles files(directory);
        std::string bytes;
        return files.read("SCORES.DAT", bytes, NO_LIMIT) == ReadStatus::unreadable &&
               files.open_text("TANGORYL.DOC") == nullptr;
    }));
}

// A FIFO, a folder, a device or a loop of links under a file's name: every operation gives up
// at once, nothing of it is replaced, and nothing is made beside it.
TEST_F(FilesInDirectory, SpecialFilesAreNeverWaitedOnOrReplaced) {
    ASSERT_EQ(chmod(directory.c_str(), 0777), 0);  // the runner could replace them if it tried
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        mode_t kind;
    };
    std::vector<Case> cases = {
        {"FIFO.DAT", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0666), 0); }, S_IFIFO},
        {"FOLDER.DAT", [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0777), 0); }, S_IFDIR},
        {"NULL.DAT", [](const std::string& p) { ASSERT_EQ(symlink("/dev/null", p.c_str()), 0); },
         S_IFLNK},
        {"LOOP.DAT", [](const std::string& p) { ASSERT_EQ(symlink("LOOP.DAT", p.c_str()), 0); },
         S_IFLNK},
    };
    if (running_as_root()) {
        cases.push_back({"DEVICE.DAT",
                         [](const std::string& p) {
                             ASSERT_EQ(mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
                         },
                         S_IFCHR});
    }
    for (const Case& c : cases) {
        c.make(path(c.name));
        if (c.kind != S_IFLNK) {
            ASSERT_EQ(chmod(path(c.name).c_str(), 0777), 0);  // past the umask
        }
    }
    // Somebody reads the FIFO, so that opening it for writing would not fail by itself.
    const int fifo_reader = open(path("FIFO.DAT").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fifo_reader, 0);
    const std::set<std::string> before = entries();
    for (const Case& c : cases) {
        const std::string name = c.name;
        EXPECT_TRUE(in_child_as_runner([&] {
            LinuxFiles files(directory);
            std::string bytes;
            const bool read_refused = files.read(name, bytes, NO_LIMIT) == ReadStatus::unreadable;
            const bool open_refused = files.open_text(name) == nullptr;
            files.lock(name);  // may be had or not, but is never waited for
            const bool replace_refused = !files.replace(name, "new");
            files.unlock();
            return read_refused && open_refused && replace_refused;
        })) << name;
        EXPECT_EQ(stat_of(path(name)).st_mode & S_IFMT, c.kind) << name;
    }
    close(fifo_reader);
    EXPECT_EQ(entries(), before) << "no lock file or temporary file beside them";
    EXPECT_TRUE(S_ISCHR(stat_of("/dev/null").st_mode));
    EXPECT_NE(access("/dev/null.lock", F_OK), 0);
}

// --- Documents ---

TEST_F(FilesInDirectory, DocumentsComeFromTheFirstFolderThatHasAReadableOne) {
    make_folder("here");
    make_folder("installed");
    make_file("installed/ONLY.DOC", "installed only");
    make_file("here/BOTH.DOC", "current copy");
    make_file("installed/BOTH.DOC", "installed copy");
    ASSERT_EQ(mkfifo(path("here/FIFO.DOC").c_str(), 0644), 0);
    make_file("installed/FIFO.DOC", "installed behind a FIFO");
    LinuxFiles files(path("here"), {path("here"), path("installed")});

    auto whole = [&](const std::string& name) -> std::string {
        std::unique_ptr<platform::FileReader> reader = files.open_text(name);
        if (reader == nullptr) {
            return "(none)";
        }
        std::string text;
        char buffer[7];
        while (const std::size_t count = reader->read(buffer, sizeof buffer)) {
            text.append(buffer, count);
        }
        return text;
    };
    EXPECT_EQ(whole("ONLY.DOC"), "installed only");
    EXPECT_EQ(whole("BOTH.DOC"), "current copy");
    EXPECT_EQ(whole("FIFO.DOC"), "installed behind a FIFO");
    EXPECT_EQ(whole("NONE.DOC"), "(none)");

    std::string bytes;
    EXPECT_EQ(files.read("ONLY.DOC", bytes, NO_LIMIT), ReadStatus::missing)
        << "other files are only the first folder's";
}

TEST_F(FilesInDirectory, DocumentIsReadInPiecesNoLargerThanAsked) {
    std::string content(1'000'000, 'a');
    for (std::size_t k = 0; k < content.size(); k += 97) {
        content[k] = static_cast<char>('0' + k % 10);
    }
    make_file("BIG.DOC", content);
    LinuxFiles files(directory);
    std::unique_ptr<platform::FileReader> reader = files.open_text("BIG.DOC");
    ASSERT_NE(reader, nullptr);
    std::string text;
    std::vector<char> buffer(4096);
    while (const std::size_t count = reader->read(buffer.data(), buffer.size())) {
        ASSERT_LE(count, buffer.size());
        text.append(buffer.data(), count);
    }
    EXPECT_EQ(text, content);
    EXPECT_EQ(reader->read(buffer.data(), buffer.size()), 0u) << "the end stays the end";
}

// --- Saving ---

// Both ways to a new copy: an unnamed file where the file system has them, a file under a random
// name of its own elsewhere.
TEST_F(FilesInDirectory, ReplaceCreatesAndOverwrites) {
    for (const bool unnamed : {true, false}) {
        LinuxFiles files(directory);
        files.set_unnamed_copies(unnamed);
        EXPECT_TRUE(files.replace("SCORES.DAT", std::string("one\r\n\0two", 9))) << unnamed;
        EXPECT_EQ(content_of("SCORES.DAT"), std::string("one\r\n\0two", 9));
        const ino_t first = stat_of(path("SCORES.DAT")).st_ino;
        EXPECT_TRUE(files.replace("SCORES.DAT", "2")) << unnamed;
        EXPECT_EQ(content_of("SCORES.DAT"), "2");
        EXPECT_NE(stat_of(path("SCORES.DAT")).st_ino, first) << "replaced as one step";
        EXPECT_EQ(entries(), std::set<std::string>{"SCORES.DAT"}) << "no temporary file is left";
        ASSERT_EQ(unlink(path("SCORES.DAT").c_str()), 0);
    }
}

TEST_F(FilesInDirectory, ReplaceKeepsModeOwnerAndGroup) {
    make_file("SCORES.DAT", "old", 0640);
    give_to_runner(path("SCORES.DAT"));
    const struct stat before = stat_of(path("SCORES.DAT"));
    LinuxFiles files(directory);
    ASSERT_TRUE(files.replace("SCORES.DAT", "new"));
    const struct stat after = stat_of(path("SCORES.DAT"));
    EXPECT_NE(after.st_ino, before.st_ino) << "a new file was renamed in";
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
}

// SCORES.DAT.tmp is the name that saves under the lock once shared: what a run killed outright
// left under it goes with the next save under the lock.
TEST_F(FilesInDirectory, SaveUnderTheLockRemovesTheOldSharedTemporaryName) {
    make_file("SCORES.DAT", "old");
    make_file("SCORES.DAT.tmp", "left over by a run killed outright");
    LinuxFiles files(directory);
    ASSERT_EQ(files.lock("SCORES.DAT"), LockStatus::held);
    EXPECT_TRUE(files.replace("SCORES.DAT", "new"));
    files.unlock();
    EXPECT_EQ(content_of("SCORES.DAT"), "new");
    EXPECT_EQ(entries(), (std::set<std::string>{"SCORES.DAT", "SCORES.DAT.lock"}));
}

// In a sticky folder another user's file under a temporary name cannot be removed; the save
// never needs that name, with the lock or without, whichever way it makes its copy.
TEST_F(FilesInDirectory, TemporaryFileOfAnotherUserBlocksNoSave) {
    if (!running_as_root()) {
        GTEST_SKIP() << "needs two users: the game's and the one who left the file";
    }
    ASSERT_EQ(chmod(directory.c_str(), 01777), 0);
    for (const bool unnamed : {true, false}) {
        for (const bool locked : {true, false}) {
            make_file("SCORES.DAT", "old", 0644);
            give_to(GAME_USER, path("SCORES.DAT"));
            const std::set<std::string> leftovers = {"SCORES.DAT.tmp", "SCORES.DAT.tmp.1234"};
            for (const std::string& name : leftovers) {
                make_file(name, "another user's", 0600);
                give_to(OTHER_USER, path(name));
            }
            const ino_t old_inode = stat_of(path("SCORES.DAT")).st_ino;
            EXPECT_TRUE(in_child_as(GAME_USER,
                                    [&] {
                                        LinuxFiles files(directory);
                                        files.set_unnamed_copies(unnamed);
                                        if (locked &&
                                            files.lock("SCORES.DAT") != LockStatus::held) {
                                            return false;
                                        }
                                        const bool saved = files.replace("SCORES.DAT", "new");
                                        files.unlock();
                                        return saved;
                                    }))
                << "unnamed " << unnamed << ", locked " << locked;
            EXPECT_EQ(content_of("SCORES.DAT"), "new");
            EXPECT_NE(stat_of(path("SCORES.DAT")).st_ino, old_inode) << "replaced, not in place";
            for (const std::string& name : leftovers) {
                EXPECT_EQ(content_of(name), "another user's") << name;
                ASSERT_EQ(unlink(path(name).c_str()), 0);
            }
            std::set<std::string> left = entries();
            left.erase("SCORES.DAT.lock");
            EXPECT_EQ(left, std::set<std::string>{"SCORES.DAT"});
            ASSERT_EQ(unlink(path("SCORES.DAT").c_str()), 0);
        }
    }
}

TEST_F(FilesInDirectory, ReplaceInMissingDirectoryFails) {
    LinuxFiles files(path("gone"));
    EXPECT_FALSE(files.replace("SCORES.DAT", "new"));
    EXPECT_EQ(files.lock("SCORES.DAT"), LockStatus::unavailable);
    files.unlock();  // harmless
    EXPECT_TRUE(entries().empty());
}

// A name so long that no temporary name beside it fits in a folder entry: the copy cannot be
// named, and the save fails with the old file whole.
TEST_F(FilesInDirectory, FailedReplaceLeavesOldFileWhole) {
    const std::string name = std::string(NAME_MAX - 10, 'S') + ".DAT";
    for (const bool unnamed : {true, false}) {
        for (const bool locked : {false, true}) {
            make_file(name, "old content");
            LinuxFiles files(directory);
            files.set_unnamed_copies(unnamed);
            if (locked) {
                ASSERT_EQ(files.lock(name), LockStatus::held);
            }
            EXPECT_FALSE(files.replace(name, "new content")) << unnamed << locked;
            EXPECT_EQ(content_of(name), "old content") << unnamed << locked;
            files.unlock();
            std::set<std::string> left = entries();
            left.erase(name + ".lock");
            EXPECT_EQ(left, std::set<std::string>{name}) << unnamed << locked;
        }
    }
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
    const int status = wait_status(child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed save reported success";
    EXPECT_EQ(content_of("SCORES.DAT"), "old content");
    EXPECT_EQ(entries(), std::set<std::string>{"SCORES.DAT"});
}

// --- The file's own permissions ---

TEST_F(FilesInDirectory, FileTheRunMayNotWriteIsNeverReplacedEvenInAWritableFolder) {
    ASSERT_EQ(chmod(directory.c_str(), 0777), 0);
    make_file("SCORES.DAT", "frozen by the operator", 0444);
    const ino_t inode = stat_of(path("SCORES.DAT")).st_ino;
    EXPECT_TRUE(in_child_as_runner([&] {
        LinuxFiles files(directory);
        const bool locked = files.lock("SCORES.DAT") == LockStatus::held;
        const bool refused = !files.replace("SCORES.DAT", "new");
        files.unlock();
        return locked && refused;
    }));
    EXPECT_EQ(content_of("SCORES.DAT"), "frozen by the operator");
    EXPECT_EQ(stat_of(path("SCORES.DAT")).st_ino, inode);
    EXPECT_EQ(entries(), (std::set<std::string>{"SCORES.DAT", "SCORES.DAT.lock"}));
}

// Where no file can be made beside it, or none renamed over it, a file the run may write is
// written in place under the lock: same file, same mode, cut to the new length. In a folder that
// the run may not write, the operator has made the lock file for it.
TEST_F(FilesInDirectory, WritableFileWhereNoNewFileCanTakeItsPlaceIsRewrittenInPlace) {
    struct Case {
        const char* what;
        mode_t folder_mode;
        bool file_is_runners;
    };
    std::vector<Case> cases = {{"read-only folder", 0555, true}};
    if (running_as_root()) {
        // A sticky folder lets the runner make files, but not rename over somebody else's.
        cases.push_back({"sticky folder, file of another user", 01777, false});
    }
    for (const Case& c : cases) {
        const std::string old = std::string(600, 'o');
        make_file("SCORES.DAT", old, 0666);
        if (c.file_is_runners) {
            give_to_runner(path("SCORES.DAT"));
            make_file("SCORES.DAT.lock", "", 0200);
            give_to_runner(path("SCORES.DAT.lock"));
        }
        ASSERT_EQ(chmod(directory.c_str(), c.folder_mode), 0);
        const struct stat before = stat_of(path("SCORES.DAT"));
        EXPECT_TRUE(in_child_as_runner([&] {
            LinuxFiles files(directory);
            const bool locked = files.lock("SCORES.DAT") == LockStatus::held;
            // Another open file description of this process cannot lock the lock file meanwhile.
            const int other = open(path("SCORES.DAT.lock").c_str(), O_WRONLY);
            struct flock request {};
            request.l_type = F_WRLCK;
            const bool excluded = fcntl(other, F_OFD_SETLK, &request) != 0;
            close(other);
            const bool saved = files.replace("SCORES.DAT", "new content");
            files.unlock();
            return locked && excluded && saved;
        })) << c.what;
        const struct stat after = stat_of(path("SCORES.DAT"));
        EXPECT_EQ(content_of("SCORES.DAT"), "new content") << c.what;
        EXPECT_EQ(after.st_ino, before.st_ino) << c.what;
        EXPECT_EQ(after.st_mode & 07777, 0666u) << c.what;
        EXPECT_EQ(after.st_uid, before.st_uid) << c.what;
        ASSERT_EQ(chmod(directory.c_str(), 0755), 0);
        const std::set<std::string> left = entries();
        EXPECT_EQ(left.count("SCORES.DAT.tmp"), 0u) << c.what;
        ASSERT_EQ(unlink(path("SCORES.DAT").c_str()), 0);
        unlink(path("SCORES.DAT.lock").c_str());
    }
}

TEST_F(FilesInDirectory, ReadOnlyFolderWithoutTheFileCannotCreateIt) {
    ASSERT_EQ(chmod(directory.c_str(), 0555), 0);
    EXPECT_TRUE(in_child_as_runner([&] {
        LinuxFiles files(directory);
        return files.lock("SCORES.DAT") != LockStatus::held && !files.replace("SCORES.DAT", "new");
    }));
    EXPECT_TRUE(entries().empty());
}

// --- Links ---

struct SharedThroughLinks : FilesInDirectory {
    void SetUp() override {
        FilesInDirectory::SetUp();
        make_folder("node1");
        make_folder("node2");
        make_folder("shared");
        ASSERT_EQ(symlink("../shared/SCORES.DAT", path("node1/SCORES.DAT").c_str()), 0);
        // The second node reaches it through a chain of two links, the last one absolute.
        ASSERT_EQ(symlink(path("shared/SCORES.DAT").c_str(), path("node2/LINK.DAT").c_str()), 0);
        ASSERT_EQ(symlink("LINK.DAT", path("node2/SCORES.DAT").c_str()), 0);
    }
    bool is_link(const std::string& name) { return S_ISLNK(stat_of(path(name)).st_mode); }
};

TEST_F(SharedThroughLinks, SavesGoToTheTargetAndTheLinksStay) {
    LinuxFiles node1(path("node1"));
    LinuxFiles node2(path("node2"));
    std::string bytes;
    EXPECT_EQ(node1.read("SCORES.DAT", bytes, NO_LIMIT), ReadStatus::missing);

    EXPECT_EQ(node1.lock("SCORES.DAT"), LockStatus::unavailable);
    EXPECT_FALSE(node1.replace("SCORES.DAT", "first")) << "nothing is made through a link";
    EXPECT_TRUE(entries("shared").empty());
    make_file("shared/SCORES.DAT", "first", 0664);  // the operator's mode, to be kept
    give_to_runner(path("shared/SCORES.DAT"));
    const struct stat shared = stat_of(path("shared/SCORES.DAT"));
    ASSERT_EQ(node2.lock("SCORES.DAT"), LockStatus::held);
    EXPECT_TRUE(node2.replace("SCORES.DAT", "second"));
    node2.unlock();
    EXPECT_TRUE(node1.replace("SCORES.DAT", "third, without the lock"));

    EXPECT_EQ(content_of("shared/SCORES.DAT"), "third, without the lock");
    EXPECT_EQ(node2.read("SCORES.DAT", bytes, NO_LIMIT), ReadStatus::ok);
    EXPECT_EQ(bytes, "third, without the lock");
    EXPECT_TRUE(is_link("node1/SCORES.DAT"));
    EXPECT_TRUE(is_link("node2/SCORES.DAT"));
    EXPECT_TRUE(is_link("node2/LINK.DAT"));
    EXPECT_EQ(entries("node1"), std::set<std::string>{"SCORES.DAT"});
    EXPECT_EQ(entries("node2"), (std::set<std::string>{"SCORES.DAT", "LINK.DAT"}));
    EXPECT_EQ(entries("shared"), (std::set<std::string>{"SCORES.DAT", "SCORES.DAT.lock"}));
    const struct stat after = stat_of(path("shared/SCORES.DAT"));
    EXPECT_EQ(after.st_mode & 07777, 0664u);
    EXPECT_EQ(after.st_uid, shared.st_uid);
    EXPECT_EQ(after.st_gid, shared.st_gid);
}

// Takes the lock of SCORES.DAT in `folder` in a child and reports on a pipe once it has it.
pid_t lock_in_child(const std::string& folder, int report) {
    const pid_t child = fork();
    if (child == 0) {
        alarm(30);
        LinuxFiles other(folder);
        other.set_lock_wait(60000);  // the watchdog ends a wait that never ends
        const char result = other.lock("SCORES.DAT") == LockStatus::held ? 'L' : 'F';
        (void)!write(report, &result, 1);
        _exit(0);
    }
    return child;
}

// Whether the child reported within the time; a report that has not come after a while is
// taken as a wait, and one expected must come within seconds.
char report_within(int report, int timeout_ms) {
    pollfd p{report, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) != 1) {
        return 0;
    }
    char result = 0;
    return read(report, &result, 1) == 1 ? result : '\0';
}

TEST_F(SharedThroughLinks, RunsReachingOneFileThroughDifferentLinksShareTheLock) {
    make_file("shared/SCORES.DAT", "table");
    LinuxFiles node1(path("node1"));
    ASSERT_EQ(node1.lock("SCORES.DAT"), LockStatus::held);
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = lock_in_child(path("node2"), report[1]);
    ASSERT_GE(child, 0);
    close(report[1]);
    EXPECT_EQ(report_within(report[0], 300), 0) << "node 2 got the lock while node 1 held it";
    node1.unlock();
    EXPECT_EQ(report_within(report[0], 10000), 'L') << "node 2 never got the lock";
    close(report[0]);
    wait_status(child);
}

// --- The lock ---

TEST_F(FilesInDirectory, LockExcludesAnotherProcessUntilUnlocked) {
    LinuxFiles files(directory);
    ASSERT_EQ(files.lock("SCORES.DAT"), LockStatus::held);
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = lock_in_child(directory, report[1]);
    ASSERT_GE(child, 0);
    close(report[1]);
    EXPECT_EQ(report_within(report[0], 300), 0) << "the other process got the lock while held";
    files.unlock();
    EXPECT_EQ(report_within(report[0], 10000), 'L') << "the other process never got the lock";
    close(report[0]);
    wait_status(child);
}

// The lock is a record lock on the lock file, which NFS carries between machines. It is not
// lost when the run opens and closes other descriptors of the same files, as it reads.
TEST_F(FilesInDirectory, LockIsARecordLockThatClosingOtherDescriptorsKeeps) {
    make_file("SCORES.DAT", "table");
    LinuxFiles files(directory);
    ASSERT_EQ(files.lock("SCORES.DAT"), LockStatus::held);
    std::string bytes;
    ASSERT_EQ(files.read("SCORES.DAT", bytes, NO_LIMIT), ReadStatus::ok);
    close(open(path("SCORES.DAT.lock").c_str(), O_RDONLY));
    close(open(path("SCORES.DAT").c_str(), O_RDONLY));

    auto locked_by_another_process = [&](const std::string& name) {
        const pid_t child = fork();
        if (child == 0) {
            const int fd = open(path(name).c_str(), O_WRONLY);
            struct flock request {};
            request.l_type = F_WRLCK;
            request.l_whence = SEEK_SET;
            _exit(fd >= 0 && fcntl(fd, F_SETLK, &request) != 0 ? 0 : 1);
        }
        const int status = wait_status(child);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    EXPECT_TRUE(locked_by_another_process("SCORES.DAT.lock"));
    EXPECT_FALSE(locked_by_another_process("SCORES.DAT")) << "the file itself stays free";
    files.unlock();
    EXPECT_FALSE(locked_by_another_process("SCORES.DAT.lock"));
    EXPECT_FALSE(locked_by_another_process("SCORES.DAT"));
}

// The lock file can be opened only for writing, by its maker and, where the folder or the file
// grants its group write, by the group; never by everybody, whatever the file's bits or the
// umask. It takes the folder's group.
TEST_F(FilesInDirectory, NewLockFileTakesTheFoldersGroupAndGroupWriteAndNoReadBits) {
    struct Case {
        mode_t folder_mode;
        mode_t file_mode;  // 0: no file yet
        mode_t umask;
        mode_t lock_mode;
    };
    const Case cases[] = {
        {0755, 0660, 077, 0220},  {0755, 0644, 022, 0200}, {0755, 0666, 077, 0220},
        {0755, 0444, 022, 0200},  {0775, 0, 002, 0220},    {0755, 0, 002, 0200},
        {02775, 0644, 077, 0220}, {0777, 0666, 0, 0220},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(chmod(directory.c_str(), c.folder_mode), 0);
        if (running_as_root()) {
            ASSERT_EQ(chown(directory.c_str(), 0, SHARED_GROUP), 0);
        }
        if (c.file_mode != 0) {
            make_file("SCORES.DAT", "table", c.file_mode);
            give_to_runner(path("SCORES.DAT"));
        }
        const mode_t old_mask = umask(c.umask);
        LinuxFiles files(directory);
        const LockStatus status = files.lock("SCORES.DAT");
        umask(old_mask);
        EXPECT_EQ(status, LockStatus::held) << std::oct << c.folder_mode << " " << c.file_mode;
        files.unlock();
        const struct stat lock_file = stat_of(path("SCORES.DAT.lock"));
        EXPECT_TRUE(S_ISREG(lock_file.st_mode));
        EXPECT_EQ(lock_file.st_mode & 07777, c.lock_mode)
            << std::oct << c.folder_mode << " " << c.file_mode;
        EXPECT_EQ(lock_file.st_gid, stat_of(directory).st_gid);
        unlink(path("SCORES.DAT").c_str());
        ASSERT_EQ(unlink(path("SCORES.DAT.lock").c_str()), 0);
    }
    ASSERT_EQ(chmod(directory.c_str(), 0755), 0);
}

// A lock file that an older version made readable: the run's own loses its read bits when it
// is used, somebody else's is left as it is.
TEST_F(FilesInDirectory, OldReadableLockFileOfTheRunsOwnLosesItsReadBits) {
    for (const bool own : {true, false}) {
        make_file("SCORES.DAT", "table", 0666);
        make_file("SCORES.DAT.lock", "", 0666);
        if (own) {
            give_to_runner(path("SCORES.DAT.lock"));
        }
        EXPECT_TRUE(in_child_as_runner([&] {
            LinuxFiles files(directory);
            return files.lock("SCORES.DAT") == LockStatus::held;
        })) << own;
        const mode_t expected = own || !running_as_root() ? 0222 : 0666;
        EXPECT_EQ(stat_of(path("SCORES.DAT.lock")).st_mode & 07777, expected) << own;
        ASSERT_EQ(unlink(path("SCORES.DAT.lock").c_str()), 0);
    }
}

bool lockable(const std::string& path);

// A run that cannot use the lock file has no lock, and says why; it never locks the file
// itself, where any reader could hold it up. Nothing it did holds anybody else up.
TEST_F(FilesInDirectory, RunThatCannotUseTheLockFileHasNoLockAndSaysWhy) {
    if (!running_as_root()) {
        GTEST_SKIP() << "needs two users: the owner of the lock file and a runner";
    }
    make_file("SCORES.DAT", "old", 0666);
    make_file("SCORES.DAT.lock", "", 0200);  // root's: the runner may not open it
    const LockHolder reader(OTHER_USER, path("SCORES.DAT"), O_RDONLY, F_RDLCK);
    ASSERT_TRUE(reader.held());
    EXPECT_TRUE(in_child_as_runner([&] {
        LinuxFiles files(directory);
        const auto start = std::chrono::steady_clock::now();
        const bool unavailable = files.lock("SCORES.DAT") == LockStatus::unavailable;
        const bool at_once = milliseconds_since(start) < LinuxFiles::LOCK_WAIT_MS / 2;
        return unavailable && at_once && files.last_problem() == "Permission denied";
    }));
    EXPECT_TRUE(lockable(path("SCORES.DAT.lock")));
    EXPECT_EQ(content_of("SCORES.DAT"), "old");
}

// --- Links of other users ---

// The whole of a document, or "(none)".
std::string whole_document(LinuxFiles& files, const std::string& name) {
    std::unique_ptr<platform::FileReader> reader = files.open_text(name);
    if (reader == nullptr) {
        return "(none)";
    }
    std::string text;
    char buffer[64];
    while (const std::size_t count = reader->read(buffer, sizeof buffer)) {
        text.append(buffer, count);
    }
    return text;
}

// Somebody who may write the game folder plants links in it to a private file of the game's
// user: as SCORES.DAT, as a document, and as the target of a link of the game's own. None of
// them is followed: the private file is not read, not replaced, gets nothing beside it, and the
// links stay as they are.
TEST_F(FilesInDirectory, LinksOfAnotherUserAreNotFollowed) {
    if (!running_as_root()) {
        GTEST_SKIP() << "needs two users: the game's and the one who plants the links";
    }
    ASSERT_EQ(chmod(directory.c_str(), 0777), 0);
    make_folder("private");
    make_folder("installed");
    make_file("private/SECRET", "the game user's own", 0600);
    give_to(GAME_USER, path("private"));
    give_to(GAME_USER, path("private/SECRET"));
    make_file("installed/TANGORYL.DOC", "installed copy");
    const std::string secret = path("private/SECRET");
    EXPECT_TRUE(in_child_as(OTHER_USER, [&] {
        return symlink(secret.c_str(), path("SCORES.DAT").c_str()) == 0 &&
               symlink(secret.c_str(), path("TANGORYL.DOC").c_str()) == 0 &&
               symlink(secret.c_str(), path("PLANTED").c_str()) == 0;
    }));
    ASSERT_EQ(symlink("PLANTED", path("OWN.DAT").c_str()), 0);
    give_to(GAME_USER, path("OWN.DAT"));

    for (const std::string name : {"SCORES.DAT", "OWN.DAT"}) {
        EXPECT_TRUE(in_child_as(GAME_USER, [&] {
            LinuxFiles files(directory);
            std::string bytes;
            return files.read(name, bytes, NO_LIMIT) == ReadStatus::unreadable &&
                   files.read_path(path(name), bytes, NO_LIMIT) == PathStatus::unreadable &&
                   files.lock(name) == LockStatus::unavailable &&
                   !files.replace(name, std::string(280, 'r')) &&
                   !files.append_line(path(name), "a line");
        })) << name;
    }
    EXPECT_TRUE(in_child_as(GAME_USER, [&] {
        LinuxFiles files(directory, {directory, path("installed")});
        return whole_document(files, "TANGORYL.DOC") == "installed copy";
    })) << "the document comes from the next folder";

    EXPECT_EQ(content_of("private/SECRET"), "the game user's own");
    EXPECT_EQ(entries("private"), std::set<std::string>{"SECRET"});
    for (const std::string name : {"SCORES.DAT", "TANGORYL.DOC", "PLANTED", "OWN.DAT"}) {
        EXPECT_TRUE(S_ISLNK(stat_of(path(name)).st_mode)) << name;
    }
    EXPECT_EQ(entries(), (std::set<std::string>{"SCORES.DAT", "TANGORYL.DOC", "PLANTED", "OWN.DAT",
                                                "private", "installed"}));
}

// A link of another user's planted as a folder of a path, anywhere in it, is not followed
// either: not to read a drop file, a document or SCORES.DAT through it, nor to append to a log
// or save through it. Links of the game's user and root's in the same place are followed.
TEST_F(FilesInDirectory, FolderLinksOfAnotherUserInAPathAreNotFollowed) {
    if (!running_as_root()) {
        GTEST_SKIP() << "needs two users: the game's and the one who plants the links";
    }
    ASSERT_EQ(chmod(directory.c_str(), 0777), 0);
    make_folder("private");
    make_folder("private/inner");
    make_file("private/inner/SECRET", "line one\nline two\n", 0600);
    make_file("private/inner/SCORES.DAT", std::string(280, 's'), 0600);
    make_file("private/inner/TANGORYL.DOC", "private notes", 0600);
    for (const char* name : {"private", "private/inner", "private/inner/SECRET",
                             "private/inner/SCORES.DAT", "private/inner/TANGORYL.DOC"}) {
        give_to(GAME_USER, path(name));
    }
    ASSERT_EQ(chmod(path("private").c_str(), 0700), 0);
    const std::string target = path("private");
    EXPECT_TRUE(in_child_as(OTHER_USER, [&] {
        return symlink(target.c_str(), path("planted").c_str()) == 0 &&
               mkdir(path("deep").c_str(), 0755) == 0 &&
               symlink("../private/inner", path("deep/in").c_str()) == 0;
    }));
    const std::vector<std::string> through = {"planted/inner", "deep/in"};
    for (const std::string& folder : through) {
        EXPECT_TRUE(in_child_as(GAME_USER, [&] {
            LinuxFiles files(path(folder), {path(folder)});
            std::string bytes;
            const bool drop_file = files.read_path(path(folder + "/SECRET"), bytes, NO_LIMIT) ==
                                       PathStatus::unreadable &&
                                   files.last_problem() == "a link of another user's in the path" &&
                                   bytes.empty();
            const bool scores =
                files.read("SCORES.DAT", bytes, NO_LIMIT) == ReadStatus::unreadable &&
                files.lock("SCORES.DAT") == LockStatus::unavailable &&
                !files.replace("SCORES.DAT", "new");
            const bool log = !files.append_line(path(folder + "/SECRET"), "a line") &&
                             !files.append_line(path(folder + "/NEW.LOG"), "a line");
            return drop_file && scores && log && files.open_text("TANGORYL.DOC") == nullptr;
        })) << folder;
    }
    EXPECT_EQ(content_of("private/inner/SECRET"), "line one\nline two\n");
    EXPECT_EQ(content_of("private/inner/SCORES.DAT"), std::string(280, 's'));
    EXPECT_EQ(entries("private/inner"),
              (std::set<std::string>{"SECRET", "SCORES.DAT", "TANGORYL.DOC"}));

    // The same folder links, made by the game's user or by root, are followed.
    for (const uid_t owner : {GAME_USER, uid_t{0}}) {
        ASSERT_EQ(symlink(target.c_str(), path("trusted").c_str()), 0);
        give_to(owner, path("trusted"));
        EXPECT_TRUE(in_child_as(GAME_USER, [&] {
            LinuxFiles files(path("trusted/inner"));
            std::string bytes;
            return files.read_path(path("trusted/inner/SECRET"), bytes, NO_LIMIT) ==
                       PathStatus::ok &&
                   bytes.starts_with("line one\nline two\n") &&
                   files.append_line(path("trusted/inner/SECRET"), "line three");
        })) << owner;
        ASSERT_EQ(unlink(path("trusted").c_str()), 0);
    }
    EXPECT_EQ(content_of("private/inner/SECRET"), "line one\nline two\nline three\nline three\n");
}

// The files the run makes take the folder's group and, where the folder grants it, the group's
// write, past any umask; nobody else ever gets write, not even in a folder that everybody may
// write. The run's user is a member of the folder's group.
TEST_F(FilesInDirectory, FilesTheRunMakesTakeTheFoldersGroupAndItsGroupWrite) {
    if (!running_as_root()) {
        GTEST_SKIP() << "needs a user and a group besides root's";
    }
    struct Case {
        mode_t folder_mode;
        mode_t scores_mode;
        mode_t log_mode;
        mode_t lock_mode;
    };
    const Case cases[] = {
        {02775, 0664, 0660, 0220},
        {0775, 0664, 0660, 0220},
        {02755, 0644, 0640, 0200},
        {01777, 0664, 0660, 0220},
    };
    for (const Case& c : cases) {
        make_folder("game");
        ASSERT_EQ(chown(path("game").c_str(), GAME_USER, SHARED_GROUP), 0);
        ASSERT_EQ(chmod(path("game").c_str(), c.folder_mode), 0);
        for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0}}) {
            EXPECT_TRUE(in_child_as(
                GAME_USER,
                [&] {
                    umask(mask);
                    LinuxFiles files(path("game"));
                    const bool locked = files.lock("SCORES.DAT") == LockStatus::held;
                    const bool saved = files.replace("SCORES.DAT", std::string(280, '\0'));
                    files.unlock();
                    return locked && saved && files.append_line(path("game/LOG"), "a line");
                },
                {SHARED_GROUP}))
                << std::oct << c.folder_mode << " " << mask;
            const std::pair<const char*, mode_t> made[] = {{"game/SCORES.DAT", c.scores_mode},
                                                           {"game/LOG", c.log_mode},
                                                           {"game/SCORES.DAT.lock", c.lock_mode}};
            for (const auto& [name, mode] : made) {
                const struct stat st = stat_of(path(name));
                EXPECT_EQ(st.st_mode & 07777, mode)
                    << name << " " << std::oct << c.folder_mode << " " << mask;
                EXPECT_EQ(st.st_gid, SHARED_GROUP) << name;
                EXPECT_EQ(st.st_uid, GAME_USER) << name;
                ASSERT_EQ(unlink(path(name).c_str()), 0);
            }
        }
        ASSERT_EQ(rmdir(path("game").c_str()), 0);
    }
}

// Links of the game's own user and of root are followed, to a file of anybody's that the game
// may write.
TEST_F(FilesInDirectory, LinksOfTheRunsUserAndOfRootAreFollowed) {
    if (!running_as_root()) {
        GTEST_SKIP() << "needs a user besides root";
    }
    // The run's user may make files in the folder the links lead to, and nobody else may: a file
    // of another user's there is no file that anybody could have made first.
    make_folder("shared");
    ASSERT_EQ(chmod(path("shared").c_str(), 0755), 0);
    give_to(GAME_USER, path("shared"));
    for (const uid_t owner : {GAME_USER, uid_t{0}}) {
        make_file("shared/SCORES.DAT", "old", 0666);
        give_to(OTHER_USER, path("shared/SCORES.DAT"));
        ASSERT_EQ(symlink("shared/SCORES.DAT", path("SCORES.DAT").c_str()), 0);
        ASSERT_EQ(symlink("shared/LOG", path("LOG").c_str()), 0);
        make_file("shared/LOG", "", 0666);
        give_to(owner, path("SCORES.DAT"));
        give_to(owner, path("LOG"));
        EXPECT_TRUE(in_child_as(
            GAME_USER,
            [&] {
                LinuxFiles files(directory);
                std::string bytes;
                std::string by_path;
                const bool read =
                    files.read("SCORES.DAT", bytes, NO_LIMIT) == ReadStatus::ok && bytes == "old" &&
                    files.read_path(path("SCORES.DAT"), by_path, NO_LIMIT) == PathStatus::ok &&
                    by_path == "old";
                const bool locked = files.lock("SCORES.DAT") == LockStatus::held;
                const bool saved = files.replace("SCORES.DAT", "new");
                files.unlock();
                return read && locked && saved && files.append_line(path("LOG"), "line");
            }))
            << "links of " << owner;
        EXPECT_EQ(content_of("shared/SCORES.DAT"), "new") << owner;
        EXPECT_EQ(content_of("shared/LOG"), "line\n") << owner;
        EXPECT_TRUE(S_ISLNK(stat_of(path("SCORES.DAT")).st_mode));
        for (const char* name :
             {"SCORES.DAT", "LOG", "shared/SCORES.DAT", "shared/LOG", "shared/SCORES.DAT.lock"}) {
            ASSERT_EQ(unlink(path(name).c_str()), 0) << name;
        }
    }
}

// A link of the run's own that leads to no file: reading finds nothing, and nothing is made at
// its end, by a save, a lock or an appended line.
TEST_F(FilesInDirectory, NothingIsMadeThroughALinkThatLeadsNowhere) {
    make_folder("elsewhere");
    ASSERT_EQ(chmod(path("elsewhere").c_str(), 0777), 0);
    ASSERT_EQ(symlink(path("elsewhere/SCORES.DAT").c_str(), path("SCORES.DAT").c_str()), 0);
    ASSERT_EQ(symlink("elsewhere/LOG", path("LOG").c_str()), 0);
    LinuxFiles files(directory);
    std::string bytes = "kept";
    EXPECT_EQ(files.read("SCORES.DAT", bytes, NO_LIMIT), ReadStatus::missing);
    EXPECT_EQ(files.read_path(path("LOG"), bytes, NO_LIMIT), PathStatus::missing);
    EXPECT_EQ(bytes, "kept");
    EXPECT_EQ(files.lock("SCORES.DAT"), LockStatus::unavailable);
    EXPECT_FALSE(files.replace("SCORES.DAT", "new"));
    EXPECT_FALSE(files.append_line(path("LOG"), "line"));
    files.unlock();
    EXPECT_TRUE(entries("elsewhere").empty());
    EXPECT_EQ(entries(), (std::set<std::string>{"SCORES.DAT", "LOG", "elsewhere"}));
}

// --- Other users and the lock ---

// A local user who may read SCORES.DAT but not write it cannot open the lock file at all, and a
// read lock that they hold on SCORES.DAT itself does not hold the run up.
TEST_F(FilesInDirectory, ReaderOfTheFileCannotHoldTheLockAgainstARun) {
    if (!running_as_root()) {
        GTEST_SKIP() << "needs two users: the game's and a reader";
    }
    give_to(GAME_USER, directory);
    make_file("SCORES.DAT", "table", 0644);
    give_to(GAME_USER, path("SCORES.DAT"));
    ASSERT_TRUE(in_child_as(GAME_USER, [&] {
        LinuxFiles files(directory);
        return files.lock("SCORES.DAT") == LockStatus::held;  // makes the lock file
    }));
    for (const int flags : {O_RDONLY, O_WRONLY, O_RDWR}) {
        const LockHolder attempt(OTHER_USER, path("SCORES.DAT.lock"), flags,
                                 flags == O_RDONLY ? F_RDLCK : F_WRLCK);
        EXPECT_FALSE(attempt.held()) << "the reader took a lock on the lock file, flags " << flags;
    }
    const LockHolder reader(OTHER_USER, path("SCORES.DAT"), O_RDONLY, F_RDLCK);
    ASSERT_TRUE(reader.held());
    EXPECT_TRUE(in_child_as(GAME_USER, [&] {
        LinuxFiles files(directory);
        files.set_lock_wait(60000);  // past the watchdog: a wait would fail the case
        const bool locked = files.lock("SCORES.DAT") == LockStatus::held;
        const bool saved = files.replace("SCORES.DAT", "new");
        files.unlock();
        return locked && saved;
    }));
    EXPECT_EQ(content_of("SCORES.DAT"), "new");
}

// Whether a write lock on a file can be had at once, by another open file description.
bool lockable(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY);
    struct flock request {};
    request.l_type = F_WRLCK;
    request.l_whence = SEEK_SET;
    const bool had = fd >= 0 && fcntl(fd, F_OFD_SETLK, &request) == 0;
    if (fd >= 0) {
        close(fd);
    }
    return had;
}

// Whoever holds the lock past the deadline, lock() gives up then and holds nothing: another
// run that holds it, and, on a lock file that an older version left readable, a mere reader.
// Somebody who holds the file itself, for reading or writing, holds nobody up.
TEST_F(FilesInDirectory, LockHeldPastTheDeadlineTimesOutAndLeavesNothingHeld) {
    constexpr int WAIT_MS = 300;
    struct Case {
        const char* what;
        bool two_users;
        bool a_run_holds_it;    // another run's lock(), on both files
        mode_t lock_file_mode;  // a lock file there before; 0: the run makes it
        uid_t lock_file_owner;  // its owner
        uid_t holder;           // a process of this user holds a lock on...
        const char* held_name;  // ...this file (none when nullptr),
        int open_flags;         // opened so,
        short lock_type;        // of this type
        bool not_held_up;       // the run gets its lock at once all the same
    };
    const Case cases[] = {
        {"another run holds the lock", false, true, 0, 0, 0, nullptr, 0, 0, false},
        {"a reader holds an old readable lock file", true, false, 0644, GAME_USER, OTHER_USER,
         "SCORES.DAT.lock", O_RDONLY, F_RDLCK, false},
        {"a writer holds the file itself", false, false, 0, 0, GAME_USER, "SCORES.DAT", O_WRONLY,
         F_WRLCK, true},
        {"a reader holds the file itself", true, false, 0, 0, OTHER_USER, "SCORES.DAT", O_RDONLY,
         F_RDLCK, true},
    };
    give_to(GAME_USER, directory);
    for (const Case& c : cases) {
        if (c.two_users && !running_as_root()) {
            continue;
        }
        make_file("SCORES.DAT", "table", 0666);
        give_to(GAME_USER, path("SCORES.DAT"));
        if (c.lock_file_mode != 0) {
            make_file("SCORES.DAT.lock", "", c.lock_file_mode);
            give_to(c.lock_file_owner, path("SCORES.DAT.lock"));
        }
        LinuxFiles other_run(directory);
        if (c.a_run_holds_it) {
            ASSERT_EQ(other_run.lock("SCORES.DAT"), LockStatus::held);
        }
        std::unique_ptr<LockHolder> holder;
        if (c.held_name != nullptr) {
            holder = std::make_unique<LockHolder>(c.holder, path(c.held_name), c.open_flags,
                                                  c.lock_type);
            ASSERT_TRUE(holder->held()) << c.what;
        }
        EXPECT_TRUE(in_child_as(GAME_USER, [&] {
            LinuxFiles files(directory);
            files.set_lock_wait(WAIT_MS);
            const auto start = std::chrono::steady_clock::now();
            if (c.not_held_up) {
                const bool held = files.lock("SCORES.DAT") == LockStatus::held;
                return held && milliseconds_since(start) < WAIT_MS;
            }
            const bool timed_out = files.lock("SCORES.DAT") == LockStatus::timed_out;
            const bool waited = milliseconds_since(start) >= WAIT_MS;
            return timed_out && waited;
        })) << c.what;
        holder.reset();
        other_run.unlock();
        ASSERT_EQ(unlink(path("SCORES.DAT").c_str()), 0);
        unlink(path("SCORES.DAT.lock").c_str());
    }
}

// Several runs of the door's user and of another member of its group share one Hall of Fame
// through links that root made, the file and its folder writable for the group: the lock file
// made by one is usable by the other, and each saves in turn.
TEST_F(SharedThroughLinks, UsersOfOneGroupShareTheFileAndItsLock) {
    if (!running_as_root()) {
        GTEST_SKIP() << "needs two users in one group";
    }
    ASSERT_EQ(chown(path("shared").c_str(), GAME_USER, SHARED_GROUP), 0);
    ASSERT_EQ(chmod(path("shared").c_str(), 02775), 0);
    make_file("shared/SCORES.DAT", "old", 0664);
    ASSERT_EQ(chown(path("shared/SCORES.DAT").c_str(), GAME_USER, SHARED_GROUP), 0);
    const std::vector<gid_t> group = {SHARED_GROUP};
    auto save_as = [&](uid_t user, const std::string& node, const std::string& content) {
        return in_child_as(
            user,
            [&] {
                const mode_t old_mask = umask(002);
                LinuxFiles files(path(node));
                const bool locked = files.lock("SCORES.DAT") == LockStatus::held;
                const bool saved = files.replace("SCORES.DAT", content);
                files.unlock();
                umask(old_mask);
                return locked && saved;
            },
            group);
    };
    EXPECT_TRUE(save_as(GAME_USER, "node1", "one"));
    EXPECT_EQ(content_of("shared/SCORES.DAT"), "one");
    const struct stat lock_file = stat_of(path("shared/SCORES.DAT.lock"));
    EXPECT_EQ(lock_file.st_mode & 07777, 0220u);
    EXPECT_EQ(lock_file.st_gid, SHARED_GROUP);
    EXPECT_TRUE(save_as(OTHER_USER, "node2", "two"));
    EXPECT_EQ(content_of("shared/SCORES.DAT"), "two");
    {
        // While a run of the door's user holds the lock, the other member waits for it.
        const LockHolder holding(GAME_USER, path("shared/SCORES.DAT.lock"), O_WRONLY, F_WRLCK);
        ASSERT_TRUE(holding.held());
        EXPECT_TRUE(in_child_as(
            OTHER_USER,
            [&] {
                LinuxFiles files(path("node2"));
                files.set_lock_wait(200);
                return files.lock("SCORES.DAT") == LockStatus::timed_out;
            },
            group));
    }
    EXPECT_TRUE(save_as(OTHER_USER, "node2", "three"));
    EXPECT_EQ(content_of("shared/SCORES.DAT"), "three");
    // The file is the last saver's now, in the group and with the mode it had.
    const struct stat file = stat_of(path("shared/SCORES.DAT"));
    EXPECT_EQ(file.st_mode & 07777, 0664u);
    EXPECT_EQ(file.st_uid, OTHER_USER);
    EXPECT_EQ(file.st_gid, SHARED_GROUP);
    EXPECT_TRUE(is_link("node1/SCORES.DAT"));
    EXPECT_TRUE(is_link("node2/SCORES.DAT"));
}

// --- Signals during a save ---

// Installs the run's signal handlers in a child (on a pipe, which is no terminal) and makes it
// ready for a case; the child never returns from `body`.
[[noreturn]] void run_with_handlers(const std::function<void()>& body) {
    alarm(30);
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    int line[2];
    if (pipe(line) != 0) {
        _exit(3);
    }
    platform::take_terminal(line[0]);
    std::signal(SIGALRM, SIG_DFL);  // the watchdog ends the child, not the run's handler
    body();
    _exit(0);
}

// A crash ends the run in the handler, which removes the temporary file of a save; a signal
// that asks the run to end is only recorded, and the save goes on to rename or remove its file.
TEST_F(FilesInDirectory, CrashesRemoveTheWatchedTemporaryFile) {
    for (const int signal_number : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE}) {
        for (const bool forgotten : {false, true}) {
            make_file("SCORES.DAT.tmp", "half a table");
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                run_with_handlers([&] {
                    const int folder = open(directory.c_str(), O_RDONLY | O_DIRECTORY);
                    platform::watch_temporary_file(folder, "SCORES.DAT.tmp");
                    if (forgotten) {
                        platform::forget_temporary_file();
                    }
                    raise(signal_number);
                });
            }
            const int status = wait_status(child);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number);
            EXPECT_EQ(access(path("SCORES.DAT.tmp").c_str(), F_OK) == 0, forgotten)
                << strsignal(signal_number) << (forgotten ? ", forgotten" : "");
            unlink(path("SCORES.DAT.tmp").c_str());
        }
    }
}

// A signal that asks the run to end in the middle of writing the new copy: the write is made to
// fail by a file size limit, and the signal of that failure sends SIGTERM at that moment. The
// save fails as it does without a signal, and the run then ends by SIGTERM as main ends it.
extern "C" void terminate_now(int) {
    raise(SIGTERM);
}

TEST_F(FilesInDirectory, SignalInTheMiddleOfASaveLeavesTheOldFileAndNoTemporaryFile) {
    struct Case {
        bool locked;
        bool unnamed;
    };
    for (const Case& c :
         {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
        const bool locked = c.locked;
        const bool unnamed = c.unnamed;
        make_file("SCORES.DAT", "old content");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            run_with_handlers([&] {
                LinuxFiles files(directory);
                files.set_unnamed_copies(unnamed);
                if (locked && files.lock("SCORES.DAT") != LockStatus::held) {
                    _exit(4);
                }
                std::signal(SIGXFSZ, terminate_now);
                const rlimit limit{100, 100};
                setrlimit(RLIMIT_FSIZE, &limit);
                files.replace("SCORES.DAT", std::string(1000, 'n'));
                files.unlock();
                platform::end_by_recorded_signal();
                _exit(5);
            });
        }
        const int status = wait_status(child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
        EXPECT_EQ(content_of("SCORES.DAT"), "old content");
        std::set<std::string> expected{"SCORES.DAT"};
        if (locked) {
            expected.insert("SCORES.DAT.lock");
        }
        EXPECT_EQ(entries(), expected) << (locked ? "locked" : "without the lock")
                                       << (unnamed ? ", unnamed copy" : ", named copy");
        unlink(path("SCORES.DAT.lock").c_str());
    }
}

// A run waiting for a lock that another process holds: every signal that asks the run to end
// ends the wait at once, long before the deadline, with nothing held; a wait that goes on
// through signals (the save of a caller the run lets go) waits to its deadline all the same.
TEST_F(FilesInDirectory, SignalsThatEndARunEndItsWaitForTheLock) {
    make_file("SCORES.DAT", "table");
    LinuxFiles holder(directory);
    ASSERT_EQ(holder.lock("SCORES.DAT"), LockStatus::held);
    struct Case {
        int signal_number;
        platform::LockWait wait;
        LockStatus expected;
    };
    const Case cases[] = {
        {SIGHUP, platform::LockWait::until_signal, LockStatus::interrupted},
        {SIGTERM, platform::LockWait::until_signal, LockStatus::interrupted},
        {SIGINT, platform::LockWait::until_signal, LockStatus::interrupted},
        {SIGQUIT, platform::LockWait::until_signal, LockStatus::interrupted},
        {SIGHUP, platform::LockWait::through_signals, LockStatus::timed_out},
        {SIGTERM, platform::LockWait::through_signals, LockStatus::timed_out},
    };
    for (const Case& c : cases) {
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(report[0]);
            run_with_handlers([&] {
                LinuxFiles files(directory);
                // Until signals: past the watchdog, which would end the child by SIGALRM.
                files.set_lock_wait(c.wait == platform::LockWait::until_signal ? 120000 : 1500);
                (void)!write(report[1], "W", 1);
                const LockStatus status = files.lock("SCORES.DAT", c.wait);
                _exit(status == c.expected && platform::recorded_signal() == c.signal_number ? 6
                                                                                             : 5);
            });
        }
        close(report[1]);
        char waiting = 0;
        ASSERT_EQ(read(report[0], &waiting, 1), 1);
        close(report[0]);
        // Most likely in the wait by then; a signal before it ends the wait the same way.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_EQ(kill(child, c.signal_number), 0);
        const int status = wait_status(child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 6)
            << strsignal(c.signal_number) << ": " << status;
    }
    holder.unlock();
}

// --- Files at the operator's paths ---

TEST_F(FilesInDirectory, ReadPathTellsWhatItFound) {
    make_file("DOOR.SYS", "COM1:\r\n19200\r\n");
    make_file("EXACT", std::string(100, 'e'));
    make_file("LARGER", std::string(101, 'l'));
    make_file("EMPTY", "");
    make_folder("FOLDER");
    ASSERT_EQ(mkfifo(path("FIFO").c_str(), 0666), 0);
    ASSERT_EQ(symlink("DOOR.SYS", path("LINK").c_str()), 0);
    ASSERT_EQ(symlink("NOWHERE", path("DANGLING").c_str()), 0);
    ASSERT_EQ(symlink("LOOP", path("LOOP").c_str()), 0);
    struct Case {
        std::string path;
        std::size_t limit;
        PathStatus status;
        std::string bytes;  // when ok
    };
    const Case cases[] = {
        {path("DOOR.SYS"), 100, PathStatus::ok, "COM1:\r\n19200\r\n"},
        {path("EXACT"), 100, PathStatus::ok, std::string(100, 'e')},
        {path("LARGER"), 100, PathStatus::too_large, ""},
        {path("EMPTY"), 0, PathStatus::ok, ""},
        {path("DOOR.SYS"), 3, PathStatus::too_large, ""},
        {path("LINK"), 100, PathStatus::ok, "COM1:\r\n19200\r\n"},
        {path("MISSING"), 100, PathStatus::missing, ""},
        {path("DANGLING"), 100, PathStatus::missing, ""},
        {path("FOLDER/MISSING"), 100, PathStatus::missing, ""},
        {path("FOLDER"), 100, PathStatus::not_regular, ""},
        {path("FIFO"), 100, PathStatus::not_regular, ""},
        {"/dev/null", 100, PathStatus::not_regular, ""},
        {path("LOOP"), 100, PathStatus::unreadable, ""},
        {path("DOOR.SYS/INSIDE"), 100, PathStatus::unreadable, ""},
    };
    LinuxFiles files(path("FOLDER"));  // the folder of SCORES.DAT plays no part
    for (const Case& c : cases) {
        std::string bytes = "before";
        EXPECT_EQ(files.read_path(c.path, bytes, c.limit), c.status) << c.path << " " << c.limit;
        EXPECT_EQ(bytes, c.status == PathStatus::ok ? c.bytes : "before") << c.path;
    }
    // A relative path is taken from the working directory.
    EXPECT_TRUE(in_child_as_runner([&] {
        std::string bytes;
        return chdir(directory.c_str()) == 0 &&
               files.read_path("DOOR.SYS", bytes, 100) == PathStatus::ok &&
               bytes == "COM1:\r\n19200\r\n";
    }));
    make_file("SECRET", "x", 0000);
    EXPECT_TRUE(in_child_as_runner([&] {
        std::string bytes;
        return files.read_path(path("SECRET"), bytes, 100) == PathStatus::unreadable;
    }));
}

TEST_F(FilesInDirectory, AppendLineMakesAMissingFileWithMode0640) {
    for (const mode_t mask : {mode_t{000}, mode_t{077}, mode_t{022}}) {
        const mode_t old_mask = umask(mask);
        LinuxFiles files(directory);
        const bool first = files.append_line(path("LOG"), "first");
        const bool second = files.append_line(path("LOG"), "second line");
        umask(old_mask);
        EXPECT_TRUE(first && second) << std::oct << mask;
        EXPECT_EQ(content_of("LOG"), "first\nsecond line\n");
        EXPECT_EQ(stat_of(path("LOG")).st_mode & 07777, 0640u) << std::oct << mask;
        ASSERT_EQ(unlink(path("LOG").c_str()), 0);
    }
}

TEST_F(FilesInDirectory, AppendLineAddsToAnExistingFileAndKeepsItsMode) {
    make_file("LOG", "old\n", 0604);
    const ino_t inode = stat_of(path("LOG")).st_ino;
    LinuxFiles files(directory);
    EXPECT_TRUE(files.append_line(path("LOG"), ""));
    EXPECT_TRUE(files.append_line(path("LOG"), "new"));
    EXPECT_EQ(content_of("LOG"), "old\n\nnew\n");
    EXPECT_EQ(stat_of(path("LOG")).st_mode & 07777, 0604u);
    EXPECT_EQ(stat_of(path("LOG")).st_ino, inode);
}

// A file that cannot grow by the whole line (a full disk; here a file size limit) takes none of
// it, so the next line that fits starts a line of its own.
TEST_F(FilesInDirectory, AppendLineThatDoesNotFitLeavesNoTornLine) {
    make_file("LOG", "old\n", 0644);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{20, 20};
        LinuxFiles files(directory);
        const bool refused = setrlimit(RLIMIT_FSIZE, &limit) == 0 &&
                             !files.append_line(path("LOG"), std::string(40, 'x'));
        _exit(refused ? 0 : 1);
    }
    const int status = wait_status(child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(content_of("LOG"), "old\n") << "the torn start of the line is taken back";
    LinuxFiles files(directory);
    EXPECT_TRUE(files.append_line(path("LOG"), "next"));
    EXPECT_EQ(content_of("LOG"), "old\nnext\n");
}

// Nothing but a regular file takes a line: a FIFO with a reader gets nothing, a device nothing,
// a folder, a loop of links or a file the run may not write neither; and nothing is made.
TEST_F(FilesInDirectory, AppendLineRefusesAnythingButARegularFileItMayWrite) {
    ASSERT_EQ(chmod(directory.c_str(), 0777), 0);
    ASSERT_EQ(mkfifo(path("FIFO").c_str(), 0666), 0);
    ASSERT_EQ(chmod(path("FIFO").c_str(), 0666), 0);
    const int fifo_reader = open(path("FIFO").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fifo_reader, 0);
    make_folder("FOLDER");
    ASSERT_EQ(symlink("LOOP", path("LOOP").c_str()), 0);
    make_file("FROZEN", "kept\n", 0444);
    const std::set<std::string> before = entries();
    for (const std::string& target : {path("FIFO"), path("FOLDER"), path("LOOP"), path("FROZEN"),
                                      std::string("/dev/null"), path("NO/SUCH/FOLDER")}) {
        EXPECT_TRUE(in_child_as_runner([&] {
            LinuxFiles files(directory);
            return !files.append_line(target, "line");
        })) << target;
    }
    char buffer[16];
    EXPECT_LT(read(fifo_reader, buffer, sizeof buffer), 1) << "the FIFO got a line";
    close(fifo_reader);
    EXPECT_EQ(content_of("FROZEN"), "kept\n");
    EXPECT_EQ(entries(), before);
}

// Runs that append at once, each line longer than any write that a pipe keeps whole: every
// line comes out whole, none mixed with another.
TEST_F(FilesInDirectory, LinesAppendedByRunsAtOnceStayWhole) {
    constexpr int RUNS = 8;
    constexpr int LINES = 100;
    constexpr std::size_t LENGTH = 6000;
    auto line_of = [](int run, int k) {
        std::string line = std::to_string(run) + ":" + std::to_string(k) + ":";
        line.resize(LENGTH, static_cast<char>('a' + run));
        return line;
    };
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    std::vector<pid_t> children;
    for (int run = 0; run < RUNS; ++run) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(start[1]);
            char go = 0;
            while (read(start[0], &go, 1) > 0) {
            }
            LinuxFiles files(directory);
            bool ok = true;
            for (int k = 0; k < LINES; ++k) {
                ok = files.append_line(path("LOG"), line_of(run, k)) && ok;
            }
            _exit(ok ? 0 : 1);
        }
        children.push_back(child);
    }
    close(start[0]);
    close(start[1]);
    for (const pid_t child : children) {
        const int status = wait_status(child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::istringstream log(content_of("LOG"));
    std::set<std::string> seen;
    for (std::string line; std::getline(log, line);) {
        const std::size_t colon = line.find(':');
        ASSERT_NE(colon, std::string::npos) << line.substr(0, 40);
        const int run = std::atoi(line.c_str());
        const int k = std::atoi(line.c_str() + colon + 1);
        EXPECT_EQ(line, line_of(run, k)) << "a line mixed with another";
        EXPECT_TRUE(seen.insert(line.substr(0, line.find(':', colon + 1))).second);
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(RUNS * LINES));
}

}  // namespace

// The real file layer in temporary folders: reading with a cap, documents from a list of
// folders, saves through links and under the file's own permissions, special files, the lock
// shared between processes, and temporary files removed when a signal ends a save.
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

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/linux_files.h"
#include "platform/linux_session.h"

namespace {

using platform::LinuxFiles;
using platform::ReadStatus;

// The user that permission cases run as when the tests run as root, who ignores permissions.
constexpr uid_t UNPRIVILEGED_ID = 65534;
constexpr std::size_t NO_LIMIT = 1 << 30;

bool running_as_root() {
    return geteuid() == 0;
}

// Runs `check` in a child process, as the unprivileged user when the tests run as root, and
// returns its verdict. The child gives no test output: it reports through its exit status.
// A watchdog ends a child that blocks, so that a hang fails the case instead of the run.
bool in_child_as_runner(const std::function<bool()>& check) {
    const pid_t child = fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        alarm(30);
        if (running_as_root() && (setgroups(0, nullptr) != 0 || setgid(UNPRIVILEGED_ID) != 0 ||
                                  setuid(UNPRIVILEGED_ID) != 0)) {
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

// Gives a path to the user that in_child_as_runner() runs as.
void give_to_runner(const std::string& path) {
    if (running_as_root()) {
        ASSERT_EQ(lchown(path.c_str(), UNPRIVILEGED_ID, UNPRIVILEGED_ID), 0) << path;
    }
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

TEST_F(FilesInDirectory, ReplaceCreatesAndOverwrites) {
    LinuxFiles files(directory);
    EXPECT_TRUE(files.replace("SCORES.DAT", std::string("one\r\n\0two", 9)));
    EXPECT_EQ(content_of("SCORES.DAT"), std::string("one\r\n\0two", 9));
    EXPECT_TRUE(files.replace("SCORES.DAT", "2"));
    EXPECT_EQ(content_of("SCORES.DAT"), "2");
    EXPECT_EQ(entries(), std::set<std::string>{"SCORES.DAT"}) << "no temporary file is left";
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

TEST_F(FilesInDirectory, SavesUnderTheLockShareOneTemporaryNameSoLeftoversDoNotPileUp) {
    make_file("SCORES.DAT", "old");
    make_file("SCORES.DAT.tmp", "left over by a run killed outright");
    LinuxFiles files(directory);
    ASSERT_TRUE(files.lock("SCORES.DAT"));
    EXPECT_TRUE(files.replace("SCORES.DAT", "new"));
    files.unlock();
    EXPECT_EQ(content_of("SCORES.DAT"), "new");
    EXPECT_EQ(entries(), (std::set<std::string>{"SCORES.DAT", "SCORES.DAT.lock"}));
}

TEST_F(FilesInDirectory, ReplaceInMissingDirectoryFails) {
    LinuxFiles files(path("gone"));
    EXPECT_FALSE(files.replace("SCORES.DAT", "new"));
    EXPECT_FALSE(files.lock("SCORES.DAT"));
    files.unlock();  // harmless
    EXPECT_TRUE(entries().empty());
}

TEST_F(FilesInDirectory, FailedReplaceLeavesOldFileWhole) {
    for (const bool locked : {false, true}) {
        make_file("SCORES.DAT", "old content");
        // The temporary file's name is taken by something that is not a file.
        const std::string temporary =
            locked ? "SCORES.DAT.tmp" : "SCORES.DAT.tmp." + std::to_string(getpid());
        ASSERT_EQ(mkdir(path(temporary).c_str(), 0755), 0);
        LinuxFiles files(directory);
        if (locked) {
            ASSERT_TRUE(files.lock("SCORES.DAT"));
        }
        EXPECT_FALSE(files.replace("SCORES.DAT", "new content")) << locked;
        EXPECT_EQ(content_of("SCORES.DAT"), "old content") << locked;
        files.unlock();
        ASSERT_EQ(rmdir(path(temporary).c_str()), 0);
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
        const bool locked = files.lock("SCORES.DAT");
        const bool refused = !files.replace("SCORES.DAT", "new");
        files.unlock();
        return locked && refused;
    }));
    EXPECT_EQ(content_of("SCORES.DAT"), "frozen by the operator");
    EXPECT_EQ(stat_of(path("SCORES.DAT")).st_ino, inode);
    EXPECT_EQ(entries(), (std::set<std::string>{"SCORES.DAT", "SCORES.DAT.lock"}));
}

// Where no file can be made beside it, or none renamed over it, a file the run may write is
// written in place under the lock: same file, same mode, cut to the new length.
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
        }
        ASSERT_EQ(chmod(directory.c_str(), c.folder_mode), 0);
        const struct stat before = stat_of(path("SCORES.DAT"));
        EXPECT_TRUE(in_child_as_runner([&] {
            LinuxFiles files(directory);
            const bool locked = files.lock("SCORES.DAT");
            // Another open file description of this process cannot lock it meanwhile.
            const int other = open(path("SCORES.DAT").c_str(), O_RDWR);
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
        return !files.lock("SCORES.DAT") && !files.replace("SCORES.DAT", "new");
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

    ASSERT_TRUE(node1.lock("SCORES.DAT"));
    EXPECT_TRUE(node1.replace("SCORES.DAT", "first")) << "a link to a missing file creates it";
    node1.unlock();
    make_file("shared/SCORES.DAT", "first", 0664);  // the operator's mode, to be kept
    give_to_runner(path("shared/SCORES.DAT"));
    const struct stat shared = stat_of(path("shared/SCORES.DAT"));
    ASSERT_TRUE(node2.lock("SCORES.DAT"));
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
        const char result = other.lock("SCORES.DAT") ? 'L' : 'F';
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
    for (const bool exists : {false, true}) {
        if (exists) {
            make_file("shared/SCORES.DAT", "table");
        }
        LinuxFiles node1(path("node1"));
        ASSERT_TRUE(node1.lock("SCORES.DAT"));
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
}

// --- The lock ---

TEST_F(FilesInDirectory, LockExcludesAnotherProcessUntilUnlocked) {
    LinuxFiles files(directory);
    ASSERT_TRUE(files.lock("SCORES.DAT"));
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
    ASSERT_TRUE(files.lock("SCORES.DAT"));
    std::string bytes;
    ASSERT_EQ(files.read("SCORES.DAT", bytes, NO_LIMIT), ReadStatus::ok);
    close(open(path("SCORES.DAT.lock").c_str(), O_RDONLY));
    close(open(path("SCORES.DAT").c_str(), O_RDONLY));

    auto locked_by_another_process = [&](const std::string& name) {
        const pid_t child = fork();
        if (child == 0) {
            const int fd = open(path(name).c_str(), O_RDWR);
            struct flock request {};
            request.l_type = F_WRLCK;
            request.l_whence = SEEK_SET;
            _exit(fcntl(fd, F_SETLK, &request) != 0 ? 0 : 1);
        }
        const int status = wait_status(child);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    EXPECT_TRUE(locked_by_another_process("SCORES.DAT.lock"));
    EXPECT_TRUE(locked_by_another_process("SCORES.DAT"));
    files.unlock();
    EXPECT_FALSE(locked_by_another_process("SCORES.DAT.lock"));
    EXPECT_FALSE(locked_by_another_process("SCORES.DAT"));
}

TEST_F(FilesInDirectory, NewLockFileTakesTheFilesModeAndGroup) {
    make_file("SCORES.DAT", "table", 0660);
    give_to_runner(path("SCORES.DAT"));
    const mode_t old_mask = umask(077);
    LinuxFiles files(directory);
    const bool locked = files.lock("SCORES.DAT");
    umask(old_mask);
    ASSERT_TRUE(locked);
    files.unlock();
    const struct stat lock_file = stat_of(path("SCORES.DAT.lock"));
    EXPECT_TRUE(S_ISREG(lock_file.st_mode));
    EXPECT_EQ(lock_file.st_mode & 07777, 0660u);
    EXPECT_EQ(lock_file.st_gid, stat_of(path("SCORES.DAT")).st_gid);
}

// A run that cannot use the lock file locks the file itself; when the holder of both renames a
// new file in while it waits, it goes on to lock the new file, not the one that was replaced.
TEST_F(FilesInDirectory, WaiterOnAFileThatIsReplacedLocksTheNewOne) {
    if (!running_as_root()) {
        GTEST_SKIP() << "needs two users: the holder and a runner who may not use the lock file";
    }
    make_file("SCORES.DAT", "old", 0666);
    make_file("SCORES.DAT.lock", "", 0644);  // the runner may not lock it
    LinuxFiles holder(directory);
    ASSERT_TRUE(holder.lock("SCORES.DAT"));
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(report[0]);
        alarm(30);
        if (setgroups(0, nullptr) != 0 || setgid(UNPRIVILEGED_ID) != 0 ||
            setuid(UNPRIVILEGED_ID) != 0) {
            _exit(2);
        }
        LinuxFiles waiter(directory);
        const bool locked = waiter.lock("SCORES.DAT");
        const int fd = open(path("SCORES.DAT").c_str(), O_RDWR);
        struct flock request {};
        request.l_type = F_WRLCK;
        const bool holds_the_new_file = fcntl(fd, F_OFD_SETLK, &request) != 0;
        const char result = locked && holds_the_new_file ? 'L' : 'F';
        (void)!write(report[1], &result, 1);
        _exit(0);
    }
    close(report[1]);
    EXPECT_EQ(report_within(report[0], 300), 0) << "the waiter got the lock while it was held";
    ASSERT_TRUE(holder.replace("SCORES.DAT", "new"));
    holder.unlock();
    EXPECT_EQ(report_within(report[0], 10000), 'L');
    close(report[0]);
    wait_status(child);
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
    body();
    _exit(0);
}

TEST_F(FilesInDirectory, EndingSignalsRemoveTheWatchedTemporaryFile) {
    for (const int signal_number : {SIGTERM, SIGINT, SIGQUIT, SIGHUP}) {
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
            if (signal_number == SIGHUP) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
            } else {
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number);
            }
            EXPECT_EQ(access(path("SCORES.DAT.tmp").c_str(), F_OK) == 0, forgotten)
                << strsignal(signal_number) << (forgotten ? ", forgotten" : "");
            unlink(path("SCORES.DAT.tmp").c_str());
        }
    }
}

// A signal that ends the run in the middle of writing the new copy: the write is made to fail
// by a file size limit, and the signal of that failure ends the run by SIGTERM at that moment.
extern "C" void terminate_now(int) {
    raise(SIGTERM);
}

TEST_F(FilesInDirectory, SignalInTheMiddleOfASaveLeavesTheOldFileAndNoTemporaryFile) {
    for (const bool locked : {true, false}) {
        make_file("SCORES.DAT", "old content");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            run_with_handlers([&] {
                LinuxFiles files(directory);
                if (locked && !files.lock("SCORES.DAT")) {
                    _exit(4);
                }
                std::signal(SIGXFSZ, terminate_now);
                const rlimit limit{100, 100};
                setrlimit(RLIMIT_FSIZE, &limit);
                files.replace("SCORES.DAT", std::string(1000, 'n'));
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
        EXPECT_EQ(entries(), expected) << (locked ? "locked" : "without the lock");
        unlink(path("SCORES.DAT.lock").c_str());
    }
}

}  // namespace

#include "platform/linux_files.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <utility>

#include "platform/fd_write.h"
#include "platform/linux_session.h"
#include "platform/path_walk.h"

namespace platform {
namespace {

constexpr std::size_t READ_PIECE = 4096;

// Flags for every file opened for its content: a FIFO or device under the name must neither
// block the open nor become the run's terminal, and no descriptor outlives an exec.
constexpr int CONTENT_FLAGS = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Random names tried for a temporary file before a save gives up.
constexpr int NAME_TRIES = 16;
// The pauses between two tries at a lock that another process holds: of a random length up to
// a bound that starts short, as most saves hold the lock for a few milliseconds, and grows. Being
// random, they keep runs that began to wait together from trying together ever after.
constexpr long SHORTEST_LOCK_PAUSE_US = 100;
constexpr long FIRST_LOCK_PAUSE_BOUND_US = 1000;
constexpr long LAST_LOCK_PAUSE_BOUND_US = 10000;

// The permission bits of the files the run makes, before the group's write bit, which each
// gets where its folder grants the group write (never anybody else): SCORES.DAT, readable by
// all, as the bulletin reads it; the log at a path, which callers have no business reading; and
// the lock file, which nobody may open for reading (a read lock can be anybody's who may read).
constexpr mode_t SCORES_FILE_MODE = 0644;
constexpr mode_t APPENDED_FILE_MODE = 0640;
constexpr mode_t LOCK_FILE_MODE = 0200;

using Deadline = std::chrono::steady_clock::time_point;

// Every signal waits while a temporary name is made and handed to the signal handlers, so that
// a crash sent from outside cannot come between the two and leave the name behind.
class SignalsHeld {
  public:
    SignalsHeld() {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &before_);
    }
    ~SignalsHeld() {
        const int saved = errno;
        sigprocmask(SIG_SETMASK, &before_, nullptr);
        errno = saved;
    }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
    sigset_t before_{};
};

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// What a file that the run makes in a folder gets: the folder's group, and the group's write
// where the folder grants it.
struct MadeFile {
    mode_t mode = 0;
    gid_t group = static_cast<gid_t>(-1);
};

MadeFile made_in(int folder, mode_t mode) {
    struct stat st {};
    if (fstat(folder, &st) != 0) {
        return MadeFile{mode, static_cast<gid_t>(-1)};
    }
    return MadeFile{static_cast<mode_t>(mode | (st.st_mode & S_IWGRP)), st.st_gid};
}

// Gives a file just made its group and mode, past the umask. A group that the run is not in is
// the folder's own group all the same where the folder passes it on (setgid); otherwise the
// run's own stays.
void give_made(int fd, const MadeFile& made) {
    (void)!fchown(fd, static_cast<uid_t>(-1), made.group);
    (void)!fchmod(fd, made.mode);
}

// Whether a file to write could have been made first by anybody: it belongs to somebody but root
// or the run's user, in a folder that users outside the folder's own and its group may write
// (sticky or not). A folder shared by one group, where another member's file is expected, is
// not such a folder.
bool planted_file(int folder, const struct stat& file) {
    if (file.st_uid == 0 || file.st_uid == geteuid()) {
        return false;
    }
    struct stat st {};
    return fstat(folder, &st) != 0 || (st.st_mode & S_IWOTH) != 0;
}

enum class Found { regular, missing, unreadable, not_regular };

Found found_by_error(int error) {
    return error == ENOENT ? Found::missing : Found::unreadable;
}

// Opens the regular file that a path leads to for reading. Anything else under the name is not
// even opened when it can be told beforehand, and is refused by fstat when it was swapped in
// meanwhile; a link swapped in for the file is not followed. `error` tells why nothing opened.
Fd open_regular(const std::string& path, Found& found, int& error) {
    WalkedPath walked;
    WalkFailure failure;
    if (!walk_path(path, walked, failure)) {
        error = failure.error;
        found = found_by_error(error);
        return Fd();
    }
    if (!walked.exists) {
        error = ENOENT;
        found = Found::missing;
        return Fd();
    }
    struct stat st {};
    if (fstatat(walked.folder.get(), walked.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        error = errno;
        found = found_by_error(error);
        return Fd();
    }
    if (!S_ISREG(st.st_mode)) {
        error = S_ISLNK(st.st_mode) ? ELOOP : NOT_REGULAR;
        found = S_ISLNK(st.st_mode) ? Found::unreadable : Found::not_regular;
        return Fd();
    }
    Fd fd(openat(walked.folder.get(), walked.name.c_str(), O_RDONLY | O_NOFOLLOW | CONTENT_FLAGS));
    if (!fd.valid()) {
        error = errno;
        found = found_by_error(error);
        return Fd();
    }
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = NOT_REGULAR;
        found = Found::not_regular;
        return Fd();
    }
    found = Found::regular;
    return fd;
}

// Reads from the start of an open file until its end or `limit` bytes; false at a read error.
bool read_up_to(int fd, std::size_t limit, std::string& content) {
    char buffer[READ_PIECE];
    while (content.size() < limit) {
        const ssize_t count = ::read(fd, buffer, std::min(sizeof buffer, limit - content.size()));
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (count == 0) {
            break;
        }
        content.append(buffer, static_cast<std::size_t>(count));
    }
    return true;
}

class LinuxFileReader : public FileReader {
  public:
    explicit LinuxFileReader(Fd fd) : fd_(std::move(fd)) {}
    std::size_t read(char* buffer, std::size_t size) override {
        while (!done_ && size > 0) {
            const ssize_t count = ::read(fd_.get(), buffer, size);
            if (count > 0) {
                return static_cast<std::size_t>(count);
            }
            if (count < 0 && errno == EINTR) {
                continue;
            }
            done_ = true;
        }
        return 0;
    }

  private:
    Fd fd_;
    bool done_ = false;
};

// Without a folder that takes a new file, the content is written over the old one: the new
// bytes reach the disk before the file is cut to their length, so that a crash part-way leaves
// the new records in front of a tail of old bytes, which a reader ignores.
bool write_in_place(int fd, std::string_view bytes) {
    return write_all_at(fd, bytes, 0) && fdatasync(fd) == 0 &&
           ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && fsync(fd) == 0;
}

// Gives a new file the group and owner of the old one as far as the run may: a group it belongs
// to, another owner only as root. A refusal leaves the run's own, which is all it can do.
void keep_owner(int fd, const struct stat& old) {
    (void)!fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    (void)!fchown(fd, old.st_uid, static_cast<gid_t>(-1));
}

// The errors of a folder that takes no new file, or no rename over a file of somebody else's
// (a sticky folder).
bool folder_refuses(int error) {
    return error == EACCES || error == EPERM;
}

// Noise from the clock and the process, where no better is needed or to be had: a seed, and
// the steps of a linear congruential generator from it.
std::uint64_t noise_seed() {
    return static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
           (static_cast<std::uint64_t>(getpid()) << 32);
}

std::uint64_t next_noise(std::uint64_t& state) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return state >> 33;
}

// Twelve letters and digits from the kernel's random source; from the clock and the process
// where that source is not to be had.
std::string random_letters() {
    static constexpr char LETTERS[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr std::size_t LETTER_COUNT = sizeof LETTERS - 1;
    unsigned char noise[12];
    if (getrandom(noise, sizeof noise, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof noise)) {
        std::uint64_t state = noise_seed();
        for (unsigned char& byte : noise) {
            byte = static_cast<unsigned char>(next_noise(state));
        }
    }
    std::string letters;
    for (const unsigned char byte : noise) {
        letters += LETTERS[byte % LETTER_COUNT];
    }
    return letters;
}

enum class Written { done, failed, folder_refuses, unsupported };

Written written_by_error(int error) {
    return folder_refuses(error) ? Written::folder_refuses : Written::failed;
}

// Fills a new file that no other name leads to: the content, the old file's mode, owner and
// group as far as the run may, or those of a file made in the folder when there is no old one;
// flushed to disk.
bool fill_new_file(int folder, int fd, std::string_view bytes, const struct stat* old) {
    bool ok = write_all(fd, bytes);
    if (ok && old != nullptr) {
        keep_owner(fd, *old);
        // After the owner: a change of owner clears the set-id bits.
        ok = fchmod(fd, old->st_mode & 07777) == 0;
    } else if (ok) {
        give_made(fd, made_in(folder, SCORES_FILE_MODE));
    }
    return ok && fsync(fd) == 0;
}

// The bits a new copy is made with, before it is whole: none for others.
mode_t new_file_mode(const struct stat* old) {
    return old != nullptr ? (old->st_mode & 0777) : 0600;
}

// The new content in a file made without a name, which gets one, `temporary`, only once it is
// whole: nothing of it can be left behind before, and no name of another user's stands in its
// way. `unsupported` where the file system has no unnamed files, or /proc is missing.
Written write_unnamed(int folder, const std::string& base, std::string_view bytes,
                      const struct stat* old, std::string& temporary) {
    Fd fd(openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, new_file_mode(old)));
    if (!fd.valid()) {
        const int error = errno;
        if (error == EOPNOTSUPP || error == EISDIR || error == EINVAL) {
            return Written::unsupported;
        }
        return written_by_error(error);
    }
    if (!fill_new_file(folder, fd.get(), bytes, old)) {
        return Written::failed;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
    int error = EEXIST;
    for (int tries = 0; tries < NAME_TRIES && error == EEXIST; ++tries) {
        temporary = base + ".tmp." + random_letters();
        const SignalsHeld held;
        if (linkat(AT_FDCWD, self.c_str(), folder, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            watch_temporary_file(folder, temporary);
            error = 0;
        } else {
            error = errno;
        }
    }
    if (error == 0) {
        if (fd.close()) {
            return Written::done;
        }
        unlinkat(folder, temporary.c_str(), 0);
        forget_temporary_file();
        return Written::failed;
    }
    return error == ENOENT ? Written::unsupported : written_by_error(error);
}

// The new content in a file under a random name of its own, `temporary`.
Written write_named(int folder, const std::string& base, std::string_view bytes,
                    const struct stat* old, std::string& temporary) {
    Fd fd;
    int error = EEXIST;
    for (int tries = 0; tries < NAME_TRIES && error == EEXIST; ++tries) {
        temporary = base + ".tmp." + random_letters();
        const SignalsHeld held;
        fd = Fd(openat(folder, temporary.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, new_file_mode(old)));
        if (fd.valid()) {
            watch_temporary_file(folder, temporary);
            error = 0;
        } else {
            error = errno;
        }
    }
    if (error != 0) {
        return written_by_error(error);
    }
    bool ok = fill_new_file(folder, fd.get(), bytes, old);
    ok = fd.close() && ok;
    if (!ok) {
        unlinkat(folder, temporary.c_str(), 0);
        forget_temporary_file();
        return Written::failed;
    }
    return Written::done;
}

// Writes the content to a new file in the folder and renames it over `base`. A crash meanwhile
// removes the new file; a signal that asks the run to end lets the save go on to its end.
Written write_beside(int folder, const std::string& base, std::string_view bytes,
                     const struct stat* old, bool unnamed, int& error) {
    std::string temporary;
    Written written =
        unnamed ? write_unnamed(folder, base, bytes, old, temporary) : Written::unsupported;
    if (written == Written::unsupported) {
        written = write_named(folder, base, bytes, old, temporary);
    }
    if (written != Written::done) {
        error = errno;
        return written;
    }
    if (renameat(folder, temporary.c_str(), folder, base.c_str()) == 0) {
        forget_temporary_file();
        // The rename is in place; flushing the folder makes it last through a power cut.
        fsync(folder);
        return Written::done;
    }
    error = errno;
    unlinkat(folder, temporary.c_str(), 0);
    forget_temporary_file();
    return written_by_error(error);
}

enum class Waited { held, timed_out, interrupted, failed };

// A pause, which a signal that asks the run to end cuts short with `wake`.
void pause_us(long microseconds, LockWait wake) {
    pollfd signals{wake == LockWait::until_signal ? signal_handle() : -1, POLLIN, 0};
    const timespec length{microseconds / 1000000, (microseconds % 1000000) * 1000L};
    (void)ppoll(&signals, 1, &length, nullptr);
}

// Tries for a write lock on a whole file until the deadline. The tries are calls that never
// block, so that the deadline holds, and a signal that asks the run to end ends the wait at
// once unless the wait goes on through signals.
Waited wait_for_lock(int fd, Deadline deadline, LockWait wait) {
    long bound = FIRST_LOCK_PAUSE_BOUND_US;
    std::uint64_t noise = noise_seed();
    for (;;) {
        struct flock request {};
        request.l_type = F_WRLCK;
        request.l_whence = SEEK_SET;
        if (fcntl(fd, F_OFD_SETLK, &request) == 0) {
            return Waited::held;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EACCES) {
            return Waited::failed;
        }
        if (wait == LockWait::until_signal && recorded_signal() != 0) {
            return Waited::interrupted;
        }
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) {
            return Waited::timed_out;
        }
        const long pause = SHORTEST_LOCK_PAUSE_US +
                           static_cast<long>(next_noise(noise) % static_cast<std::uint64_t>(bound));
        // Rounded up, so that the last pause ends at the deadline, not before it.
        const auto left_us = std::chrono::ceil<std::chrono::microseconds>(left).count();
        pause_us(static_cast<long>(std::min<long long>(pause, left_us)), wait);
        bound = std::min(bound * 2, LAST_LOCK_PAUSE_BOUND_US);
    }
}

// Gives up a lock before the descriptor is closed: a child forked meanwhile shares the
// description, and a lock that only closing would release lasts as long as its copies.
void release(Fd& fd) {
    if (fd.valid()) {
        struct flock request {};
        request.l_type = F_UNLCK;
        request.l_whence = SEEK_SET;
        fcntl(fd.get(), F_OFD_SETLK, &request);
        fd.close();
    }
}

// Opens, or makes, the lock file beside a file, for writing only. A read lock, which anybody
// who may open a file for reading can hold for as long as they like, cannot be had on it: it
// has no read permission for anyone, and only its owner and, where the folder or the file grants
// its group write, the group may write it; it takes the folder's group. An old one of the run's
// own that gave others read permission loses it. `error` tells why none could be opened.
Fd open_lock_file(int folder, const std::string& name, const struct stat* file, int& error) {
    constexpr int FLAGS = O_WRONLY | O_NOFOLLOW | CONTENT_FLAGS;
    MadeFile made = made_in(folder, LOCK_FILE_MODE);
    if (file != nullptr) {
        made.mode |= file->st_mode & S_IWGRP;
    }
    Fd fd(openat(folder, name.c_str(), FLAGS | O_CREAT | O_EXCL, made.mode));
    if (fd.valid()) {
        give_made(fd.get(), made);
    } else if (errno == EEXIST) {
        fd = Fd(openat(folder, name.c_str(), FLAGS));
    }
    if (!fd.valid()) {
        error = errno;
        return fd;
    }
    struct stat st {};
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = NOT_REGULAR;
        return Fd();
    }
    if (planted_file(folder, st)) {
        error = FOREIGN_FILE;
        return Fd();
    }
    if (st.st_uid == geteuid() && (st.st_mode & 0444) != 0) {
        (void)!fchmod(fd.get(), st.st_mode & 0222);
    }
    return fd;
}

}  // namespace

LinuxFiles::LinuxFiles(std::string directory)
    : directory_(std::move(directory)), document_folders_{directory_} {}

LinuxFiles::LinuxFiles(std::string directory, std::vector<std::string> document_folders)
    : directory_(std::move(directory)), document_folders_(std::move(document_folders)) {}

LinuxFiles::~LinuxFiles() {
    unlock();
}

void LinuxFiles::set_document_folders(std::vector<std::string> folders) {
    document_folders_ = std::move(folders);
}

ReadStatus LinuxFiles::read(const std::string& name, std::string& bytes, std::size_t limit) {
    Found found = Found::unreadable;
    int error = 0;
    const Fd fd = open_regular(path_of(name), found, error);
    if (found == Found::missing) {
        return ReadStatus::missing;
    }
    std::string content;
    if (found != Found::regular) {
        return failed(error, ReadStatus::unreadable);
    }
    if (!read_up_to(fd.get(), limit, content)) {
        return failed(errno, ReadStatus::unreadable);
    }
    bytes = std::move(content);
    return ReadStatus::ok;
}

PathStatus LinuxFiles::read_path(const std::string& path, std::string& bytes, std::size_t limit) {
    Found found = Found::unreadable;
    int error = 0;
    const Fd fd = open_regular(path, found, error);
    switch (found) {
        case Found::regular:
            break;
        case Found::missing:
            return failed(error, PathStatus::missing);
        case Found::unreadable:
            return failed(error, PathStatus::unreadable);
        case Found::not_regular:
            return failed(error, PathStatus::not_regular);
    }
    struct stat st {};
    if (fstat(fd.get(), &st) != 0) {
        return failed(errno, PathStatus::unreadable);
    }
    if (static_cast<std::uintmax_t>(st.st_size) > limit) {
        return failed(EFBIG, PathStatus::too_large);
    }
    // One byte beyond the limit tells a file that grew meanwhile.
    std::string content;
    if (!read_up_to(fd.get(), limit < SIZE_MAX ? limit + 1 : limit, content)) {
        return failed(errno, PathStatus::unreadable);
    }
    if (content.size() > limit) {
        return failed(EFBIG, PathStatus::too_large);
    }
    bytes = std::move(content);
    return PathStatus::ok;
}

bool LinuxFiles::append_line(const std::string& path, std::string_view line) {
    WalkedPath walked;
    WalkFailure failure;
    if (!walk_path(path, walked, failure)) {
        return failed(failure.error, false);
    }
    // Nothing is made at the end of a link that leads nowhere.
    if (!walked.exists && walked.through_link) {
        return failed(ENOENT, false);
    }
    const int folder = walked.folder.get();
    const char* name = walked.name.c_str();
    constexpr int FLAGS = O_WRONLY | O_APPEND | O_NOFOLLOW | CONTENT_FLAGS;
    Fd fd;
    if (!walked.exists) {
        const MadeFile made = made_in(folder, APPENDED_FILE_MODE);
        fd = Fd(openat(folder, name, FLAGS | O_CREAT | O_EXCL, made.mode));
        if (fd.valid()) {
            give_made(fd.get(), made);
        } else if (errno != EEXIST) {
            return failed(errno, false);
        }
    }
    if (!fd.valid()) {
        fd = Fd(openat(folder, name, FLAGS));
    }
    struct stat st {};
    if (!fd.valid()) {
        return failed(errno, false);
    }
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return failed(NOT_REGULAR, false);
    }
    if (planted_file(folder, st)) {
        return failed(FOREIGN_FILE, false);
    }
    std::string record(line);
    record += '\n';
    ssize_t written = -1;
    do {
        written = ::write(fd.get(), record.data(), record.size());
    } while (written < 0 && errno == EINTR);
    if (written == static_cast<ssize_t>(record.size())) {
        if (!fd.close()) {
            return failed(errno, false);
        }
        return true;
    }
    const int error = written < 0 ? errno : ENOSPC;
    if (written > 0) {
        // A full disk took only the start of the line. It is taken back while nothing has come
        // after it, so that no torn line is left for the next line to glue onto.
        const off_t end = ::lseek(fd.get(), 0, SEEK_CUR);
        struct stat now {};
        if (end >= written && fstat(fd.get(), &now) == 0 && now.st_size == end) {
            (void)!::ftruncate(fd.get(), end - written);
        }
    }
    return failed(error, false);
}

bool LinuxFiles::replace(const std::string& name, std::string_view bytes) {
    WalkedPath walked;
    WalkFailure failure;
    if (!walk_path(path_of(name), walked, failure)) {
        return failed(failure.error, false);
    }
    const std::string& base = walked.name;
    const Fd folder(openat(walked.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid()) {
        return failed(errno, false);
    }
    struct stat old {};
    const bool exists = fstatat(folder.get(), base.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    // Nothing is made at the end of a link that leads nowhere.
    if (!exists && (errno != ENOENT || walked.through_link)) {
        return failed(errno, false);
    }
    Fd file;
    if (exists) {
        // Nothing is written over a special file, or through a link that appeared meanwhile.
        if (!S_ISREG(old.st_mode)) {
            return failed(S_ISLNK(old.st_mode) ? ELOOP : NOT_REGULAR, false);
        }
        // The file's own permissions count, whatever the folder's are.
        file = Fd(openat(folder.get(), base.c_str(), O_WRONLY | O_NOFOLLOW | CONTENT_FLAGS));
        struct stat opened {};
        if (!file.valid()) {
            return failed(errno, false);
        }
        if (fstat(file.get(), &opened) != 0 || !same_file(opened, old)) {
            return failed(EAGAIN, false);
        }
        if (planted_file(folder.get(), opened)) {
            return failed(FOREIGN_FILE, false);
        }
    }
    if (locked_target_ == lock_key(folder.get(), base)) {
        // The one name that saves under the lock used to share: what a run killed outright left.
        unlinkat(folder.get(), (base + ".tmp").c_str(), 0);
    }
    int error = 0;
    switch (
        write_beside(folder.get(), base, bytes, exists ? &old : nullptr, unnamed_copies_, error)) {
        case Written::done:
            return true;
        case Written::failed:
        case Written::unsupported:
            return failed(error, false);
        case Written::folder_refuses:
            break;
    }
    if (!exists) {
        return failed(error, false);
    }
    if (!write_in_place(file.get(), bytes)) {
        return failed(errno, false);
    }
    return true;
}

std::unique_ptr<FileReader> LinuxFiles::open_text(const std::string& name) {
    for (const std::string& folder : document_folders_) {
        Found found = Found::unreadable;
        int error = 0;
        std::string path = folder;
        path += '/';
        path += name;
        Fd fd = open_regular(path, found, error);
        if (found == Found::regular) {
            return std::make_unique<LinuxFileReader>(std::move(fd));
        }
    }
    return nullptr;
}

LockStatus LinuxFiles::lock(const std::string& name, LockWait wait) {
    if (!locked_target_.empty()) {
        return LockStatus::held;
    }
    WalkedPath walked;
    WalkFailure failure;
    if (!walk_path(path_of(name), walked, failure)) {
        return failed(failure.error, LockStatus::unavailable);
    }
    struct stat st {};
    const bool exists =
        fstatat(walked.folder.get(), walked.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    // No lock file is made beside a device, a FIFO or a folder, nor at the end of a link that
    // leads nowhere.
    if (exists ? !S_ISREG(st.st_mode) : walked.through_link) {
        return failed(exists ? NOT_REGULAR : ENOENT, LockStatus::unavailable);
    }
    const Fd folder(openat(walked.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid()) {
        return failed(errno, LockStatus::unavailable);
    }
    const Deadline deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(lock_wait_ms_);
    int error = 0;
    Fd lock_file =
        open_lock_file(folder.get(), walked.name + ".lock", exists ? &st : nullptr, error);
    if (!lock_file.valid()) {
        return failed(error, LockStatus::unavailable);
    }
    switch (wait_for_lock(lock_file.get(), deadline, wait)) {
        case Waited::held:
            break;
        case Waited::timed_out:
            return failed(EAGAIN, LockStatus::timed_out);
        case Waited::interrupted:
            return failed(EINTR, LockStatus::interrupted);
        case Waited::failed:
            return failed(errno, LockStatus::unavailable);
    }
    lock_file_fd_ = lock_file.release();
    locked_target_ = lock_key(folder.get(), walked.name);
    return LockStatus::held;
}

void LinuxFiles::unlock() {
    Fd held(std::exchange(lock_file_fd_, -1));
    release(held);
    locked_target_.clear();
}

std::string LinuxFiles::last_problem() const {
    return last_error_ == 0 ? std::string() : problem_text(last_error_);
}

std::string LinuxFiles::lock_key(int folder, const std::string& name) {
    struct stat st {};
    if (fstat(folder, &st) != 0) {
        return {};
    }
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + "/" + name;
}

}  // namespace platform

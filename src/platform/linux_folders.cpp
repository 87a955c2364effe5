/*
 * Makes, lists, writes, moves and removes files and folders at paths, and holds one lock file.
 * Paths handled here go through walk_path first, and the work is then done on the last name
 * relative to an open folder descriptor, so that a folder renamed meanwhile does not lead it
 * elsewhere. Reading and appending go to `files_`, and `files_failed_` tells last_problem() which
 * of the two objects knows the reason of a failure. The lock's descriptor lives in `lock_fd_` from
 * lock() until unlock() or the destructor.
 */
#include "platform/linux_folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>

#include "platform/fd_write.h"
#include "platform/linux_session.h"
#include "platform/path_walk.h"

namespace platform {
namespace {

constexpr int NAME_TRIES = 16;
constexpr mode_t FOLDER_MODE = 0750;
constexpr mode_t LOCK_FILE_MODE = 0200;
constexpr long LOCK_PAUSE_NS = 2'000'000;

// A file or folder made in `folder` takes its group; where the folder grants its group write (a
// folder the users of one group share), the group gets what the owner has.
void give_folders_group(int folder, int fd, mode_t mode) {
    struct stat st {};
    if (fstat(folder, &st) != 0) {
        (void)!fchmod(fd, mode);
        return;
    }
    (void)!fchown(fd, static_cast<uid_t>(-1), st.st_gid);
    // The owner's bits move down to the group's place: 0750 gives 0070 and so 0770 in a shared
    // folder, and a lock file's 0200 becomes 0220.
    const mode_t shared = (st.st_mode & S_IWGRP) != 0 ? (mode & 0700) >> 3 : 0;
    (void)!fchmod(fd, static_cast<mode_t>(mode | shared));
}

std::string random_suffix() {
    static constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char noise[10];
    // GRND_NONBLOCK makes the call fail rather than wait for the kernel's source; a failure or a
    // short count falls back on the clock and process number.
    if (getrandom(noise, sizeof noise, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof noise)) {
        auto state = static_cast<unsigned long long>(
            std::chrono::steady_clock::now().time_since_epoch().count() ^ getpid());
        for (unsigned char& byte : noise) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            // The high bits are taken, as the low bits of such a generator repeat after few steps.
            byte = static_cast<unsigned char>(state >> 33);
        }
    }
    std::string letters;
    for (const unsigned char byte : noise) {
        // The size less one leaves out the closing null, so 36 characters remain: a byte of 200
        // gives index 20, the letter u.
        letters += LETTERS[byte % (sizeof LETTERS - 1)];
    }
    return letters;
}

// Opens the folder a walked path's last part stands in, for making and renaming files there.
Fd open_folder_of(const WalkedPath& walked) {
    return Fd(openat(walked.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// Opens the folder a path leads to itself.
Fd open_folder(const std::string& path, int& error) {
    WalkedPath walked;
    WalkFailure failure;
    if (!walk_path(path, walked, failure)) {
        error = failure.error;
        return Fd();
    }
    // O_NOFOLLOW refuses a link put under the last name after the walk.
    Fd fd(openat(walked.folder.get(), walked.name.c_str(),
                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
        error = errno;
    }
    return fd;
}

}  // namespace

LinuxFolders::~LinuxFolders() {
    unlock();
}

bool LinuxFolders::is_folder(const std::string& path) {
    int error = 0;
    // The folder is opened for reading, so one that the run may not read counts as no folder. The
    // reason is dropped, not kept for last_problem().
    return open_folder(path, error).valid();
}

bool LinuxFolders::make_folder(const std::string& path) {
    WalkedPath walked;
    WalkFailure failure;
    if (!walk_path(path, walked, failure)) {
        return failed(failure.error, false);
    }
    const Fd parent = open_folder_of(walked);
    if (!parent.valid()) {
        return failed(errno, false);
    }
    if (mkdirat(parent.get(), walked.name.c_str(), FOLDER_MODE) != 0) {
        // A folder already there is a success, and its group and mode stay as they are.
        if (errno == EEXIST && is_folder(path)) {
            return true;
        }
        return failed(errno, false);
    }
    const Fd made(
        openat(parent.get(), walked.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (made.valid()) {
        // mkdirat applied the umask; this sets the mode past it. Failing to open the new folder
        // only skips this step.
        give_folders_group(parent.get(), made.get(), FOLDER_MODE);
    }
    return true;
}

std::vector<std::string> LinuxFolders::names(const std::string& folder) {
    std::vector<std::string> found;
    int error = 0;
    Fd fd = open_folder(folder, error);
    if (!fd.valid()) {
        return failed(error, found);
    }
    // closedir() will close the descriptor the stream was given, so the stream gets a copy and
    // `fd` stays usable for fstatat.
    const int listed = dup(fd.get());
    DIR* dir = listed >= 0 ? fdopendir(listed) : nullptr;
    if (dir == nullptr) {
        if (listed >= 0) {
            close(listed);
        }
        return failed(errno, found);
    }
    while (const dirent* entry = readdir(dir)) {
        struct stat st {};
        // Links, subfolders and devices are left out, as is an entry that vanished since it was
        // listed.
        if (fstatat(fd.get(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode)) {
            found.emplace_back(entry->d_name);
        }
    }
    closedir(dir);
    // readdir gives no useful order. This one goes by byte value, so capitals come before small
    // letters.
    std::sort(found.begin(), found.end());
    return found;
}

PathStatus LinuxFolders::read(const std::string& path, std::string& bytes, std::size_t limit) {
    const PathStatus status = files_.read_path(path, bytes, limit);
    files_failed_ = status != PathStatus::ok;
    return status;
}

bool LinuxFolders::write(const std::string& path, std::string_view bytes, unsigned mode,
                         bool replace) {
    WalkedPath walked;
    WalkFailure failure;
    if (!walk_path(path, walked, failure)) {
        return failed(failure.error, false);
    }
    if (walked.through_link) {
        return failed(ELOOP, false);
    }
    const Fd folder = open_folder_of(walked);
    if (!folder.valid()) {
        return failed(errno, false);
    }
    struct stat old {};
    // This check only refuses early; without `replace`, the linkat below decides, as a file may
    // still appear in between.
    if (fstatat(folder.get(), walked.name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!replace) {
            return failed(EEXIST, false);
        }
        if (!S_ISREG(old.st_mode)) {
            return failed(NOT_REGULAR, false);
        }
    }
    Fd fd;
    std::string temporary;
    int error = EEXIST;
    for (int tries = 0; tries < NAME_TRIES && error == EEXIST; ++tries) {
        temporary = "." + walked.name + ".tmp." + random_suffix();
        // The file starts out private to the owner and gets its final mode only after it is
        // created.
        fd = Fd(openat(folder.get(), temporary.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        error = fd.valid() ? 0 : errno;
    }
    if (error != 0) {
        return failed(error, false);
    }
    // From here every way out must pass forget_temporary_file(), so the steps below note failures
    // in `ok` and `error` instead of returning.
    watch_temporary_file(folder.get(), temporary);
    // The mask drops write bits for group and others; only the folder can give the group's back. A
    // mode of 0666 becomes 0644, then 0664 in a shared folder.
    give_folders_group(folder.get(), fd.get(), static_cast<mode_t>(mode & 0755));
    // The content is flushed before it gets its final name, so that a power cut cannot leave that
    // name on unwritten data.
    bool ok = write_all(fd.get(), bytes) && fsync(fd.get()) == 0;
    error = ok ? 0 : errno;
    // close() stands first so that it runs even after a failed write. If it alone fails, `error`
    // is still 0 and EIO is reported below.
    ok = fd.close() && ok;
    if (ok) {
        // Without `replace`, linking the new name keeps a file that came meanwhile.
        const int moved =
            replace ? renameat(folder.get(), temporary.c_str(), folder.get(), walked.name.c_str())
                    : linkat(folder.get(), temporary.c_str(), folder.get(), walked.name.c_str(), 0);
        ok = moved == 0;
        error = ok ? 0 : errno;
    }
    // A rename uses up the temporary name, but a link leaves it as a second name, to be removed
    // after success too.
    if (!ok || !replace) {
        unlinkat(folder.get(), temporary.c_str(), 0);
    }
    forget_temporary_file();
    if (!ok) {
        return failed(error == 0 ? EIO : error, false);
    }
    // Flushes the folder's entry for the new name; the result does not count, as the file is
    // already in place.
    fsync(folder.get());
    return true;
}

bool LinuxFolders::remove(const std::string& path) {
    WalkedPath walked;
    WalkFailure failure;
    if (!walk_path(path, walked, failure)) {
        return failed(failure.error, false);
    }
    // Without AT_REMOVEDIR this refuses folders. A name that does not exist is a failure too.
    if (unlinkat(walked.folder.get(), walked.name.c_str(), 0) != 0) {
        return failed(errno, false);
    }
    return true;
}

bool LinuxFolders::move(const std::string& from, const std::string& to) {
    WalkedPath source;
    WalkedPath target;
    WalkFailure failure;
    if (!walk_path(from, source, failure) || !walk_path(to, target, failure)) {
        return failed(failure.error, false);
    }
    const Fd source_folder = open_folder_of(source);
    const Fd target_folder = open_folder_of(target);
    if (!source_folder.valid() || !target_folder.valid()) {
        return failed(errno, false);
    }
    // Checking for the target and renaming are one step here, so a file that appears at the last
    // moment is not replaced.
    if (renameat2(source_folder.get(), source.name.c_str(), target_folder.get(),
                  target.name.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    // Only these two errors lead to the fallback; an existing target (EEXIST) or another file
    // system (EXDEV) ends the move.
    if (errno != EINVAL && errno != ENOSYS) {
        return failed(errno, false);
    }
    // A file system without the flag: a second name, which never replaces one, then the first
    // name goes.
    if (linkat(source_folder.get(), source.name.c_str(), target_folder.get(), target.name.c_str(),
               0) != 0) {
        return failed(errno, false);
    }
    // If this fails, the file stands under both names and the move is reported as failed.
    if (unlinkat(source_folder.get(), source.name.c_str(), 0) != 0) {
        return failed(errno, false);
    }
    return true;
}

bool LinuxFolders::append_line(const std::string& path, std::string_view line) {
    const bool ok = files_.append_line(path, line);
    files_failed_ = !ok;
    return ok;
}

LockStatus LinuxFolders::lock(const std::string& path, int wait_ms) {
    // One object holds one lock at a time: while it is held, any path gets this answer, so
    // unlock() must come before locking another.
    if (lock_fd_ >= 0) {
        return LockStatus::held;
    }
    WalkedPath walked;
    WalkFailure failure;
    if (!walk_path(path, walked, failure)) {
        return failed(failure.error, LockStatus::unavailable);
    }
    const Fd folder = open_folder_of(walked);
    if (!folder.valid()) {
        return failed(errno, LockStatus::unavailable);
    }
    constexpr int FLAGS = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // O_EXCL tells a file made here, which gets its group and mode, from one already there, which
    // keeps its own.
    Fd fd(openat(folder.get(), walked.name.c_str(), FLAGS | O_CREAT | O_EXCL, LOCK_FILE_MODE));
    if (fd.valid()) {
        give_folders_group(folder.get(), fd.get(), LOCK_FILE_MODE);
    } else if (errno == EEXIST) {
        fd = Fd(openat(folder.get(), walked.name.c_str(), FLAGS));
    }
    struct stat st {};
    if (!fd.valid()) {
        return failed(errno, LockStatus::unavailable);
    }
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return failed(NOT_REGULAR, LockStatus::unavailable);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    for (;;) {
        // Zeroed fields matter: a start and length of 0 cover the whole file, and this kind of
        // lock requires l_pid to be 0.
        struct flock request {};
        request.l_type = F_WRLCK;
        request.l_whence = SEEK_SET;
        if (fcntl(fd.get(), F_OFD_SETLK, &request) == 0) {
            break;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EACCES) {
            return failed(errno, LockStatus::unavailable);
        }
        // Looked at only after a failed try, so a free lock is granted even when a signal has been
        // recorded.
        if (recorded_signal() != 0) {
            return failed(EINTR, LockStatus::interrupted);
        }
        // The deadline also comes after the try, so a `wait_ms` of 0 still makes one attempt.
        if (std::chrono::steady_clock::now() >= deadline) {
            return failed(EAGAIN, LockStatus::timed_out);
        }
        const timespec pause{0, LOCK_PAUSE_NS};
        nanosleep(&pause, nullptr);
    }
    // Takes the descriptor out of `fd`, whose end would otherwise close it and drop the lock.
    lock_fd_ = fd.release();
    return LockStatus::held;
}

void LinuxFolders::unlock() {
    if (lock_fd_ < 0) {
        return;
    }
    // The member is reset first, so a second unlock(), or the destructor after one, does nothing.
    // The lock file itself stays: if it were removed, one run could lock the old file and another
    // a new one under the same name.
    Fd held(std::exchange(lock_fd_, -1));
    struct flock request {};
    request.l_type = F_UNLCK;
    request.l_whence = SEEK_SET;
    fcntl(held.get(), F_OFD_SETLK, &request);
}

std::string LinuxFolders::last_problem() const {
    if (files_failed_) {
        return files_.last_problem();
    }
    return last_error_ == 0 ? std::string() : problem_text(last_error_);
}

}  // namespace platform

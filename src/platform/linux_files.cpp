#include "platform/linux_files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>

#include "platform/fd_write.h"
#include "platform/linux_session.h"

namespace platform {
namespace {

// Links followed from one name before it counts as a loop, as the kernel counts them.
constexpr int MAX_LINKS = 40;
constexpr std::size_t READ_PIECE = 4096;

// Flags for every file opened for its content: a FIFO or device under the name must neither
// block the open nor become the run's terminal, and no descriptor outlives an exec.
constexpr int CONTENT_FLAGS = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            close();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    // Closes now; false when closing reported an error (a write that never reached the disk).
    bool close() {
        const int fd = std::exchange(fd_, -1);
        return fd < 0 || ::close(fd) == 0;
    }

  private:
    int fd_ = -1;
};

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path of the file that a path leads to through the symbolic links of its last component;
// that file need not exist yet. Nothing when the links go round or cannot be read.
std::optional<std::string> resolve_links(std::string path) {
    for (int followed = 0; followed <= MAX_LINKS; ++followed) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return path;
        }
        std::string link(PATH_MAX, '\0');
        const ssize_t length = readlink(path.c_str(), link.data(), link.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= link.size()) {
            return std::nullopt;
        }
        link.resize(static_cast<std::size_t>(length));
        if (link.front() == '/') {
            path = std::move(link);
        } else {
            path = folder_of(path);
            path += '/';
            path += link;
        }
    }
    return std::nullopt;
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Opens a regular file for reading. Anything else under the name is not even opened when it
// can be told beforehand, and is refused by fstat when it was swapped in meanwhile.
Fd open_regular(const std::string& path, ReadStatus& status) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        status = errno == ENOENT ? ReadStatus::missing : ReadStatus::unreadable;
        return Fd();
    }
    if (!S_ISREG(st.st_mode)) {
        status = ReadStatus::unreadable;
        return Fd();
    }
    Fd fd(::open(path.c_str(), O_RDONLY | CONTENT_FLAGS));
    if (!fd.valid()) {
        status = errno == ENOENT ? ReadStatus::missing : ReadStatus::unreadable;
        return Fd();
    }
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        status = ReadStatus::unreadable;
        return Fd();
    }
    status = ReadStatus::ok;
    return fd;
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

enum class Written { done, failed, folder_refuses };

// Writes the content to `temporary` in the folder and renames it over `base`. A signal that ends
// the run meanwhile removes the temporary file.
Written write_beside(int folder, const std::string& base, const std::string& temporary,
                     std::string_view bytes, const struct stat* old) {
    watch_temporary_file(folder, temporary);
    // A leftover of a run that was killed outright.
    unlinkat(folder, temporary.c_str(), 0);
    const mode_t mode = old != nullptr ? (old->st_mode & 0777) : 0666;
    Fd fd(openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                 mode));
    if (!fd.valid()) {
        const int error = errno;
        forget_temporary_file();
        return folder_refuses(error) ? Written::folder_refuses : Written::failed;
    }
    bool ok = write_all(fd.get(), bytes);
    if (ok && old != nullptr) {
        keep_owner(fd.get(), *old);
        // After the owner: a change of owner clears the set-id bits.
        ok = fchmod(fd.get(), old->st_mode & 07777) == 0;
    }
    ok = ok && fsync(fd.get()) == 0;
    ok = fd.close() && ok;
    int rename_error = 0;
    if (ok && renameat(folder, temporary.c_str(), folder, base.c_str()) == 0) {
        forget_temporary_file();
        // The rename is in place; flushing the folder makes it last through a power cut.
        fsync(folder);
        return Written::done;
    }
    if (ok) {
        rename_error = errno;
    }
    unlinkat(folder, temporary.c_str(), 0);
    forget_temporary_file();
    return folder_refuses(rename_error) ? Written::folder_refuses : Written::failed;
}

bool wait_for_lock(int fd) {
    struct flock request {};
    request.l_type = F_WRLCK;
    request.l_whence = SEEK_SET;
    int result = 0;
    do {
        result = fcntl(fd, F_OFD_SETLKW, &request);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

// Opens, or makes, the lock file beside a file. A new one takes the file's permission bits and
// group, so that every run that may write the file may take the lock too.
Fd open_lock_file(const std::string& path, const struct stat* file) {
    constexpr int FLAGS = O_RDWR | O_NOFOLLOW | CONTENT_FLAGS;
    const mode_t mode = file != nullptr ? (file->st_mode & 0666) : 0666;
    Fd fd(::open(path.c_str(), FLAGS | O_CREAT | O_EXCL, mode));
    if (fd.valid()) {
        if (file != nullptr) {
            (void)!fchown(fd.get(), static_cast<uid_t>(-1), file->st_gid);
            (void)!fchmod(fd.get(), mode);
        }
    } else if (errno == EEXIST) {
        fd = Fd(::open(path.c_str(), FLAGS));
    }
    struct stat st {};
    if (fd.valid() && (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))) {
        return Fd();
    }
    return fd;
}

// Locks a regular file itself, when the run may write it. A file renamed over while this run
// waited is not the file any more: then the one that stands there now is locked.
Fd lock_file_itself(const std::string& path) {
    for (int attempt = 0; attempt < MAX_LINKS; ++attempt) {
        struct stat st {};
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            return Fd();
        }
        Fd fd(::open(path.c_str(), O_RDWR | CONTENT_FLAGS));
        if (!fd.valid() || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
            !wait_for_lock(fd.get())) {
            return Fd();
        }
        struct stat now {};
        if (stat(path.c_str(), &now) == 0 && same_file(now, st)) {
            return fd;
        }
    }
    return Fd();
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
    ReadStatus status = ReadStatus::unreadable;
    const Fd fd = open_regular(path_of(name), status);
    if (!fd.valid()) {
        return status;
    }
    std::string content;
    char buffer[READ_PIECE];
    while (content.size() < limit) {
        const ssize_t count =
            ::read(fd.get(), buffer, std::min(sizeof buffer, limit - content.size()));
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return ReadStatus::unreadable;
        }
        if (count == 0) {
            break;
        }
        content.append(buffer, static_cast<std::size_t>(count));
    }
    bytes = std::move(content);
    return ReadStatus::ok;
}

bool LinuxFiles::replace(const std::string& name, std::string_view bytes) {
    const std::optional<std::string> target = resolve_links(path_of(name));
    if (!target) {
        return false;
    }
    const std::string base = base_of(*target);
    const Fd folder(::open(folder_of(*target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid()) {
        return false;
    }
    struct stat old {};
    const bool exists = fstatat(folder.get(), base.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) {
        return false;
    }
    Fd file;
    if (exists) {
        // Nothing is written over a special file, or through a link that appeared meanwhile.
        if (!S_ISREG(old.st_mode)) {
            return false;
        }
        // The file's own permissions count, whatever the folder's are.
        file = Fd(openat(folder.get(), base.c_str(), O_WRONLY | O_NOFOLLOW | CONTENT_FLAGS));
        struct stat opened {};
        if (!file.valid() || fstat(file.get(), &opened) != 0 || !same_file(opened, old)) {
            return false;
        }
    }
    // Under the lock one fixed name serves every save, so that a run killed outright leaves
    // at most one leftover, which the next save removes; without it, names must not meet.
    const bool locked = locked_target_ == *target;
    const std::string temporary =
        base + (locked ? ".tmp" : ".tmp." + std::to_string(static_cast<long>(getpid())));
    switch (write_beside(folder.get(), base, temporary, bytes, exists ? &old : nullptr)) {
        case Written::done:
            return true;
        case Written::failed:
            return false;
        case Written::folder_refuses:
            break;
    }
    return exists && write_in_place(file.get(), bytes);
}

std::unique_ptr<FileReader> LinuxFiles::open_text(const std::string& name) {
    for (const std::string& folder : document_folders_) {
        ReadStatus status = ReadStatus::unreadable;
        std::string path = folder;
        path += '/';
        path += name;
        Fd fd = open_regular(path, status);
        if (fd.valid()) {
            return std::make_unique<LinuxFileReader>(std::move(fd));
        }
    }
    return nullptr;
}

bool LinuxFiles::lock(const std::string& name) {
    if (!locked_target_.empty()) {
        return true;
    }
    const std::optional<std::string> target = resolve_links(path_of(name));
    if (!target) {
        return false;
    }
    struct stat st {};
    const bool exists = stat(target->c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        return false;  // no lock file is made beside a device, a FIFO or a folder
    }
    Fd lock_file = open_lock_file(*target + ".lock", exists ? &st : nullptr);
    if (lock_file.valid() && !wait_for_lock(lock_file.get())) {
        lock_file.close();
    }
    Fd locked_file = lock_file_itself(*target);
    if (!lock_file.valid() && !locked_file.valid()) {
        return false;
    }
    lock_file_fd_ = lock_file.release();
    locked_file_fd_ = locked_file.release();
    locked_target_ = *target;
    return true;
}

void LinuxFiles::unlock() {
    // Released before the close: a child forked meanwhile shares the descriptions, and a lock
    // that only closing would release lasts as long as its copies.
    for (int* fd : {&locked_file_fd_, &lock_file_fd_}) {
        if (*fd >= 0) {
            struct flock request {};
            request.l_type = F_UNLCK;
            request.l_whence = SEEK_SET;
            fcntl(*fd, F_OFD_SETLK, &request);
            ::close(*fd);
            *fd = -1;
        }
    }
    locked_target_.clear();
}

}  // namespace platform

#include "platform/linux_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

bool write_whole(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

void close_keeping_errno(int fd) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
}

}  // namespace

LinuxFiles::~LinuxFiles() {
    unlock();
}

ReadStatus LinuxFiles::read(const std::string& name, std::string& bytes) {
    const int fd = ::open(path_of(name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT ? ReadStatus::missing : ReadStatus::unreadable;
    }
    std::string content;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            close_keeping_errno(fd);
            return ReadStatus::unreadable;
        }
        if (count == 0) {
            break;
        }
        content.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
    bytes = std::move(content);
    return ReadStatus::ok;
}

bool LinuxFiles::replace(const std::string& name, std::string_view bytes) {
    const std::string path = path_of(name);
    const std::string temporary = path + ".tmp." + std::to_string(getpid());
    ::unlink(temporary.c_str());  // left behind by an earlier run with the same process id
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        return false;
    }
    bool ok = write_whole(fd, bytes) && fsync(fd) == 0;
    struct stat old {};
    if (ok && stat(path.c_str(), &old) == 0) {
        ok = fchmod(fd, old.st_mode & 07777) == 0;
    }
    ok = ::close(fd) == 0 && ok;
    if (ok) {
        ok = ::rename(temporary.c_str(), path.c_str()) == 0;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename is in place; flushing the directory makes it last through a power cut.
    const int directory = ::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        fsync(directory);
        ::close(directory);
    }
    return true;
}

bool LinuxFiles::lock() {
    if (lock_fd_ >= 0) {
        return true;
    }
    const int fd = ::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    int result = 0;
    do {
        result = flock(fd, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        ::close(fd);
        return false;
    }
    lock_fd_ = fd;
    return true;
}

void LinuxFiles::unlock() {
    if (lock_fd_ < 0) {
        return;
    }
    flock(lock_fd_, LOCK_UN);
    ::close(lock_fd_);
    lock_fd_ = -1;
}

}  // namespace platform

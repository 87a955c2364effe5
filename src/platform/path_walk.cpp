/*
 * Resolves a path one part at a time, so that each symbolic link can be checked before it is
 * followed. walk_path keeps a queue of parts still to go and a descriptor of the folder it stands
 * in; a link's target is split by push_parts and put at the front of the queue. The walk stops at
 * the last part without entering it and hands over its folder and name. Descriptors are owned by
 * Fd, so every early return closes them.
 */
#include "platform/path_walk.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

namespace platform {
namespace {

// Links followed on one walk before it counts as a loop, as the kernel counts them.
constexpr int MAX_LINKS = 40;

// O_PATH with O_NOFOLLOW opens a link itself instead of its target, so owner and text are both
// taken from one descriptor, even if the name is changed meanwhile. O_PATH also needs no read
// permission and does not wait on a FIFO.
constexpr int STEP_FLAGS = O_PATH | O_NOFOLLOW | O_CLOEXEC;

// A link that a walk follows: its own, or root's. Anybody else's may lead where its maker could
// not go, into the run's own files, as the kernel's rule for sticky folders has it.
bool trusted_link(const struct stat& link) {
    return link.st_uid == geteuid() || link.st_uid == 0;
}

// The parts of a path in order; a path that ends in a slash ends in ".".
void push_parts(std::deque<std::string>& parts, const std::string& path) {
    // Collected apart and inserted in one go, which keeps the order: a link to "p/q" met with "r"
    // still queued leaves p, q, r.
    std::deque<std::string> ahead;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        std::string part = path.substr(start, end - start);
        const bool last = slash == std::string::npos;
        if (!part.empty() && part != ".") {
            // "a//b/" gives a, b and "."; the closing "." makes the walk enter b, which therefore
            // has to be a folder. A lone "." gives no parts, because start is still 0.
            ahead.push_back(std::move(part));
        } else if (last && start > 0) {
            ahead.push_back(".");
        }
        if (last) {
            break;
        }
        start = slash + 1;
    }
    parts.insert(parts.begin(), ahead.begin(), ahead.end());
}

bool read_link(int entry, std::string& link) {
    link.assign(PATH_MAX, '\0');
    const ssize_t length = readlinkat(entry, "", link.data(), link.size());
    // A result that fills the whole buffer may have been cut off, so it counts as unreadable. An
    // empty one does too, which lets the caller look at link.front().
    if (length <= 0 || static_cast<std::size_t>(length) >= link.size()) {
        return false;
    }
    link.resize(static_cast<std::size_t>(length));
    return true;
}

}  // namespace

// The source is left at -1, so its destructor closes nothing.
Fd::Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Fd& Fd::operator=(Fd&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

int Fd::release() {
    return std::exchange(fd_, -1);
}

bool Fd::close() {
    // The member is cleared before the close, so a second call or the destructor cannot close a
    // number that has since been reused. With nothing open the result is true.
    const int fd = std::exchange(fd_, -1);
    return fd < 0 || ::close(fd) == 0;
}

bool walk_path(const std::string& path, WalkedPath& walked, WalkFailure& failure) {
    std::vector<WalkedFolder> folders;
    return walk_path(path, walked, failure, folders);
}

bool walk_path(const std::string& path, WalkedPath& walked, WalkFailure& failure,
               std::vector<WalkedFolder>& folders) {
    folders.clear();
    // Keeps the folder that the walk stands in now, with the path walked to it.
    std::string where;
    // Adds a folder just entered to the list; an empty part stands for the starting folder, whose
    // path is already in place. Walking "/a/b" lists "/" and "/a", while b is only named in the
    // result.
    const auto entered = [&](int fd, const std::string& part) {
        if (part == "/") {
            where.assign(1, '/');
        } else if (part == "..") {
            if (const std::size_t slash = where.find_last_of('/'); slash != std::string::npos) {
                where.erase(slash == 0 ? 1 : slash);
            }
        } else if (!part.empty()) {
            if (!where.ends_with('/')) {
                where.push_back('/');
            }
            where.append(part);
        }
        WalkedFolder folder{};
        if (::fstat(fd, &folder.st) != 0) {
            return false;
        }
        folder.path = where;
        folders.push_back(std::move(folder));
        return true;
    };
    if (path.empty()) {
        failure.error = ENOENT;
        return false;
    }
    std::deque<std::string> parts;
    push_parts(parts, path);
    Fd folder(::open(path.front() == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (path.front() != '/') {
        where.push_back('.');
    }
    if (!folder.valid() || !entered(folder.get(), path.front() == '/' ? "/" : "")) {
        failure.error = errno;
        return false;
    }
    if (parts.empty()) {
        parts.push_back(".");  // the path is the root folder itself
    }
    int links = 0;
    bool through_link = false;
    while (!parts.empty()) {
        std::string part = std::move(parts.front());
        parts.pop_front();
        const bool last = parts.empty();
        Fd entry(openat(folder.get(), part.c_str(), STEP_FLAGS));
        struct stat st {};
        if (!entry.valid() || fstat(entry.get(), &st) != 0) {
            // Only a missing last part is a success, so that a caller can create it. If "log"
            // links to "/x/new" and new is missing, the result is folder /x, name "new", exists
            // false and through_link true.
            if (last && errno == ENOENT) {
                walked = WalkedPath{std::move(folder), std::move(part), false, through_link};
                return true;
            }
            failure.error = errno;
            return false;
        }
        if (S_ISLNK(st.st_mode)) {
            std::string link;
            if (!trusted_link(st)) {
                failure.error = FOREIGN_LINK;
                return false;
            }
            // The 40th link is still followed and the 41st fails, which ends links that lead round
            // to each other.
            if (++links > MAX_LINKS || !read_link(entry.get(), link)) {
                failure.error = ELOOP;
                return false;
            }
            // A relative target needs no change of folder: it counts from the folder that holds
            // the link, where the walk still stands.
            if (link.front() == '/') {
                folder = Fd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (!folder.valid() || !entered(folder.get(), "/")) {
                    failure.error = errno;
                    return false;
                }
            }
            push_parts(parts, link);
            if (parts.empty()) {
                parts.push_back(".");
            }
            // Stays true once set, however many parts the target adds; a link in the middle of the
            // path does not set it.
            through_link = last || through_link;
            continue;
        }
        if (last) {
            walked = WalkedPath{std::move(folder), std::move(part), true, through_link};
            return true;
        }
        if (!S_ISDIR(st.st_mode)) {
            failure.error = ENOTDIR;
            return false;
        }
        folder = std::move(entry);
        // A link target ending in a slash can leave a "." in mid-walk; it is the same folder, so
        // it is not listed twice.
        if (part != "." && !entered(folder.get(), part)) {
            failure.error = errno;
            return false;
        }
    }
    failure.error = ENOENT;
    return false;
}

// The module's own codes are negative and errno values positive, so one int carries both.
std::string problem_text(int error) {
    if (error == FOREIGN_LINK) {
        return "a link of another user's in the path";
    }
    if (error == NOT_REGULAR) {
        return "not a regular file";
    }
    if (error == FOREIGN_FILE) {
        return "another user's file in a folder all may write";
    }
    return std::strerror(error);
}

}  // namespace platform

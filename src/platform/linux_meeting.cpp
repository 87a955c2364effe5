#include "platform/linux_meeting.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/path_walk.h"
#include "platform/printable.h"

namespace platform {
namespace {

constexpr mode_t FOLDER_MODE = 0700;
constexpr mode_t SOCKET_MODE = 0600;
constexpr int BACKLOG = 16;
// Longer folders are cut in problem lines.
constexpr std::size_t SHOWN_FOLDER = 200;
constexpr std::size_t RECEIVE_PIECE = 4096;

// Holds the folder's lock while names are made and stale ones removed: every run that binds a
// name, or removes one whose listener is gone, does so under it, so that a probe made under it
// sees either a live listener or none at all.
class FolderLock {
  public:
    explicit FolderLock(int folder_fd) : fd_(folder_fd) {
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FolderLock() { ::flock(fd_, LOCK_UN); }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

  private:
    int fd_;
};

std::optional<sockaddr_un> address_of(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        return std::nullopt;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

Fd stream_socket() {
    return Fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
}

// The run's own user or root.
bool trusted_peer(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer) {
        return false;
    }
    return peer.uid == ::geteuid() || peer.uid == 0;
}

// A connection whose other end closed before it sent anything: another run's look at whether a
// name is alive, or a caller who gave up.
bool ended_unheard(int fd) {
    char byte = 0;
    ssize_t peeked = 0;
    do {
        peeked = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    } while (peeked < 0 && errno == EINTR);
    return peeked == 0 || (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

enum class Probe { answered, refused, missing, other };

// Connects a new socket to the path. `connected` holds it when someone answered.
Probe probe(const std::string& path, Fd& connected) {
    const auto address = address_of(path);
    Fd fd = stream_socket();
    if (!address || !fd.valid()) {
        return Probe::other;
    }
    int result = 0;
    do {
        result = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        connected = std::move(fd);
        return Probe::answered;
    }
    switch (errno) {
        case ECONNREFUSED:
            return Probe::refused;
        case ENOENT:
            return Probe::missing;
        case EAGAIN:  // a listener whose backlog is full: alive, but not to be had now
        default:
            return Probe::other;
    }
}

bool is_socket(const std::string& path, struct stat* found = nullptr) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) {
        return false;
    }
    if (found != nullptr) {
        *found = st;
    }
    return true;
}

// Removes the socket at the path when no one listens on it any more. Under the folder's lock.
void remove_if_stale(const std::string& path) {
    Fd ignored;
    if (is_socket(path) && probe(path, ignored) == Probe::refused) {
        ::unlink(path.c_str());
    }
}

class SocketLink final : public Link {
  public:
    explicit SocketLink(Fd fd) : fd_(std::move(fd)) {}
    SocketLink(const SocketLink&) = delete;
    SocketLink& operator=(const SocketLink&) = delete;

    bool send(std::string_view bytes) override {
        if (gone_ || !send_queued()) {
            return false;
        }
        if (queued_.empty()) {
            const std::size_t sent = send_now(bytes);
            if (gone_) {
                return false;
            }
            bytes.remove_prefix(sent);
        }
        if (queued_.size() + bytes.size() > LINK_QUEUE_MOST) {
            // The peer has stopped taking what it is sent: it gets no more, and sees the end.
            ::shutdown(fd_.get(), SHUT_RDWR);
            give_up();
            return false;
        }
        queued_ += bytes;
        return true;
    }

    bool receive(std::string& bytes, std::size_t limit) override {
        if (!gone_) {
            send_queued();
        }
        bool took = false;
        while (!closed_ && limit > 0) {
            char piece[RECEIVE_PIECE];
            const ssize_t count =
                ::recv(fd_.get(), piece, std::min(limit, sizeof piece), MSG_DONTWAIT);
            if (count > 0) {
                const auto taken = static_cast<std::size_t>(count);
                bytes.append(piece, taken);
                limit -= taken;
                took = true;
            } else if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                break;
            } else if (count == 0 || errno != EINTR) {
                closed_ = true;  // the end, or ECONNRESET: the peer went with bytes of ours unread
            }
        }
        return took || !closed_;
    }

    int handle() const override { return fd_.get(); }

  private:
    // Sends what the kernel takes at once and returns how much it took.
    std::size_t send_now(std::string_view bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t count = ::send(fd_.get(), bytes.data() + sent, bytes.size() - sent,
                                         MSG_NOSIGNAL | MSG_DONTWAIT);
            if (count > 0) {
                sent += static_cast<std::size_t>(count);
            } else if (count < 0 && errno == EINTR) {
                continue;
            } else if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                break;
            } else {
                give_up();  // EPIPE, ECONNRESET: the peer has gone
                break;
            }
        }
        return sent;
    }

    bool send_queued() {
        if (!queued_.empty()) {
            queued_.erase(0, send_now(queued_));
        }
        return !gone_;
    }

    void give_up() {
        gone_ = true;
        queued_.clear();
        queued_.shrink_to_fit();
    }

    Fd fd_;
    std::string queued_;
    bool gone_ = false;    // nothing more is sent
    bool closed_ = false;  // nothing more arrives
};

class SocketListener final : public Listener {
  public:
    SocketListener(Fd fd, std::string path, dev_t device, ino_t inode)
        : fd_(std::move(fd)), path_(std::move(path)), device_(device), inode_(inode) {}
    ~SocketListener() override {
        // While this socket listens no one takes the name over, so the name is still this
        // socket's unless somebody removed it: then it may be a successor's, which stays.
        struct stat st {};
        if (is_socket(path_, &st) && st.st_dev == device_ && st.st_ino == inode_) {
            ::unlink(path_.c_str());
        }
    }
    SocketListener(const SocketListener&) = delete;
    SocketListener& operator=(const SocketListener&) = delete;

    std::unique_ptr<Link> accept() override {
        for (;;) {
            Fd connection(::accept4(fd_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
            if (!connection.valid()) {
                if (errno == EINTR || errno == ECONNABORTED) {
                    continue;
                }
                return nullptr;  // none waiting, or no descriptor to be had
            }
            if (trusted_peer(connection.get()) && !ended_unheard(connection.get())) {
                return std::make_unique<SocketLink>(std::move(connection));
            }
        }
    }

    int handle() const override { return fd_.get(); }

  private:
    Fd fd_;
    std::string path_;
    dev_t device_;
    ino_t inode_;
};

class SocketMeetingPlace final : public MeetingPlace {
  public:
    SocketMeetingPlace(std::string folder, Fd folder_fd)
        : folder_(std::move(folder)), folder_fd_(std::move(folder_fd)) {}

    std::vector<std::string> names() override {
        std::vector<std::string> found;
        const int fd = ::openat(folder_fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* listing = fd < 0 ? nullptr : ::fdopendir(fd);
        if (listing == nullptr) {
            if (fd >= 0) {
                ::close(fd);
            }
            return found;
        }
        while (const dirent* entry = ::readdir(listing)) {
            struct stat st {};
            if (meeting_name_valid(entry->d_name) &&
                ::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISSOCK(st.st_mode)) {
                found.emplace_back(entry->d_name);
            }
        }
        ::closedir(listing);
        // A run killed by SIGKILL (or a crash) leaves its socket behind: only names that someone
        // answers on count, and those no one answers are taken away.
        std::erase_if(found, [this](const std::string& name) {
            const std::string path = path_of(name);
            Fd answered;
            const Probe looked = probe(path, answered);
            if (looked == Probe::refused) {
                const FolderLock lock(folder_fd_.get());
                remove_if_stale(path);
            }
            return looked == Probe::refused || looked == Probe::missing;
        });
        std::sort(found.begin(), found.end());
        return found;
    }

    std::unique_ptr<Listener> listen(const std::string& name) override {
        if (!meeting_name_valid(name)) {
            return nullptr;
        }
        const std::string path = path_of(name);
        const auto address = address_of(path);
        Fd fd = stream_socket();
        if (!address || !fd.valid()) {
            return nullptr;
        }
        // The file that bind makes takes the socket's own mode (less the umask).
        ::fchmod(fd.get(), SOCKET_MODE);
        const FolderLock lock(folder_fd_.get());
        const auto bind_name = [&] {
            return ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address),
                          sizeof *address) == 0;
        };
        if (!bind_name()) {
            if (errno != EADDRINUSE) {
                return nullptr;
            }
            Fd answered;
            const Probe found = is_socket(path) ? probe(path, answered) : Probe::other;
            if (found != Probe::refused && found != Probe::missing) {
                return nullptr;  // a live listener, or something else under the name
            }
            if (found == Probe::refused) {
                ::unlink(path.c_str());
            }
            if (!bind_name()) {
                return nullptr;
            }
        }
        ::chmod(path.c_str(), SOCKET_MODE);
        struct stat st {};
        if (!is_socket(path, &st) || ::listen(fd.get(), BACKLOG) != 0) {
            ::unlink(path.c_str());
            return nullptr;
        }
        return std::make_unique<SocketListener>(std::move(fd), path, st.st_dev, st.st_ino);
    }

    std::unique_ptr<Link> connect(const std::string& name) override {
        if (!meeting_name_valid(name)) {
            return nullptr;
        }
        const std::string path = path_of(name);
        Fd connected;
        const Probe found = probe(path, connected);
        if (found == Probe::refused) {
            // Looked at again under the lock: a listener may have just taken the name over.
            const FolderLock lock(folder_fd_.get());
            remove_if_stale(path);
            return nullptr;
        }
        if (found != Probe::answered || !trusted_peer(connected.get())) {
            return nullptr;
        }
        return std::make_unique<SocketLink>(std::move(connected));
    }

  private:
    std::string path_of(const std::string& name) const { return folder_ + "/" + name; }

    std::string folder_;
    Fd folder_fd_;
};

std::string with_reason(const char* what, int error) {
    return std::string(what) + " (" + printable(std::strerror(error), SHOWN_FOLDER) + ")";
}

std::string mode_text(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Why the folder cannot serve, or nothing when it can; `opened` then holds it.
std::optional<std::string> folder_problem(const std::string& folder, Fd& opened) {
    if (folder.size() > meeting_folder_most()) {
        return "its path is too long for the names of sockets (at most " +
               std::to_string(meeting_folder_most()) + " bytes)";
    }
    // A folder on the way that is another user's link could lead anywhere they chose.
    WalkedPath walked;
    WalkFailure failure;
    if (!walk_path(folder, walked, failure) && failure.error == FOREIGN_LINK) {
        return "a link of another user's is in its path";
    }
    const bool made = ::mkdir(folder.c_str(), FOLDER_MODE) == 0;
    if (!made && errno != EEXIST) {
        return with_reason("it cannot be made", errno);
    }
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        return with_reason("it cannot be looked at", errno);
    }
    if (S_ISLNK(st.st_mode)) {
        return "it is a symbolic link";
    }
    if (!S_ISDIR(st.st_mode)) {
        return "it is not a folder";
    }
    opened = Fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat now {};
    if (!opened.valid() || ::fstat(opened.get(), &now) != 0) {
        return with_reason("it cannot be opened", errno);
    }
    if (now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
        return "it was replaced while it was opened";
    }
    if (made && ::fchmod(opened.get(), FOLDER_MODE) == 0) {
        now.st_mode = (now.st_mode & ~07777U) | FOLDER_MODE;  // whatever the umask took away
    }
    if (now.st_uid != ::geteuid()) {
        return "it belongs to another user";
    }
    if ((now.st_mode & 077) != 0) {
        return "it lets other users in (mode " + mode_text(now.st_mode) + ", not 0700)";
    }
    if ((now.st_mode & FOLDER_MODE) != FOLDER_MODE) {
        return "its owner may not use it (mode " + mode_text(now.st_mode) + ", not 0700)";
    }
    return std::nullopt;
}

}  // namespace

std::string default_meeting_folder(const EnvironmentLookup& environment, unsigned euid) {
    if (const auto named = environment("TANGORYL_MEETING_DIR"); named && !named->empty()) {
        return *named;
    }
    if (const auto runtime = environment("XDG_RUNTIME_DIR"); runtime && runtime->starts_with('/')) {
        return *runtime + "/tangoryl";
    }
    return "/tmp/tangoryl-" + std::to_string(euid);
}

std::size_t meeting_folder_most() {
    // "<folder>/<name>" and the closing NUL.
    return sizeof(sockaddr_un::sun_path) - 1 - MEETING_NAME_MOST - 1;
}

bool meeting_name_valid(std::string_view name) {
    if (name.empty() || name.size() > MEETING_NAME_MOST || name == "." || name == "..") {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '-' || c == '_';
    });
}

MeetingPlaceOpened open_meeting_place(const std::string& folder) {
    if (folder.empty()) {
        return {nullptr, "meeting place: no folder is named."};
    }
    Fd opened;
    if (const auto problem = folder_problem(folder, opened)) {
        return {nullptr,
                "meeting place " + printable(folder, SHOWN_FOLDER) + ": " + *problem + "."};
    }
    return {std::make_unique<SocketMeetingPlace>(folder, std::move(opened)), ""};
}

}  // namespace platform

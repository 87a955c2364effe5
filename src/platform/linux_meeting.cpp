#include "platform/linux_meeting.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>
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
// A run waits this long for the folder's lock, then goes on without what it wanted to do under
// it: an honest holder keeps the lock for a few system calls.
constexpr std::chrono::milliseconds LOCK_PATIENCE{1000};
// Taking away what dead listeners left is tidying that a later look does as well: it waits for
// the lock only this long, so that a kept lock never holds up a look at the lobby.
constexpr std::chrono::milliseconds TIDYING_PATIENCE{20};
constexpr std::chrono::milliseconds LOCK_PAUSE_MOST{50};
// A listener's token file: the socket's name and this, which no name holds.
constexpr std::string_view TOKEN_SUFFIX = "~live";
constexpr std::size_t TOKEN_TEXT_MOST = 32;
// A listener's socket is bound under this beginning of a name, which no name has, and takes its
// own name once its token names it.
constexpr std::string_view NEW_SOCKET_PREFIX = "~new-";
// A socket comes to its name by a rename; a listener goes as its token is closed, by the
// listener after it removed its socket and token, or by the kernel when the listener was killed.
// Nothing else wakes a watch: the removals of a name, which come along with that close, would
// only wake every watcher twice more.
constexpr std::uint32_t WATCHED_EVENTS =
    IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;
// Events after which the names are all to be looked at again.
constexpr std::uint32_t WHOLE_FOLDER_EVENTS =
    IN_Q_OVERFLOW | IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;

// Holds the folder's lock while names are made and stale ones removed: every run that binds a
// name, or removes one whose listener is gone, does so under it, so that a look made under it
// sees either a live listener or none at all. The lock is tried until `patience` has passed, so
// that a process that keeps it holds up no run for longer; held() says whether it came.
class FolderLock {
  public:
    explicit FolderLock(int folder_fd, std::chrono::milliseconds patience = LOCK_PATIENCE)
        : fd_(folder_fd) {
        using std::chrono::steady_clock;
        const steady_clock::time_point deadline = steady_clock::now() + patience;
        std::chrono::milliseconds pause{1};
        for (;;) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                held_ = true;
                return;
            }
            if (errno == EINTR) {
                continue;
            }
            const steady_clock::time_point now = steady_clock::now();
            if (errno != EWOULDBLOCK || now >= deadline) {
                return;
            }
            std::this_thread::sleep_for(std::min<steady_clock::duration>(pause, deadline - now));
            pause = std::min(pause * 2, LOCK_PAUSE_MOST);
        }
    }
    ~FolderLock() {
        if (held_) {
            ::flock(fd_, LOCK_UN);
        }
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return held_; }

  private:
    int fd_;
    bool held_ = false;
};

std::string token_of(const std::string& name) {
    return name + std::string(TOKEN_SUFFIX);
}

// The socket's inode as its token file records it.
std::optional<ino_t> recorded_socket(int token_fd) {
    char text[TOKEN_TEXT_MOST + 1] = {};
    const ssize_t count = ::pread(token_fd, text, TOKEN_TEXT_MOST, 0);
    if (count <= 0) {
        return std::nullopt;
    }
    unsigned long long inode = 0;
    const auto [end, error] = std::from_chars(text, text + count, inode);
    if (error != std::errc() || end != text + count) {
        return std::nullopt;
    }
    return static_cast<ino_t>(inode);
}

bool record_socket(int token_fd, ino_t inode) {
    const std::string text = std::to_string(static_cast<unsigned long long>(inode));
    return ::ftruncate(token_fd, 0) == 0 &&
           ::pwrite(token_fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
}

// A regular file of the meeting folder's owner.
bool own_file(int fd, uid_t owner) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == owner;
}

// How a name's socket stands, seen without connecting to it: a listener holds an open file
// description lock on its token file for as long as it lives, and the token names its socket.
enum class Standing {
    live,       // the token is held and names this socket
    dead,       // the token is there, and no one holds it
    held,       // the token is held, but names another socket
    untokened,  // no token of the run's user: a socket that no listener of this kind made
};

Standing standing_of(int folder_fd, const std::string& name, ino_t socket_inode, uid_t owner) {
    const Fd token(::openat(folder_fd, token_of(name).c_str(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!token.valid() || !own_file(token.get(), owner)) {
        return Standing::untokened;
    }
    struct flock wanted {};
    wanted.l_type = F_WRLCK;
    wanted.l_whence = SEEK_SET;
    if (::fcntl(token.get(), F_OFD_GETLK, &wanted) != 0) {
        return Standing::held;
    }
    if (wanted.l_type == F_UNLCK) {
        return Standing::dead;
    }
    return recorded_socket(token.get()) == socket_inode ? Standing::live : Standing::held;
}

std::string with_reason(const char* what, int error) {
    return std::string(what) + " (" + printable(std::strerror(error), SHOWN_FOLDER) + ")";
}

// A folder of the place as its names are reached: by its descriptor, and in socket addresses
// through /proc/self/fd, so that the folder's own path, however long, never has to fit in one.
// Where /proc is not there, the folder's path serves when it is short enough.
struct PlaceFolder {
    std::string path;  // for problem lines
    Fd fd;
    std::string reach;  // what the addresses of its names begin with

    PlaceFolder() = default;
    PlaceFolder(std::string folder_path, Fd folder_fd)
        : path(std::move(folder_path)), fd(std::move(folder_fd)) {
        reach = reach_of(fd.get(), path);
    }
    // The same folder on a descriptor of its own, for a listener that may outlive the place.
    PlaceFolder copy() const {
        return PlaceFolder(path, Fd(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0)));
    }
    bool valid() const { return fd.valid() && !reach.empty(); }

    std::optional<sockaddr_un> address_of(const std::string& name) const {
        const std::string full = reach + "/" + name;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (reach.empty() || full.size() >= sizeof address.sun_path) {
            return std::nullopt;
        }
        std::memcpy(address.sun_path, full.c_str(), full.size() + 1);
        return address;
    }

    static std::string reach_of(int folder_fd, const std::string& folder_path) {
        if (folder_fd < 0) {
            return "";
        }
        std::string proc = "/proc/self/fd/" + std::to_string(folder_fd);
        struct stat via {};
        struct stat own {};
        if (::stat(proc.c_str(), &via) == 0 && ::fstat(folder_fd, &own) == 0 &&
            via.st_dev == own.st_dev && via.st_ino == own.st_ino) {
            return proc;
        }
        return folder_path.size() <= meeting_folder_most() ? folder_path : "";
    }
};

Fd stream_socket() {
    return Fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
}

// The owner of the meeting folder or root.
bool trusted_peer(int fd, uid_t owner) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer) {
        return false;
    }
    return peer.uid == owner || peer.uid == 0;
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

// Connects a new socket to the name. `connected` holds it when someone answered.
Probe probe(const PlaceFolder& folder, const std::string& name, Fd& connected) {
    const auto address = folder.address_of(name);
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

bool is_socket(int folder_fd, const std::string& name, struct stat* found = nullptr) {
    struct stat st {};
    if (::fstatat(folder_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISSOCK(st.st_mode)) {
        return false;
    }
    if (found != nullptr) {
        *found = st;
    }
    return true;
}

// Removes the name's socket and token when no one listens on it any more. Under the folder's
// lock. A socket without a live token of its own is only removed when no one answers on it.
void remove_if_stale(const PlaceFolder& folder, const std::string& name, uid_t owner) {
    struct stat st {};
    if (!is_socket(folder.fd.get(), name, &st)) {
        return;
    }
    const Standing standing = standing_of(folder.fd.get(), name, st.st_ino, owner);
    if (standing == Standing::live || standing == Standing::held) {
        return;
    }
    Fd ignored;
    if (standing == Standing::dead || probe(folder, name, ignored) == Probe::refused) {
        ::unlinkat(folder.fd.get(), name.c_str(), 0);
        if (standing == Standing::dead) {
            ::unlinkat(folder.fd.get(), token_of(name).c_str(), 0);
        }
    }
}

// Whether the token file is there and no listener holds it.
bool unheld_token(int folder_fd, const std::string& token_name, uid_t owner) {
    const Fd token(::openat(folder_fd, token_name.c_str(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!token.valid() || !own_file(token.get(), owner)) {
        return false;
    }
    struct flock wanted {};
    wanted.l_type = F_WRLCK;
    wanted.l_whence = SEEK_SET;
    return ::fcntl(token.get(), F_OFD_GETLK, &wanted) == 0 && wanted.l_type == F_UNLCK;
}

bool is_leftover_candidate(std::string_view name) {
    return name.starts_with(NEW_SOCKET_PREFIX) || name.ends_with(TOKEN_SUFFIX);
}

// Removes what a run killed while it made a name left behind: a socket still under its first
// name, which only a holder of the folder's lock binds, and renames before it lets the lock go;
// and a token without its socket that no one holds, which only a holder of the lock makes.
// Under the folder's lock, which the maker lost as it died.
void remove_leftovers(int folder_fd, const std::vector<std::string>& candidates, uid_t owner) {
    for (const std::string& name : candidates) {
        if (name.starts_with(NEW_SOCKET_PREFIX)) {
            if (is_socket(folder_fd, name)) {
                ::unlinkat(folder_fd, name.c_str(), 0);
            }
            continue;
        }
        const std::string socket = name.substr(0, name.size() - TOKEN_SUFFIX.size());
        struct stat st {};
        if (::fstatat(folder_fd, socket.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 &&
            errno == ENOENT && unheld_token(folder_fd, name, owner)) {
            ::unlinkat(folder_fd, name.c_str(), 0);
        }
    }
}

// The leftovers that remove_leftovers looks at, read from the folder.
std::vector<std::string> leftover_candidates(int folder_fd) {
    std::vector<std::string> candidates;
    const int fd = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = fd < 0 ? nullptr : ::fdopendir(fd);
    if (listing == nullptr) {
        if (fd >= 0) {
            ::close(fd);
        }
        return candidates;
    }
    std::vector<std::string> tokens;
    std::vector<std::string> others;  // what may be the sockets of the tokens
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name(entry->d_name);
        if (name.starts_with(NEW_SOCKET_PREFIX)) {
            candidates.emplace_back(name);
        } else if (name.ends_with(TOKEN_SUFFIX)) {
            tokens.emplace_back(name.substr(0, name.size() - TOKEN_SUFFIX.size()));
        } else {
            others.emplace_back(name);
        }
    }
    ::closedir(listing);
    std::sort(others.begin(), others.end());
    for (const std::string& token : tokens) {
        if (!std::binary_search(others.begin(), others.end(), token)) {
            candidates.push_back(token + std::string(TOKEN_SUFFIX));
        }
    }
    return candidates;
}

// Opens the name's token file, making it when missing, and locks it: nothing when a live
// listener holds it. A holder whose socket was taken away has lost the name, and its token with
// it. Under the folder's lock.
Fd claim_token(int folder_fd, const std::string& name) {
    for (int tries = 0; tries < 2; ++tries) {
        Fd token(::openat(folder_fd, token_of(name).c_str(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                          SOCKET_MODE));
        if (!token.valid() || !own_file(token.get(), ::geteuid())) {
            return {};
        }
        struct flock own {};
        own.l_type = F_WRLCK;
        own.l_whence = SEEK_SET;
        if (::fcntl(token.get(), F_OFD_SETLK, &own) == 0) {
            ::fchmod(token.get(), SOCKET_MODE);
            return token;
        }
        if (errno != EAGAIN && errno != EACCES) {
            return {};
        }
        struct stat st {};
        if (is_socket(folder_fd, name, &st) && recorded_socket(token.get()) == st.st_ino) {
            return {};
        }
        ::unlinkat(folder_fd, token_of(name).c_str(), 0);
    }
    return {};
}

// Changes to the names beginning with the prefix: a socket made, renamed or removed, or a token
// closed by its listener (the way a killed listener goes).
class FolderWatch final : public PlaceWatch {
  public:
    FolderWatch(Fd fd, std::string_view prefix) : fd_(std::move(fd)), prefix_(prefix) {}

    PlaceChanges changes() override {
        PlaceChanges found;
        for (;;) {
            alignas(inotify_event) char events[RECEIVE_PIECE];
            const ssize_t count = ::read(fd_.get(), events, sizeof events);
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count <= 0) {
                return found;
            }
            const auto end = static_cast<std::size_t>(count);
            for (std::size_t at = 0; at + sizeof(inotify_event) <= end;) {
                inotify_event event{};
                std::memcpy(&event, events + at, sizeof event);
                const char* name = events + at + sizeof event;
                const std::size_t room = std::min<std::size_t>(event.len, end - at - sizeof event);
                take(found, event.mask, std::string_view(name, ::strnlen(name, room)));
                at += sizeof event + event.len;
            }
            if (end + sizeof(inotify_event) + NAME_MAX + 1 <= sizeof events) {
                // A read that left room for the longest event took all there was; whatever
                // comes after it makes the handle ready again.
                return found;
            }
        }
    }
    int handle() const override { return fd_.get(); }

  private:
    void take(PlaceChanges& found, std::uint32_t mask, std::string_view name) const {
        if ((mask & WHOLE_FOLDER_EVENTS) != 0) {
            found.all = true;
        } else if (!name.starts_with(prefix_)) {
            return;
        } else if (!name.ends_with(TOKEN_SUFFIX)) {
            found.names.emplace_back(name);
        } else if ((mask & IN_CLOSE_WRITE) != 0) {
            name.remove_suffix(TOKEN_SUFFIX.size());
            found.names.emplace_back(name);
        }
    }

    Fd fd_;
    std::string prefix_;
};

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
    SocketListener(Fd fd, PlaceFolder folder, std::string name, dev_t device, ino_t inode, Fd token,
                   uid_t owner)
        : fd_(std::move(fd)),
          folder_(std::move(folder)),
          name_(std::move(name)),
          device_(device),
          inode_(inode),
          token_(std::move(token)),
          owner_(owner) {}
    ~SocketListener() override {
        // While this socket listens no one takes the name over, so the name is still this
        // socket's unless somebody removed it: then it may be a successor's, which stays. So
        // does a successor's token; the lock on this one goes as it is closed.
        const int folder = folder_.fd.get();
        struct stat st {};
        if (is_socket(folder, name_, &st) && st.st_dev == device_ && st.st_ino == inode_) {
            ::unlinkat(folder, name_.c_str(), 0);
        }
        const std::string token = token_of(name_);
        struct stat own {};
        struct stat found {};
        if (::fstat(token_.get(), &own) == 0 &&
            ::fstatat(folder, token.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0 &&
            own.st_dev == found.st_dev && own.st_ino == found.st_ino) {
            ::unlinkat(folder, token.c_str(), 0);
        }
    }
    SocketListener(const SocketListener&) = delete;
    SocketListener& operator=(const SocketListener&) = delete;

    std::unique_ptr<Link> accept() override {
        // A look first: an accept that finds no one still makes and drops a socket of its own,
        // and the run asks at every wake-up of its waits, most of them for something else.
        pollfd waiting{fd_.get(), POLLIN, 0};
        if (::poll(&waiting, 1, 0) == 0) {
            return nullptr;
        }
        for (;;) {
            Fd connection(::accept4(fd_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
            if (!connection.valid()) {
                if (errno == EINTR || errno == ECONNABORTED) {
                    continue;
                }
                return nullptr;  // none waiting, or no descriptor to be had
            }
            if (trusted_peer(connection.get(), owner_) && !ended_unheard(connection.get())) {
                return std::make_unique<SocketLink>(std::move(connection));
            }
        }
    }

    int handle() const override { return fd_.get(); }

  private:
    Fd fd_;
    PlaceFolder folder_;
    std::string name_;
    dev_t device_;
    ino_t inode_;
    Fd token_;  // locked for as long as the listener lives
    uid_t owner_;
};

class SocketMeetingPlace final : public MeetingPlace {
  public:
    SocketMeetingPlace(PlaceFolder folder, uid_t owner)
        : folder_(std::move(folder)), owner_(owner) {}

    using MeetingPlace::names;
    std::vector<std::string> names(std::string_view prefix) override {
        std::vector<std::string> found;
        const int fd = ::openat(folder_.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* listing = fd < 0 ? nullptr : ::fdopendir(fd);
        if (listing == nullptr) {
            if (fd >= 0) {
                ::close(fd);
            }
            return found;
        }
        // Only names whose listener shows that it lives count. A run killed by SIGKILL (or a
        // crash) leaves its socket and token behind, and they are taken away; a socket that no
        // listener of this kind made is looked at by connecting once, and taken away when no
        // one answers on it.
        std::vector<std::string> stale;
        std::vector<std::string> leftovers;
        while (const dirent* entry = ::readdir(listing)) {
            struct stat st {};
            if (is_leftover_candidate(entry->d_name)) {
                // Only a socket that is still under its first name, or a token without its
                // socket, is one; most tokens are a live listener's.
                const std::string_view name(entry->d_name);
                const std::string socket(name.substr(
                    0, name.size() - (name.ends_with(TOKEN_SUFFIX) ? TOKEN_SUFFIX.size() : 0)));
                if (name.starts_with(NEW_SOCKET_PREFIX) ||
                    ::fstatat(fd, socket.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                    leftovers.emplace_back(name);
                }
                continue;
            }
            if (!std::string_view(entry->d_name).starts_with(prefix) ||
                !meeting_name_valid(entry->d_name) ||
                ::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISSOCK(st.st_mode)) {
                continue;
            }
            const std::string name = entry->d_name;
            switch (standing_of(folder_.fd.get(), name, st.st_ino, owner_)) {
                case Standing::live:
                    found.push_back(name);
                    break;
                case Standing::dead:
                    stale.push_back(name);
                    break;
                case Standing::held:
                    break;
                case Standing::untokened: {
                    Fd answered;
                    if (probe(folder_, name, answered) == Probe::refused) {
                        stale.push_back(name);
                    }
                    break;
                }
            }
        }
        ::closedir(listing);
        if (!stale.empty() || !leftovers.empty()) {
            const FolderLock lock(folder_.fd.get(), TIDYING_PATIENCE);
            if (lock.held()) {
                for (const std::string& name : stale) {
                    remove_if_stale(folder_, name, owner_);
                }
                remove_leftovers(folder_.fd.get(), leftovers, owner_);
            }
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    bool stands(const std::string& name) override {
        struct stat st {};
        return meeting_name_valid(name) && is_socket(folder_.fd.get(), name, &st) &&
               standing_of(folder_.fd.get(), name, st.st_ino, owner_) == Standing::live;
    }

    std::unique_ptr<Listener> listen(const std::string& name) override {
        listen_problem_.clear();
        if (!meeting_name_valid(name) || !folder_.address_of(name)) {
            listen_problem_ = shown() + ": " + printable(name, MEETING_NAME_MOST) + " is no name";
            return nullptr;
        }
        const int folder = folder_.fd.get();
        Fd fd = stream_socket();
        PlaceFolder own_folder = folder_.copy();
        if (!fd.valid() || !own_folder.valid()) {
            listen_problem_ = with_reason((shown() + ": no socket to be had").c_str(), errno);
            return nullptr;
        }
        // The file that bind makes takes the socket's own mode (less the umask).
        ::fchmod(fd.get(), SOCKET_MODE);
        const FolderLock lock(folder);
        if (!lock.held()) {
            listen_problem_ = shown() +
                              ": another process kept the folder's lock for longer than " +
                              std::to_string(LOCK_PATIENCE.count()) + " ms";
            return nullptr;
        }
        remove_leftovers(folder, leftover_candidates(folder), owner_);
        Fd token = claim_token(folder, name);
        if (!token.valid()) {
            // A live listener has the name, or its token cannot be made.
            listen_problem_ =
                shown() + ": " + name + " is a live run's, or its token cannot be made";
            return nullptr;
        }
        const auto give_up = [&] {
            ::unlinkat(folder, token_of(name).c_str(), 0);
            return nullptr;
        };
        if (struct stat there{};
            ::fstatat(folder, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
            Fd answered;
            const Probe found =
                S_ISSOCK(there.st_mode) ? probe(folder_, name, answered) : Probe::other;
            if (found != Probe::refused && found != Probe::missing) {
                // A listener of another kind, or something else, has the name.
                listen_problem_ = shown() + ": something that is not the game's has " + name;
                return give_up();
            }
        }
        // Bound under a name of its own first, the socket takes the listener's name only once it
        // listens and its token names it: whoever finds it under the name finds it whole.
        const std::string fresh =
            std::string(NEW_SOCKET_PREFIX) + std::to_string(::getpid()) + "-" + name.substr(0, 8);
        const auto fresh_address = folder_.address_of(fresh);
        ::unlinkat(folder, fresh.c_str(), 0);
        if (!fresh_address || ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*fresh_address),
                                     sizeof *fresh_address) != 0) {
            listen_problem_ = with_reason(
                (shown() + ": the socket for " + name + " cannot be made").c_str(), errno);
            return give_up();
        }
        ::fchmodat(folder, fresh.c_str(), SOCKET_MODE, 0);
        struct stat st {};
        if (!is_socket(folder, fresh, &st) || ::listen(fd.get(), BACKLOG) != 0 ||
            !record_socket(token.get(), st.st_ino) ||
            ::renameat(folder, fresh.c_str(), folder, name.c_str()) != 0) {
            listen_problem_ = with_reason(
                (shown() + ": the socket for " + name + " cannot be made").c_str(), errno);
            ::unlinkat(folder, fresh.c_str(), 0);
            return give_up();
        }
        return std::make_unique<SocketListener>(std::move(fd), std::move(own_folder), name,
                                                st.st_dev, st.st_ino, std::move(token), owner_);
    }

    std::string listen_problem() const override { return listen_problem_; }

    std::unique_ptr<Link> connect(const std::string& name) override {
        if (!meeting_name_valid(name)) {
            return nullptr;
        }
        Fd connected;
        const Probe found = probe(folder_, name, connected);
        if (found == Probe::refused) {
            // Looked at again under the lock: a listener may have just taken the name over.
            const FolderLock lock(folder_.fd.get(), TIDYING_PATIENCE);
            if (lock.held()) {
                remove_if_stale(folder_, name, owner_);
            }
            return nullptr;
        }
        if (found != Probe::answered || !trusted_peer(connected.get(), owner_)) {
            return nullptr;
        }
        return std::make_unique<SocketLink>(std::move(connected));
    }

    std::unique_ptr<PlaceWatch> watch(std::string_view prefix) override {
        Fd fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        // The folder's own descriptor is followed to it; a path of the folder is not.
        const bool by_descriptor = folder_.reach != folder_.path;
        const std::uint32_t mask =
            WATCHED_EVENTS | IN_ONLYDIR | (by_descriptor ? 0U : std::uint32_t{IN_DONT_FOLLOW});
        if (!fd.valid() || ::inotify_add_watch(fd.get(), folder_.reach.c_str(), mask) < 0) {
            return nullptr;
        }
        return std::make_unique<FolderWatch>(std::move(fd), prefix);
    }

    MeetingPlace* room(const std::string& name) override {
        if (const auto known = rooms_.find(name); known != rooms_.end()) {
            return known->second.get();
        }
        if (!meeting_name_valid(name)) {
            return nullptr;
        }
        const int folder = folder_.fd.get();
        // Only the owner's runs make a room; a watcher of another user's folder never does.
        const bool made =
            owner_ == ::geteuid() && ::mkdirat(folder, name.c_str(), FOLDER_MODE) == 0;
        Fd fd(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || st.st_uid != owner_) {
            return nullptr;
        }
        if (made && ::fchmod(fd.get(), FOLDER_MODE) == 0) {
            st.st_mode = (st.st_mode & ~07777U) | FOLDER_MODE;  // whatever the umask took away
        }
        if ((st.st_mode & 07777) != FOLDER_MODE) {
            return nullptr;
        }
        PlaceFolder room_folder(folder_.path + "/" + name, std::move(fd));
        if (!room_folder.valid()) {
            return nullptr;
        }
        auto place = std::make_unique<SocketMeetingPlace>(std::move(room_folder), owner_);
        return rooms_.emplace(name, std::move(place)).first->second.get();
    }

  private:
    std::string shown() const { return "meeting place " + printable(folder_.path, SHOWN_FOLDER); }

    PlaceFolder folder_;
    uid_t owner_;
    std::map<std::string, std::unique_ptr<SocketMeetingPlace>> rooms_;
    std::string listen_problem_;
};

std::string mode_text(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// An absolute path whose every part is a name: no empty part, no "." or "..".
bool plain_absolute(const std::string& folder) {
    if (!folder.starts_with('/') || folder.size() < 2 || folder.ends_with('/')) {
        return false;
    }
    std::size_t begin = 1;
    for (;;) {
        const std::size_t slash = folder.find('/', begin);
        const std::string_view part = std::string_view(folder).substr(
            begin, slash == std::string::npos ? slash : slash - begin);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        if (slash == std::string::npos) {
            return true;
        }
        begin = slash + 1;
    }
}

std::string owner_text(uid_t user) {
    return user == 0 ? std::string("root") : "user " + std::to_string(user);
}

// Why someone other than root or `owner` can make or replace what stands where a walk led: a
// folder it went through (the path's own, and those its links led to) that belongs to somebody
// else, or that lets others make names in it without the sticky bit; the one that holds the end
// may let no one else make names in it at all. Nothing when no one can.
std::optional<std::string> others_can_make(const std::vector<WalkedFolder>& folders, uid_t owner) {
    for (std::size_t i = 0; i < folders.size(); ++i) {
        const WalkedFolder& folder = folders[i];
        const bool holder = i + 1 == folders.size();
        const std::string shown = printable(folder.path, SHOWN_FOLDER);
        if (folder.st.st_uid != 0 && folder.st.st_uid != owner) {
            return "the folder " + shown + " above it belongs to " + owner_text(folder.st.st_uid) +
                   ", who could replace it";
        }
        const bool others_write = (folder.st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
        if (others_write && (holder || (folder.st.st_mode & S_ISVTX) == 0)) {
            return "other users may make folders in " + shown + " (mode " +
                   mode_text(folder.st.st_mode) + "), so one of them could have made it first";
        }
    }
    return std::nullopt;
}

// Why the folder cannot serve, or nothing when it can; `opened` then holds it and `owner` its
// owner. The path is walked link by link, as every path of the run is: a link of another user's
// anywhere on the way could lead wherever they chose, and the folder is made and opened in the
// folder the walk reached, which nothing can swap for another meanwhile.
std::optional<std::string> folder_problem(const std::string& folder, MeetingOpener opener,
                                          Fd& opened, uid_t& owner) {
    if (!plain_absolute(folder)) {
        return std::string("it is not an absolute path (one that begins with /, with no . or ..)");
    }
    WalkedPath walked;
    WalkFailure failure;
    std::vector<WalkedFolder> folders;
    if (!walk_path(folder, walked, failure, folders)) {
        if (failure.error == FOREIGN_LINK) {
            return std::string("a link of another user's is in its path");
        }
        if (failure.error == ENOENT && opener != MeetingOpener::run) {
            return std::string("it does not exist (no game has made it)");
        }
        return with_reason(failure.error == ENOENT ? "it cannot be made" : "it cannot be looked at",
                           failure.error);
    }
    if (walked.through_link) {
        return std::string("it is a symbolic link");
    }
    const uid_t me = ::geteuid();
    const bool any_owner = opener == MeetingOpener::root_watcher && me == 0;
    const int holder = walked.folder.get();
    bool made = false;
    if (!walked.exists) {
        if (opener != MeetingOpener::run) {
            return std::string("it does not exist (no game has made it)");
        }
        // Made only where no one else can have made it first, or make it now.
        if (auto problem = others_can_make(folders, me)) {
            return problem;
        }
        made = ::mkdirat(holder, walked.name.c_str(), FOLDER_MODE) == 0;
        if (!made && errno != EEXIST) {
            return with_reason("it cannot be made", errno);
        }
    }
    opened = Fd(::openat(holder, walked.name.c_str(),
                         O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (!opened.valid()) {
        if (errno == ELOOP) {
            return std::string("it is a symbolic link");
        }
        if (errno == ENOTDIR) {
            return std::string("it is not a folder");
        }
        return with_reason("it cannot be opened", errno);
    }
    struct stat now {};
    if (::fstat(opened.get(), &now) != 0) {
        return with_reason("it cannot be looked at", errno);
    }
    if (!S_ISDIR(now.st_mode)) {
        return std::string("it is not a folder");
    }
    if (now.st_uid != me && !any_owner) {
        return "it belongs to another user (" + owner_text(now.st_uid) + ")";
    }
    owner = now.st_uid;
    if (auto problem = others_can_make(folders, owner)) {
        return problem;
    }
    if (made && ::fchmod(opened.get(), FOLDER_MODE) == 0) {
        now.st_mode = (now.st_mode & ~07777U) | FOLDER_MODE;  // whatever the umask took away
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

std::string default_meeting_folder(const EnvironmentLookup& environment,
                                   const std::string& current_folder) {
    if (const auto named = environment("TANGORYL_MEETING_DIR"); named && !named->empty()) {
        return *named;
    }
    std::string game_folder = current_folder;
    if (const auto named = environment("TANGORYL_GAME_DIR"); named && !named->empty()) {
        game_folder = *named;
    }
    if (game_folder.empty()) {
        return "";  // no folder to stand in: none is named
    }
    while (game_folder.size() > 1 && game_folder.ends_with('/')) {
        game_folder.pop_back();
    }
    return game_folder + (game_folder.ends_with('/') ? "" : "/") + std::string(MEETING_FOLDER_NAME);
}

std::string current_folder() {
    char* here = ::getcwd(nullptr, 0);
    std::string folder = here != nullptr ? here : "";
    std::free(here);
    return folder;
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

MeetingPlaceOpened open_meeting_place(const std::string& folder, MeetingOpener opener) {
    if (folder.empty()) {
        return {nullptr, "meeting place: no folder is named."};
    }
    Fd opened;
    uid_t owner = 0;
    if (const auto problem = folder_problem(folder, opener, opened, owner)) {
        return {nullptr,
                "meeting place " + printable(folder, SHOWN_FOLDER) + ": " + *problem + "."};
    }
    PlaceFolder place_folder(folder, std::move(opened));
    if (!place_folder.valid()) {
        return {nullptr, "meeting place " + printable(folder, SHOWN_FOLDER) +
                             ": its path is too long for the names of sockets where /proc is not "
                             "there (at most " +
                             std::to_string(meeting_folder_most()) + " bytes)."};
    }
    return {std::make_unique<SocketMeetingPlace>(std::move(place_folder), owner), ""};
}

}  // namespace platform

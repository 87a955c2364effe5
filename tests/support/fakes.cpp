/*
 * Stands in for the console, files, folders and a place where programs meet, all driven by plain
 * members that a test sets and reads back. Console waits go through one look at the front of a
 * script, which also moves the fake clock, so no real time passes. Connections are real socket
 * pairs and event descriptors, which lets a console wait be woken by them through their handles.
 * Listeners and watches enter themselves in the place when built and leave it when destroyed, so
 * the place must outlive them. The rig flushes its terminal before it looks at the output, and
 * feeds a virtual screen only what is new.
 */
#include "fakes.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ostream>
#include <utility>

namespace testing_support {}  // namespace testing_support

namespace platform {

void PrintTo(Wake wake, std::ostream* out) {
    // The value of the wake is the index, so the order here must follow that of the enumerators,
    // and a new one needs its name added.
    static const char* const NAMES[] = {"key", "quiet", "line gone", "news", "signal"};
    *out << NAMES[static_cast<int>(wake)];
}

void PrintTo(const KeyRead& read, std::ostream* out) {
    if (read.wake() == Wake::key) {
        *out << read.key();
    } else {
        PrintTo(read.wake(), out);
    }
}

}  // namespace platform

namespace testing_support {

std::vector<platform::Key> keys_of_bytes(std::string_view bytes) {
    std::vector<platform::Key> keys;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Through unsigned char, a byte such as 0xE9 stays 233 where a signed char would make it
        // negative.
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte != 0) {
            keys.push_back(platform::key_of_byte(byte));
        } else if (i + 1 < bytes.size()) {
            // Stepping i here takes the scan code along with its 0: the bytes 0, 59, 'a' give two
            // keys, not three. A 0 at the very end fails the test above and is dropped.
            keys.push_back(platform::key_of_scan_code(static_cast<unsigned char>(bytes[++i])));
        }
    }
    return keys;
}

void FakeConsole::type(std::string_view bytes, int after_checks) {
    for (const platform::Key key : keys_of_bytes(bytes)) {
        press(key, after_checks);
        // Only the first key carries the delay, as those behind it cannot be seen before it is
        // taken. With "ab" and 2, two checks find nothing, the third finds a, and b follows
        // without delay.
        after_checks = 0;
    }
}

void FakeConsole::type_at(std::int64_t at_ms, std::string_view bytes) {
    for (const platform::Key key : keys_of_bytes(bytes)) {
        // All the keys share one moment, so once the first has arrived the rest can be read
        // without the clock moving.
        script_.push_back({key, 0, at_ms});
    }
}

void FakeConsole::type_key(int scan_code, int after_checks) {
    press(platform::key_of_scan_code(static_cast<unsigned char>(scan_code)), after_checks);
}

void FakeConsole::press(platform::Key key, int after_checks) {
    script_.push_back({key, after_checks});
}

bool FakeConsole::front_visible() {
    if (script_.empty() && on_empty) {
        // Moved out and cleared before the call, so that the refill may set a new on_empty for the
        // next time the script runs dry.
        auto refill = std::move(on_empty);
        on_empty = nullptr;
        refill();
    }
    // Asked again because the refill may have typed nothing.
    if (script_.empty()) {
        return false;
    }
    // Each look spends one check, whatever its timeout: a delay of 2 hides the entry from two
    // looks and shows it to the third.
    if (script_.front().delay > 0) {
        --script_.front().delay;
        return false;
    }
    return true;
}

platform::Wake FakeConsole::report_gone(platform::Wake result, bool waits) {
    // A poll that does not wait passes the result on without using up the callback, which is kept
    // for the first real wait.
    if (result == platform::Wake::line_gone && waits && on_line_gone) {
        auto report = std::move(on_line_gone);
        on_line_gone = nullptr;
        report();
    }
    return result;
}

// A visible key comes before news from the handles, and news before any passing of time. The key
// is left in the script; only read() takes it out.
platform::Wake FakeConsole::look(int timeout_ms) {
    const bool key_visible = front_visible();
    if (!key_visible && !other_handles.empty()) {
        std::vector<pollfd> fds;
        for (const int handle : other_handles) {
            fds.push_back({handle, POLLIN, 0});
        }
        // The timeout of 0 makes this a mere question to the system, so a test does not block here
        // even when the caller asked for an endless wait.
        if (::poll(fds.data(), fds.size(), 0) > 0) {
            return platform::Wake::news;
        }
    }
    if (key_visible) {
        const std::int64_t at = script_.front().at_ms;
        // An entry without a moment has at_ms -1, which is already past on a clock that starts at
        // 0. Without a clock, moments are ignored.
        if (clock == nullptr || at <= clock->steady_ms) {
            return platform::Wake::key;
        }
        // A negative timeout waits for as long as it takes. With the clock at 100 and the key at
        // 250, a timeout of 200 moves the clock to 250 and finds the key; one of 100 moves it to
        // 200 and stays quiet.
        if (timeout_ms < 0 || clock->steady_ms + timeout_ms >= at) {
            clock->steady_ms = at;
            return platform::Wake::key;
        }
        clock->steady_ms += timeout_ms;
        return platform::Wake::quiet;
    }
    // A script that still holds a delayed entry is not dry, so it falls through to quiet, even for
    // a wait without a timeout.
    if (script_.empty() && !(silent_when_dry && timeout_ms >= 0)) {
        return platform::Wake::line_gone;
    }
    if (clock != nullptr && timeout_ms > 0) {
        clock->steady_ms += timeout_ms;
    }
    return platform::Wake::quiet;
}

platform::KeyRead FakeConsole::read(int timeout_ms) {
    ++reads;
    timeouts.push_back(timeout_ms);
    // Asked before look(), so that no delay is counted down and no callback runs once the signal
    // is set.
    if (signal != 0) {
        return platform::Wake::signal;
    }
    const platform::Wake found = look(timeout_ms);
    if (signal != 0) {
        return platform::Wake::signal;  // recorded while the wait waited
    }
    if (found == platform::Wake::news) {
        return found;
    }
    if (found != platform::Wake::key) {
        return report_gone(found, true);
    }
    // The key is copied before its entry goes.
    const platform::Key key = script_.front().key;
    script_.pop_front();
    return key;
}

// Leaves the key it finds in the script, so that the next read() gets that same key.
platform::Wake FakeConsole::poll(int timeout_ms) {
    ++polls;
    timeouts.push_back(timeout_ms);
    if (signal != 0) {
        return platform::Wake::signal;
    }
    const platform::Wake found = look(timeout_ms);
    if (signal != 0) {
        return platform::Wake::signal;
    }
    if (found != platform::Wake::key) {
        // Only a timeout of 0 is no wait; a negative one counts as waiting.
        return report_gone(found, timeout_ms != 0);
    }
    return found;
}

platform::ReadStatus FakeFiles::read(const std::string& name, std::string& bytes,
                                     std::size_t limit) {
    read_limits.push_back(limit);
    // Runs before the name is looked up, so that what it changes in the files is already seen by
    // this read.
    if (before_read) {
        before_read(name);
    }
    if (unreadable.count(name) != 0) {
        return platform::ReadStatus::unreadable;
    }
    const auto found = files.find(name);
    if (found == files.end()) {
        return platform::ReadStatus::missing;
    }
    // A longer file is cut to the limit and still reads as ok, unlike read_path(), which refuses
    // it.
    bytes = found->second.substr(0, limit);
    return platform::ReadStatus::ok;
}

namespace {

// Reads a copy of the document as it was when opened.
class FakeFileReader : public platform::FileReader {
  public:
    // Holds its own copy of the content, so a later replace() does not change what is read, but
    // counts in the files object, which must outlive the reader.
    FakeFileReader(std::string content, FakeFiles& files)
        : content_(std::move(content)), files_(files) {
        ++files_.texts_opened;
        ++files_.texts_open;
    }
    ~FakeFileReader() override { --files_.texts_open; }
    std::size_t read(char* buffer, std::size_t size) override {
        // The smallest of what is asked, the piece size and what is left. Ten bytes read with a
        // piece of 4 and a large buffer come as 4, 4, 2 and then 0, which marks the end.
        const std::size_t count =
            std::min({size, files_.text_piece, content_.size() - std::min(next_, content_.size())});
        content_.copy(buffer, count, next_);
        next_ += count;
        files_.text_bytes_read += count;
        files_.largest_text_read = std::max(files_.largest_text_read, count);
        return count;
    }

  private:
    std::string content_;
    std::size_t next_ = 0;
    FakeFiles& files_;
};

}  // namespace

std::unique_ptr<platform::FileReader> FakeFiles::open_text(const std::string& name) {
    const auto found = files.find(name);
    if (unreadable.count(name) != 0 || found == files.end()) {
        return nullptr;
    }
    return std::make_unique<FakeFileReader>(found->second, *this);
}

bool FakeFiles::replace(const std::string& name, std::string_view bytes) {
    // Counts attempts, those that fail included.
    ++replaces;
    if (fail_replace) {
        return false;
    }
    files[name] = std::string(bytes);
    return true;
}

platform::PathStatus FakeFiles::read_path(const std::string& path, std::string& bytes,
                                          std::size_t limit) {
    if (special_paths.count(path) != 0) {
        return platform::PathStatus::not_regular;
    }
    if (unreadable_paths.count(path) != 0) {
        return platform::PathStatus::unreadable;
    }
    const auto found = path_files.find(path);
    if (found == path_files.end()) {
        return platform::PathStatus::missing;
    }
    // Nothing is handed out in part: bytes keeps its old content on every result but ok.
    if (found->second.size() > limit) {
        return platform::PathStatus::too_large;
    }
    bytes = found->second;
    return platform::PathStatus::ok;
}

bool FakeFiles::append_line(const std::string& path, std::string_view line) {
    if (fail_append || special_paths.count(path) != 0) {
        return false;
    }
    // The first line appended to a path creates its file.
    path_files[path].append(line).append("\n");
    appended.push_back(path + ": " + std::string(line));
    return true;
}

namespace {

// Accepts 1 to 64 characters from ASCII letters, digits, dot, dash and underscore. A slash is
// refused, and so are the two names that mean folders.
bool valid_name(const std::string& name) {
    return !name.empty() && name.size() <= 64 && name != "." && name != ".." &&
           std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '-' || c == '_';
           });
}

}  // namespace

// Keeps the count in its event descriptor equal to the number of pending connections: add() puts
// one in, accept() takes one out. The descriptor is therefore readable exactly while something is
// pending.
class FakeMeetingPlace::Listener : public platform::Listener {
  public:
    Listener(FakeMeetingPlace& place, std::string name)
        : place_(place),
          name_(std::move(name)),
          waiting_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC | EFD_SEMAPHORE)) {
        place_.listeners_[name_] = this;
        place_.names_changed();
    }
    ~Listener() override {
        place_.listeners_.erase(name_);
        place_.names_changed();
        // Connections not yet accepted belong to the listener; closing them lets their connecting
        // ends see the end of the stream.
        for (const auto& connection : pending_) {
            ::close(connection.first);
        }
        ::close(waiting_);
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    std::unique_ptr<platform::Link> accept() override {
        while (!pending_.empty()) {
            const auto [fd, record] = pending_.front();
            pending_.pop_front();
            std::uint64_t one = 0;
            (void)!::read(waiting_, &one, sizeof one);
            // As the real one, it hands out no connection that ended before it sent anything.
            char byte = 0;
            // Only 0 means the other end has closed with nothing sent. An open but silent
            // connection gives -1 and is handed out, and peeking leaves a first byte for the link
            // to receive.
            if (::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) != 0) {
                return std::make_unique<FakeMeetingPlace::Link>(fd, *record);
            }
            ::close(fd);
        }
        return nullptr;
    }
    int handle() const override { return waiting_; }

    // Takes over the descriptor until accept() passes it to a link; the record stays the place's.
    void add(int fd, LinkRecord& record) {
        pending_.emplace_back(fd, &record);
        const std::uint64_t one = 1;
        (void)!::write(waiting_, &one, sizeof one);
    }

  private:
    FakeMeetingPlace& place_;
    std::string name_;
    int waiting_;
    std::deque<std::pair<int, LinkRecord*>> pending_;
};

class FakeMeetingPlace::Watch : public platform::PlaceWatch {
  public:
    // Without the semaphore flag one read clears the whole count, so several changes before a look
    // are reported as one.
    explicit Watch(FakeMeetingPlace& place)
        : place_(place), woken_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
        place_.watches_.push_back(this);
    }
    ~Watch() override {
        std::erase(place_.watches_, this);
        ::close(woken_);
    }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    // Every name is to be looked at again after any change.
    platform::PlaceChanges changes() override {
        std::uint64_t count = 0;
        platform::PlaceChanges found;
        // With no change since the last look the read fails instead of blocking, and all is false.
        found.all = ::read(woken_, &count, sizeof count) == sizeof count;
        return found;
    }
    int handle() const override { return woken_; }

    void wake() {
        const std::uint64_t one = 1;
        (void)!::write(woken_, &one, sizeof one);
    }

  private:
    FakeMeetingPlace& place_;
    int woken_;
};

void FakeMeetingPlace::names_changed() {
    for (Watch* watch : watches_) {
        watch->wake();
    }
}

std::unique_ptr<platform::PlaceWatch> FakeMeetingPlace::watch(std::string_view /*prefix*/) {
    return std::make_unique<Watch>(*this);
}

FakeMeetingPlace::Link::~Link() {
    ::close(fd_);
}

// Sends as much as the socket takes and keeps the rest in order. A full socket ends the loop with
// the link still good, an interrupted call is tried again, and any other failure marks the link
// gone for good.
bool FakeMeetingPlace::Link::send_queued() {
    while (!gone_ && !queued_.empty()) {
        const ssize_t count =
            ::send(fd_, queued_.data(), queued_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count > 0) {
            queued_.erase(0, static_cast<std::size_t>(count));
        } else if (count < 0 && errno == EAGAIN) {
            break;
        } else if (count == 0 || errno != EINTR) {
            gone_ = true;
        }
    }
    return !gone_;
}

bool FakeMeetingPlace::Link::send(std::string_view bytes) {
    if (gone_) {
        return false;
    }
    // Recorded when handed in, so the record also holds bytes that are still queued or were never
    // delivered.
    record_.sent += bytes;
    queued_ += bytes;
    if (!send_queued()) {
        return false;
    }
    // Measured after sending, so only what the peer has not taken counts: 262144 bytes left are
    // allowed, one more ends the link. The shutdown tells the peer, while the descriptor stays
    // open until the destructor.
    if (queued_.size() > QUEUE_MOST) {
        ::shutdown(fd_, SHUT_RDWR);
        gone_ = true;
        return false;
    }
    return true;
}

bool FakeMeetingPlace::Link::receive(std::string& bytes, std::size_t limit) {
    // A caller that only receives still moves its queue along here. A failure to send is not
    // returned, since bytes from the peer may still be waiting.
    send_queued();
    bool took = false;
    while (!closed_ && limit > 0) {
        char piece[4096];
        const ssize_t count = ::recv(fd_, piece, std::min(limit, sizeof piece), MSG_DONTWAIT);
        if (count > 0) {
            bytes.append(piece, static_cast<std::size_t>(count));
            limit -= static_cast<std::size_t>(count);
            took = true;
        } else if (count < 0 && errno == EAGAIN) {
            break;
        } else if (count == 0 || errno != EINTR) {
            closed_ = true;
        }
    }
    // Bytes that arrive together with the end still give true; the next call, with nothing left,
    // gives false. An open link with nothing to read gives true and adds nothing.
    return took || !closed_;
}

std::vector<std::string> FakeMeetingPlace::names(std::string_view prefix) {
    std::vector<std::string> names;
    // The map is sorted by name, and so is the result.
    for (const auto& listener : listeners_) {
        if (listener.first.starts_with(prefix)) {
            names.push_back(listener.first);
        }
    }
    return names;
}

std::unique_ptr<platform::Listener> FakeMeetingPlace::listen(const std::string& name) {
    listen_problem_.clear();
    if (!valid_name(name) || listeners_.count(name) != 0) {
        listen_problem_ = "fake place: " + name + " is taken";
        return nullptr;
    }
    return std::make_unique<Listener>(*this, name);
}

std::unique_ptr<platform::Link> FakeMeetingPlace::connect(const std::string& name) {
    ++connects;
    const auto found = listeners_.find(name);
    int ends[2];
    // The name is looked up first, so no sockets are made when nobody listens.
    if (found == listeners_.end() ||
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) {
        return nullptr;
    }
    // This reference and the pointer kept by add() stay valid because a deque does not move its
    // elements when it grows at the end; a vector would.
    LinkRecord& connecting = links_.emplace_back(LinkRecord{name, false, {}});
    found->second->add(ends[1], links_.emplace_back(LinkRecord{name, true, {}}));
    // The link can send at once, before the other end is accepted, as the socket pair is already
    // connected.
    return std::make_unique<Link>(ends[0], connecting);
}

const std::string& Rig::written() {
    terminal::flush(term);
    return output.bytes();
}

VirtualScreen& Rig::screen() {
    const std::string& bytes = written();
    // Feeds only what came since the last call: with 100 bytes fed and 130 written, the last 30.
    // Feeding a byte twice would repeat its effect on the picture.
    screen_.feed(std::string_view(bytes).substr(fed_));
    fed_ = bytes.size();
    return screen_;
}

void Rig::forget_output() {
    // Brings the picture up to date before the bytes are dropped.
    screen();
    output.clear();
    // Must go back with the output, or the next substr() would start past its end and throw.
    fed_ = 0;
}

namespace {

// "a/b/c" gives "a/b", and a bare name gives ".", which must then itself be among the folders for
// a write to succeed.
std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

// Refuses only where a file has that path. A folder that exists already is a success, and the
// parent is not asked for.
bool FakeFolders::make_folder(const std::string& path) {
    if (files.count(path) > 0) {
        problem = "No such file or directory";
        return false;
    }
    folders.insert(path);
    return true;
}

std::vector<std::string> FakeFolders::names(const std::string& folder) {
    std::vector<std::string> found;
    const std::string prefix = folder + "/";
    for (const auto& [path, file] : files) {
        // Takes files directly in the folder: for "a", "a/x" gives "x" while "a/b/y" is passed
        // over for its second slash. Folders are not listed.
        if (path.starts_with(prefix) && path.find('/', prefix.size()) == std::string::npos) {
            found.push_back(path.substr(prefix.size()));
        }
    }
    return found;
}

platform::PathStatus FakeFolders::read(const std::string& path, std::string& bytes,
                                       std::size_t limit) {
    const auto found = files.find(path);
    if (found == files.end()) {
        problem = "No such file or directory";
        // A path that is a folder is told apart from one that does not exist, though both leave
        // the same problem text.
        return folders.count(path) > 0 ? platform::PathStatus::not_regular
                                       : platform::PathStatus::missing;
    }
    if (found->second.bytes.size() > limit) {
        problem = "File too large";
        return platform::PathStatus::too_large;
    }
    bytes = found->second.bytes;
    return platform::PathStatus::ok;
}

bool FakeFolders::write(const std::string& path, std::string_view bytes, unsigned mode,
                        bool replace) {
    ++writes;
    // Refused when the path is set to fail, when its folder does not exist, or when a file is
    // there and may not be replaced. A refused write is still counted.
    if (fail_writes.count(path) > 0 || folders.count(folder_of(path)) == 0 ||
        (!replace && files.count(path) > 0)) {
        problem = "Permission denied";
        return false;
    }
    files[path] = File{std::string(bytes), mode};
    return true;
}

bool FakeFolders::move(const std::string& from, const std::string& to) {
    const auto found = files.find(from);
    // Does not overwrite: a target that exists is refused, which also covers moving a file onto
    // itself.
    if (found == files.end() || files.count(to) > 0 || folders.count(folder_of(to)) == 0) {
        problem = "No such file or directory";
        return false;
    }
    // Takes the mode along with the bytes. Adding to a map leaves found valid.
    files[to] = found->second;
    files.erase(from);
    return true;
}

bool FakeFolders::append_line(const std::string& path, std::string_view line) {
    if (folders.count(folder_of(path)) == 0) {
        problem = "No such file or directory";
        return false;
    }
    File& file = files[path];
    // A file just created by the lookup above has mode 0 and gets 0640; one with a mode of its own
    // keeps it.
    if (file.mode == 0) {
        file.mode = 0640;
    }
    file.bytes += line;
    file.bytes += '\n';
    return true;
}

}  // namespace testing_support

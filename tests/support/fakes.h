// Recording fakes of the platform for tests, and a rig that wires them to a terminal.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/key.h"
#include "platform/platform.h"
#include "platform/random.h"
#include "terminal/terminal.h"
#include "virtual_screen.h"

namespace platform {
// Names what a console wait gave, in test failures.
void PrintTo(const KeyRead& read, std::ostream* out);
void PrintTo(Wake wake, std::ostream* out);
}  // namespace platform

namespace testing_support {

class FakeClock;

// The keys of bytes in the program's byte model, where a script types them: each byte is the key
// of platform::key_of_byte, except that a 0 and the byte after it are the one key of
// platform::key_of_scan_code, as a terminal in "doorway" mode sends them. A 0 with nothing after
// it is no key.
std::vector<platform::Key> keys_of_bytes(std::string_view bytes);

// A scripted keyboard. Keys are typed as bytes in the program's byte model (keys_of_bytes), or
// as typed keys; an entry typed "later" stays invisible for a number of reads and polls, and one
// typed "at" a moment of a fake clock's steady time arrives then. A wait with a timeout that finds
// nothing lets the clock's time pass by the timeout, or up to the moment of the next key. When the
// script runs dry the line is gone, unless the line stays silent: then a wait with a timeout lets
// the time pass and finds nothing, and only a wait without one finds the line gone.
class FakeConsole : public platform::Console {
  public:
    void type(std::string_view bytes, int after_checks = 0);
    // An extended key: 0 and its scan code.
    void type_key(int scan_code, int after_checks = 0);
    void press(platform::Key key, int after_checks = 0);
    // Keys that arrive at a moment of the clock's steady time, in milliseconds.
    void type_at(std::int64_t at_ms, std::string_view bytes);
    FakeClock* clock = nullptr;
    bool silent_when_dry = false;
    // Typed as soon as the script runs dry, once.
    std::function<void()> on_empty;
    // Called once, the first time a wait (a read, or a poll with a timeout) finds the line gone:
    // what the program writes after that never reaches a caller.
    std::function<void()> on_line_gone;

    platform::KeyRead read(int timeout_ms) override;
    platform::Wake poll(int timeout_ms) override;
    // The handles are real descriptors (a socket pair's, say): a read or poll that finds no key
    // visible reports news when one of them is ready, without waiting for it.
    void also_wait_for(const std::vector<int>& handles) override { other_handles = handles; }
    std::vector<int> other_handles;
    // The signal that asks the run to end: once it is not 0, every read and poll gives
    // Wake::signal at once, and the script stays as it is.
    int ending_signal() const override { return signal; }
    int signal = 0;

    bool empty() const { return script_.empty(); }
    int reads = 0;
    int polls = 0;
    std::vector<int> timeouts;  // the timeout of every read and poll, in order

  private:
    platform::Wake report_gone(platform::Wake result, bool waits);
    struct Entry {
        platform::Key key;
        int delay;
        std::int64_t at_ms = -1;
    };
    // True when the front entry is visible now; counts one check against a delayed entry.
    bool front_visible();
    // Whether the front entry comes within the timeout (Wake::key), does not (quiet), or the line
    // is gone; news when another handle is ready. The clock's time passes by what is waited.
    platform::Wake look(int timeout_ms);
    std::deque<Entry> script_;
};

class FakeOutput : public platform::Output {
  public:
    void write(std::string_view bytes) override {
        bytes_ += bytes;
        writes.emplace_back(bytes);
    }
    const std::string& bytes() const { return bytes_; }
    void clear() {
        bytes_.clear();
        writes.clear();
    }
    std::vector<std::string> writes;

  private:
    std::string bytes_;
};

// Counts its reads; the carrier drops for good after `drop_after` reads (never when negative).
// `has_modem_status` false stands for a line without one, such as a pseudo-terminal.
class FakeCarrier : public platform::Carrier {
  public:
    bool watched() const override { return has_modem_status; }
    bool read_dcd() override {
        ++reads;
        const bool seen = present && (drop_after < 0 || reads <= drop_after);
        if (!seen && on_missing) {
            auto report = std::move(on_missing);
            on_missing = nullptr;
            report();
        }
        return seen;
    }
    // Called once, at the first read that finds the carrier missing.
    std::function<void()> on_missing;
    bool has_modem_status = true;
    bool present = true;
    int drop_after = -1;
    int reads = 0;
};

class FakeLocalScreen : public platform::LocalScreen {
  public:
    struct Write {
        int x, y, foreground, background;
        std::string text;
    };
    void write_at(int x, int y, int foreground, int background, std::string_view text) override {
        writes.push_back({x, y, foreground, background, std::string(text)});
    }
    std::vector<Write> writes;
};

// Files held in memory. Documents are handed out a piece at a time, and every byte handed out
// is counted, so that tests see how much of a document was read. Files at paths are kept apart
// from those named by their bare names.
class FakeFiles : public platform::Files {
  public:
    platform::ReadStatus read(const std::string& name, std::string& bytes,
                              std::size_t limit) override;
    bool replace(const std::string& name, std::string_view bytes) override;
    std::unique_ptr<platform::FileReader> open_text(const std::string& name) override;
    using platform::Files::lock;
    platform::LockStatus lock(const std::string& name, platform::LockWait wait) override {
        ++locks;
        lock_names.push_back(name);
        lock_waits.push_back(wait);
        locked = lock_status == platform::LockStatus::held;
        return lock_status;
    }
    void unlock() override { locked = false; }
    platform::PathStatus read_path(const std::string& path, std::string& bytes,
                                   std::size_t limit) override;
    bool append_line(const std::string& path, std::string_view line) override;
    std::string last_problem() const override { return problem; }

    std::map<std::string, std::string> files;
    // What last_problem() says.
    std::string problem;
    std::set<std::string> unreadable;
    bool fail_replace = false;
    int replaces = 0;
    int locks = 0;
    std::vector<std::string> lock_names;
    std::vector<platform::LockWait> lock_waits;
    bool locked = false;
    // What every lock() gives.
    platform::LockStatus lock_status = platform::LockStatus::held;
    std::vector<std::size_t> read_limits;  // the limit of every read, in order
    // Runs at every read, to let a test change the directory between reads (another run).
    std::function<void(const std::string&)> before_read;

    // The files at paths, and those of them that cannot be read or are no regular files.
    std::map<std::string, std::string> path_files;
    std::set<std::string> unreadable_paths;
    std::set<std::string> special_paths;
    bool fail_append = false;
    std::vector<std::string> appended;  // every line appended, as "path: line", in order

    // The most a document's reader hands out at once (a real file may give less than asked).
    std::size_t text_piece = 4096;
    std::size_t text_bytes_read = 0;
    std::size_t largest_text_read = 0;
    int texts_opened = 0;
    int texts_open = 0;  // readers not yet closed
};

// Folders held in memory: a folder is a path in `folders`, a file a path in `files` with its
// mode. Every write is counted; a path in `fail_writes` refuses to be written.
class FakeFolders : public platform::Folders {
  public:
    struct File {
        std::string bytes;
        unsigned mode = 0;
    };
    bool is_folder(const std::string& path) override { return folders.count(path) > 0; }
    bool make_folder(const std::string& path) override;
    std::vector<std::string> names(const std::string& folder) override;
    platform::PathStatus read(const std::string& path, std::string& bytes,
                              std::size_t limit) override;
    bool write(const std::string& path, std::string_view bytes, unsigned mode,
               bool replace) override;
    bool remove(const std::string& path) override { return files.erase(path) > 0; }
    bool move(const std::string& from, const std::string& to) override;
    bool append_line(const std::string& path, std::string_view line) override;
    platform::LockStatus lock(const std::string& path, int /*wait_ms*/) override {
        lock_paths.push_back(path);
        locked = lock_status == platform::LockStatus::held;
        return lock_status;
    }
    void unlock() override { locked = false; }
    std::string last_problem() const override { return problem; }

    std::set<std::string> folders;
    std::map<std::string, File> files;
    std::set<std::string> fail_writes;
    int writes = 0;
    bool locked = false;
    platform::LockStatus lock_status = platform::LockStatus::held;
    std::vector<std::string> lock_paths;
    std::string problem;
};

// Calendar time stands still unless a test moves it; the steady clock moves with every sleep
// and every wait of the fake console that uses it.
class FakeClock : public platform::Clock {
  public:
    std::int64_t now_seconds() override { return now; }
    std::int64_t steady_ns() override { return steady_ms * 1000000 + steady_extra_ns; }
    void sleep_ms(int milliseconds) override {
        slept_ms += milliseconds;
        sleeps.push_back(milliseconds);
        steady_ms += milliseconds;
        if (on_sleep) {
            on_sleep();
        }
    }
    std::int64_t now = 0;
    std::int64_t steady_ms = 0;
    std::int64_t steady_extra_ns = 0;
    long slept_ms = 0;
    std::vector<int> sleeps;
    std::function<void()> on_sleep;
};

// Draws scripted values first, then those of the program's own generator; counts every draw.
class FakeRandom : public platform::Random {
  public:
    void seed(unsigned value) override {
        seeds.push_back(value);
        generator.seed(value);
    }
    int next() override {
        ++draws;
        if (!script.empty()) {
            const int value = script.front();
            script.pop_front();
            return value;
        }
        return generator.next();
    }
    std::deque<int> script;
    std::vector<unsigned> seeds;
    int draws = 0;
    platform::LcgRandom generator;
};

class FakeProcess : public platform::Process {
  public:
    unsigned id() override { return pid; }
    unsigned pid = 0;
};

class FakeSystemLog : public platform::SystemLog {
  public:
    void note(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

// A meeting place in memory. Its links are the ends of socket pairs, so that their handles are
// real and wake a FakeConsole, and they send, queue, receive and go as the real ones do; every
// link records what it sent. A listener's handle is readable while a connection waits for it.
// The place outlives its listeners and links.
class FakeMeetingPlace : public platform::MeetingPlace {
  public:
    // The most bytes a link keeps for a peer that does not take them yet.
    static constexpr std::size_t QUEUE_MOST = std::size_t{256} * 1024;

    // What one end of a connection sent, for as long as the place stands.
    struct LinkRecord {
        std::string name;       // the listener's
        bool accepted = false;  // the listener's end; otherwise the connecting one's
        std::string sent;
    };

    class Link : public platform::Link {
      public:
        Link(int fd, LinkRecord& record) : fd_(fd), record_(record) {}
        ~Link() override;
        Link(const Link&) = delete;
        Link& operator=(const Link&) = delete;
        bool send(std::string_view bytes) override;
        bool receive(std::string& bytes, std::size_t limit) override;
        int handle() const override { return fd_; }
        const std::string& sent() const { return record_.sent; }

      private:
        bool send_queued();
        int fd_;
        LinkRecord& record_;
        std::string queued_;
        bool gone_ = false;
        bool closed_ = false;
    };

    using platform::MeetingPlace::names;
    std::vector<std::string> names(std::string_view prefix) override;
    bool stands(const std::string& name) override { return listeners_.count(name) != 0; }
    std::unique_ptr<platform::Listener> listen(const std::string& name) override;
    // Says which name the last listen() found taken.
    std::string listen_problem() const override { return listen_problem_; }
    std::unique_ptr<platform::Link> connect(const std::string& name) override;
    // Its handle wakes whenever a listener comes or goes.
    std::unique_ptr<platform::PlaceWatch> watch(std::string_view prefix) override;

    // Every link made here, in the order made: a connection's connecting end, then its other.
    const std::deque<LinkRecord>& links() const { return links_; }
    int connects = 0;  // every connect(), whether anyone listened or not

  private:
    class Listener;
    class Watch;
    void names_changed();
    std::map<std::string, Listener*> listeners_;
    std::vector<Watch*> watches_;
    std::deque<LinkRecord> links_;
    std::string listen_problem_;
};

// All fakes, a platform made of them and a terminal on it (local mode unless changed).
// Every fake and a platform made of them, with a keyboard of the test's choosing.
template <typename ConsoleType>
struct FakeMachine {
    ConsoleType console;
    FakeOutput output;
    FakeCarrier carrier;
    FakeLocalScreen local_screen;
    FakeFiles files;
    FakeClock clock;
    FakeRandom random;
    FakeProcess process;
    platform::Platform platform{console, output, carrier, local_screen,
                                files,   clock,  random,  process};
};

struct Rig : FakeMachine<FakeConsole> {
    Rig() { console.clock = &clock; }

    terminal::Terminal term{console, output, carrier};

    // Flushes the terminal and returns everything written so far.
    const std::string& written();
    // The screen as everything written so far leaves it.
    VirtualScreen& screen();
    // Forgets what has been written (the virtual screen keeps its picture).
    void forget_output();

  private:
    VirtualScreen screen_;
    std::size_t fed_ = 0;
};

}  // namespace testing_support

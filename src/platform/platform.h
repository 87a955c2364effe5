// The machine as the program sees it: console keys in, bytes out, carrier, local screen, files,
// clock, random source and the process. One real implementation (linux_*.h) and test fakes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key.h"

namespace platform {

// What ended a wait of the console.
enum class Wake : std::uint8_t {
    key,        // a key: taken by Console::read, left waiting by Console::poll
    quiet,      // nothing came within the timeout
    line_gone,  // end of input or hang-up: no key will ever come
    news,       // one of the other handles the wait listens to is ready
    signal,     // a signal asked the run to end (Console::ending_signal says which)
};

// What Console::read gives: the key it took, or why it took none (any Wake but key).
class KeyRead {
  public:
    KeyRead(Key key) : key_(key) {}      // NOLINT(google-explicit-constructor)
    KeyRead(Wake wake) : wake_(wake) {}  // NOLINT(google-explicit-constructor)
    Wake wake() const { return wake_; }
    // The key taken; only when wake() is Wake::key.
    Key key() const { return key_; }
    friend bool operator==(const KeyRead&, const KeyRead&) = default;

  private:
    Wake wake_ = Wake::key;
    Key key_{};
};

// The caller's keys, decoded by the console into typed keys (platform/key.h).
class Console {
  public:
    virtual ~Console() = default;
    // Takes the next key, waiting at most timeout_ms for it (a negative timeout waits for ever).
    virtual KeyRead read(int timeout_ms) = 0;
    // Waits at most timeout_ms until a key is waiting, without taking it: Wake::key when one is.
    virtual Wake poll(int timeout_ms) = 0;
    // Whether a key is waiting, for a caller that looks between every two bytes it prints: a
    // look that is not `due` may be answered from what the console knows without asking the
    // line, so that the line is asked only as often as its caller says. By default every look
    // is a poll(0), as a console without anything cheaper does.
    virtual bool glance(bool due) {
        (void)due;
        return poll(0) == Wake::key;
    }
    // The handles of links and listeners (Link::handle, Listener::handle) that also end a read
    // or a poll, with Wake::news, when one has something to read or its other end has gone. A
    // key already waiting comes first. Replaces the handles given before; none by default, and a
    // console that has no others to listen to may leave this alone. A handle whose other end
    // has gone stays ready: its owner takes it off the list.
    virtual void also_wait_for(const std::vector<int>& /*handles*/) {}
    // Whether `handle`, one of those above, may have something: false only when the last look
    // at the handles found it quiet, so that its owner can leave it alone until a wait finds it
    // ready (a wait looks at it again). By default every handle may.
    virtual bool may_be_ready(int /*handle*/) const { return true; }
    // The signal that asked the run to end (SIGHUP for a hang-up, SIGTERM...), once one has come;
    // 0 until then. From then on every read and poll returns at once, with Wake::signal, before
    // any key waiting.
    virtual int ending_signal() const { return 0; }
};

// The caller's screen. Each call hands its bytes to the device in one write.
class Output {
  public:
    virtual ~Output() = default;
    virtual void write(std::string_view bytes) = 0;
};

// The caller's data-carrier-detect line. Each read_dcd() is one read of the modem status.
class Carrier {
  public:
    virtual ~Carrier() = default;
    // True when the line has a modem status to read. Without one the carrier counts as present,
    // and a hang-up shows on the line itself (end of input, an error, SIGHUP).
    virtual bool watched() const = 0;
    virtual bool read_dcd() = 0;
};

// The local operator's own screen, which a remote caller never sees.
class LocalScreen {
  public:
    virtual ~LocalScreen() = default;
    // Writes code page 437 text at column x, row y (1-based) in a PC colour pair.
    virtual void write_at(int x, int y, int foreground, int background, std::string_view text) = 0;
};

enum class ReadStatus { ok, missing, unreadable };

// What read_path found at a path.
enum class PathStatus {
    ok,
    missing,
    unreadable,   // no permission, an error, or a link that is not followed
    not_regular,  // a folder, a FIFO, a device, a socket
    too_large,    // more bytes than the limit
};

enum class LockStatus {
    held,         // until unlock()
    unavailable,  // no lock can be had for the file (Files::last_problem says why): the
                  // caller writes nothing
    timed_out,    // another process held it past the deadline: the caller writes nothing
    interrupted,  // a signal asked the run to end while it waited: the caller writes nothing
};

// Whether a signal that asks the run to end (Console::ending_signal) cuts a wait for a lock
// short, or the wait goes on to its end: a save that the run's end itself makes.
enum class LockWait { until_signal, through_signals };

// A file opened for reading from its start, a piece at a time; closed when destroyed.
class FileReader {
  public:
    virtual ~FileReader() = default;
    // Copies the next bytes of the file into `buffer`, at most `size` of them, and returns how
    // many; 0 at the end of the file, and from a read error on.
    virtual std::size_t read(char* buffer, std::size_t size) = 0;
};

// Files named by their bare names: SCORES.DAT in the current directory, the documents in an
// ordered list of folders; and files at the paths that the operator gives. Only regular files
// count: anything else under such a name is a file that cannot be read, and nothing ever waits
// on it. A symbolic link, in any part of a path, is followed only when it belongs to the run's
// user or to root, and no file is ever made through a link that leads nowhere. A file the run
// makes takes its folder's group, and the group's write where the folder grants it; nobody
// else ever gets write.
class Files {
  public:
    virtual ~Files() = default;
    // Reads at most `limit` bytes from the start of a file. `bytes` holds them when the result
    // is ok.
    virtual ReadStatus read(const std::string& name, std::string& bytes, std::size_t limit) = 0;
    // Gives a file new content; a symbolic link stays and its target receives it. Where the
    // target's folder lets the run make a file beside it, the new content replaces the old as
    // one step; otherwise the file is rewritten in place. Returns false when the file cannot be
    // written (it keeps its old content then).
    virtual bool replace(const std::string& name, std::string_view bytes) = 0;
    // Opens a document for reading as it is shown, from the first document folder that holds a
    // readable one. Nothing when none does.
    virtual std::unique_ptr<FileReader> open_text(const std::string& name) = 0;
    // Holds an advisory lock for a file, shared by every run that reaches the same file through
    // whatever links, waiting a few seconds at most for another run to release it.
    virtual LockStatus lock(const std::string& name, LockWait wait) = 0;
    LockStatus lock(const std::string& name) { return lock(name, LockWait::until_signal); }
    virtual void unlock() = 0;

    // Reads a whole file at a path, relative to the working directory or absolute. `bytes`
    // holds its content when the result is ok.
    virtual PathStatus read_path(const std::string& path, std::string& bytes,
                                 std::size_t limit) = 0;
    // Adds `line` and a line feed to the end of a file at a path in one write, so that lines of
    // runs that append at once never mix; makes the file (mode 0640) when it is missing. False
    // when nothing could be added, or not all of it.
    virtual bool append_line(const std::string& path, std::string_view line) = 0;

    // Why the last operation that failed did, in a few words for the operator's log ("Permission
    // denied"); empty when none has failed.
    virtual std::string last_problem() const = 0;
};

// The files of a folder the program keeps by name (a league's: its keys, records, packets and
// table), at paths the operator gives, relative to the working directory or absolute. Paths are
// walked as Files walks them: a symbolic link is followed only when it belongs to the run's user
// or to root. Only regular files count. A file or folder made takes its folder's group; where
// the folder grants its group write (a folder the users of one group share), the group gets the
// owner's permissions too, so that every member of the group works with what another made.
// Nobody else ever gets write.
class Folders {
  public:
    virtual ~Folders() = default;
    // Whether a folder stands at the path.
    virtual bool is_folder(const std::string& path) = 0;
    // Makes a folder (0750, the group's as above) unless one stands there already.
    virtual bool make_folder(const std::string& path) = 0;
    // The names of the regular files in a folder, in byte order; nothing when it cannot be read.
    virtual std::vector<std::string> names(const std::string& folder) = 0;
    virtual PathStatus read(const std::string& path, std::string& bytes, std::size_t limit) = 0;
    // Writes a whole file: the bytes go to a file under a temporary name in the same folder,
    // which is flushed and then renamed to `path`, so that the name always leads to a whole
    // file. `mode` is the permission bits past the umask (the group's added as above).
    // With `replace` false an existing file is kept and the write fails.
    virtual bool write(const std::string& path, std::string_view bytes, unsigned mode,
                       bool replace) = 0;
    virtual bool remove(const std::string& path) = 0;
    // Gives a file another name, in the same or another folder of the same file system; an
    // existing file under the new name is kept and the move fails.
    virtual bool move(const std::string& from, const std::string& to) = 0;
    // As Files::append_line.
    virtual bool append_line(const std::string& path, std::string_view line) = 0;
    // Holds a write lock for the file at `path` (made when missing, for writing only), shared
    // with every process that locks the same file, waiting at most `wait_ms` for another to
    // release it. One lock at a time.
    virtual LockStatus lock(const std::string& path, int wait_ms) = 0;
    virtual void unlock() = 0;
    // As Files::last_problem.
    virtual std::string last_problem() const = 0;
};

class Clock {
  public:
    virtual ~Clock() = default;
    // Calendar time in whole seconds.
    virtual std::int64_t now_seconds() = 0;
    // A steady clock in nanoseconds, which only ever goes forward: deadlines are kept on it.
    virtual std::int64_t steady_ns() = 0;
    // Sleeps in the kernel, flushing nothing; ends early once a signal has asked the run to end
    // (Console::ending_signal).
    virtual void sleep_ms(int milliseconds) = 0;
};

// Integers 0 to 32767, seeded once per run.
class Random {
  public:
    virtual ~Random() = default;
    virtual void seed(unsigned value) = 0;
    virtual int next() = 0;
};

// The process the run is.
class Process {
  public:
    virtual ~Process() = default;
    // A number no other process running at the same time has.
    virtual unsigned id() = 0;
};

// The machine's own log (syslog), where the operator finds what had nowhere else to go: a
// refusal that neither the run's log nor the operator's terminal could be told.
class SystemLog {
  public:
    virtual ~SystemLog() = default;
    // Adds one line, without its line end; what the machine's log does not take is lost.
    virtual void note(std::string_view line) = 0;
};

// A connection to another run of this machine, or to a watcher, made through the meeting place.
// Nothing it does blocks.
class Link {
  public:
    virtual ~Link() = default;
    // Sends the bytes, keeping what the other end cannot take at once to send as it takes it, up
    // to a bound. False when the other end has gone, or has left more than the bound unread:
    // nothing more is sent then.
    virtual bool send(std::string_view bytes) = 0;
    // Appends to `bytes` what has arrived, at most `limit` bytes. False once the other end has
    // gone and every byte it sent has been taken.
    virtual bool receive(std::string& bytes, std::size_t limit) = 0;
    // What Console::also_wait_for listens to.
    virtual int handle() const = 0;
};

// A name in the meeting place that other runs connect to; the name goes with it.
class Listener {
  public:
    virtual ~Listener() = default;
    // The next connection waiting, from a process of the run's own user or of root; nothing when
    // none is waiting. A connection from anyone else is closed unheard.
    virtual std::unique_ptr<Link> accept() = 0;
    virtual int handle() const = 0;
};

// What a watch on the meeting place saw since it was last asked.
struct PlaceChanges {
    bool all = false;                // every name is to be looked at again
    std::vector<std::string> names;  // names whose listener may have come or gone

    bool any() const { return all || !names.empty(); }
};

// Wakes its handle when names may have come to the meeting place or gone from it.
class PlaceWatch {
  public:
    virtual ~PlaceWatch() = default;
    // Takes what woke the handle.
    virtual PlaceChanges changes() = 0;
    virtual int handle() const = 0;
};

// A folder of this machine that only the run's user can reach, where runs wait for each other
// and watchers find the nodes. Names are letters, digits, '.', '-' and '_', at most 64 of them.
class MeetingPlace {
  public:
    virtual ~MeetingPlace() = default;
    // The names beginning with `prefix` of the listeners standing in the place, in byte order.
    // Looking connects to no one: a listener shows that it lives without being asked.
    virtual std::vector<std::string> names(std::string_view prefix) = 0;
    std::vector<std::string> names() { return names(""); }
    // Whether a listener stands under the name, as names() would list it (nothing is removed).
    virtual bool stands(const std::string& name) = 0;
    // Nothing when a live listener already has the name, or the name cannot be made.
    virtual std::unique_ptr<Listener> listen(const std::string& name) = 0;
    // Why the last listen() gave nothing, as words for the operator's log; empty when it did not
    // say.
    virtual std::string listen_problem() const { return ""; }
    // Nothing when no one listens under the name, or the one who does is not of the run's own
    // user or root. A name whose listener has died is taken away.
    virtual std::unique_ptr<Link> connect(const std::string& name) = 0;
    // A watch from now on on the names beginning with `prefix`; nothing when the place cannot
    // be watched.
    virtual std::unique_ptr<PlaceWatch> watch(std::string_view /*prefix*/) { return nullptr; }
    // A place of its own inside this one (its name a name as above) for names of one kind, so
    // that a watch on it hears of them alone; it lasts as long as this place. This place itself
    // when it keeps every name together; nothing when the room cannot be had.
    virtual MeetingPlace* room(const std::string& /*name*/) { return this; }
};

// A meeting place as the machine opened it.
struct MeetingPlaceOpened {
    // Nothing when the folder cannot serve; `problem` says why.
    std::unique_ptr<MeetingPlace> place;
    std::string problem;  // one line for the operator, naming the folder
};

// Everything the program needs from the machine, wired once by main.
struct Platform {
    Console& console;
    Output& output;
    Carrier& carrier;
    LocalScreen& local_screen;
    Files& files;
    Clock& clock;
    Random& random;
    Process& process;
};

}  // namespace platform

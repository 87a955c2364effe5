// Paths walked part by part: every symbolic link on the way, in a folder of the path or at its
// end, is followed only when it belongs to root or the run's user.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

namespace platform {

// A descriptor that closes itself.
class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept;
    Fd& operator=(Fd&& other) noexcept;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release();
    // Closes now; false when closing reported an error (a write that never reached the disk).
    bool close();
    void reset() { (void)close(); }

  private:
    int fd_ = -1;
};

// Where a path leads: the folder that holds its last part (opened with O_PATH) and the last
// part's name there, which need not exist, after every link on the way has been followed.
struct WalkedPath {
    Fd folder;
    std::string name;
    bool exists = false;        // something stands under `name`, and it is no link
    bool through_link = false;  // a link at the end of the path led there
};

// Why a path could not be walked: an errno value, or FOREIGN_LINK.
inline constexpr int FOREIGN_LINK = -1;  // a link of somebody but root or the run's user
inline constexpr int NOT_REGULAR = -2;   // a folder, a FIFO, a device or a socket stands there
// A file to write that another user made in a folder open to everybody's files (not only its
// owner's and group's): whoever made it first reads and forges what goes into it.
inline constexpr int FOREIGN_FILE = -3;
struct WalkFailure {
    int error = 0;
};

// Walks a path, relative to the working directory or absolute. False, with `failure` set, when
// a folder on the way is missing or cannot be entered, when a link belongs to somebody else
// (FOREIGN_LINK), when links go round or cannot be read (ELOOP).
bool walk_path(const std::string& path, WalkedPath& walked, WalkFailure& failure);

// A folder a walk went through: the root or current folder it began in, each folder on the way,
// and those a link led to, in the order entered; the last is the one that holds the last part.
struct WalkedFolder {
    struct stat st;
    std::string path;  // as walked: the path's own parts, and a link's where it was followed
};
// walk_path that also gives every folder it went through.
bool walk_path(const std::string& path, WalkedPath& walked, WalkFailure& failure,
               std::vector<WalkedFolder>& folders);

// The text of an errno value for a log, "Permission denied"; FOREIGN_LINK is "a link of another
// user's in the path", NOT_REGULAR "not a regular file", FOREIGN_FILE "another user's file in a
// folder all may write".
std::string problem_text(int error);

}  // namespace platform

// Files on Linux: SCORES.DAT in one directory (the current one unless told otherwise), the
// documents in an ordered list of folders, files at the operator's paths, every path walked
// through trusted links only; saves that replace a file as one step, and a lock that every run
// reaching the same file shares, on one machine or over NFS, and that no mere reader can hold.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform {

class LinuxFiles : public Files {
  public:
    // How long lock() waits for a lock that another process holds.
    static constexpr int LOCK_WAIT_MS = 5000;

    // Documents are looked for in `directory` as well.
    explicit LinuxFiles(std::string directory = ".");
    LinuxFiles(std::string directory, std::vector<std::string> document_folders);
    ~LinuxFiles() override;
    LinuxFiles(const LinuxFiles&) = delete;
    LinuxFiles& operator=(const LinuxFiles&) = delete;

    // The folders that documents are looked for in, first to last.
    void set_document_folders(std::vector<std::string> folders);
    // Another wait than LOCK_WAIT_MS, for tests.
    void set_lock_wait(int milliseconds) { lock_wait_ms_ = milliseconds; }
    // Whether a save may make its new copy as an unnamed file (O_TMPFILE) where the file system
    // can; off, it takes the way of file systems that cannot, a name of its own. For tests.
    void set_unnamed_copies(bool allowed) { unnamed_copies_ = allowed; }

    ReadStatus read(const std::string& name, std::string& bytes, std::size_t limit) override;
    // Follows the name's symbolic links to the file itself. Writes the new content to a file
    // that no other process can name or hold (an unnamed one, or one under a random name where
    // the file system has no unnamed files), flushes it to disk, gives it the old file's mode,
    // owner and group as far as the run may, and renames it over the old file. A file that the
    // run may not write is never replaced; one in a folder where no file can be made beside it,
    // or none renamed over it, is rewritten in place.
    bool replace(const std::string& name, std::string_view bytes) override;
    std::unique_ptr<FileReader> open_text(const std::string& name) override;
    // An fcntl lock on NAME.lock beside the file the name leads to, made there when missing,
    // for writing only, with the folder's group. Nothing else: a run that cannot open the lock
    // file has no lock (unavailable), as a lock on the file itself could be held by any reader.
    using Files::lock;
    LockStatus lock(const std::string& name, LockWait wait) override;
    void unlock() override;

    PathStatus read_path(const std::string& path, std::string& bytes, std::size_t limit) override;
    bool append_line(const std::string& path, std::string_view line) override;
    std::string last_problem() const override;

  private:
    std::string path_of(const std::string& name) const { return directory_ + "/" + name; }
    // Keeps why an operation failed, for last_problem(), and returns its result.
    template <typename Result>
    Result failed(int error, Result result) {
        last_error_ = error;
        return result;
    }
    // Names a file by its folder's device and number and its name there.
    static std::string lock_key(int folder, const std::string& name);

    std::string directory_;
    std::vector<std::string> document_folders_;
    int lock_wait_ms_ = LOCK_WAIT_MS;
    bool unnamed_copies_ = true;
    int lock_file_fd_ = -1;
    std::string locked_target_;  // the file the lock is held for, as lock_key names it
    int last_error_ = 0;
};

}  // namespace platform

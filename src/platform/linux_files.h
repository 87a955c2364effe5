// Files on Linux: SCORES.DAT in one directory (the current one unless told otherwise), the
// documents in an ordered list of folders; saves that follow links and replace a file as one
// step, and a lock that every run reaching the same file shares, on one machine or over NFS.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform {

class LinuxFiles : public Files {
  public:
    // Documents are looked for in `directory` as well.
    explicit LinuxFiles(std::string directory = ".");
    LinuxFiles(std::string directory, std::vector<std::string> document_folders);
    ~LinuxFiles() override;
    LinuxFiles(const LinuxFiles&) = delete;
    LinuxFiles& operator=(const LinuxFiles&) = delete;

    // The folders that documents are looked for in, first to last.
    void set_document_folders(std::vector<std::string> folders);

    ReadStatus read(const std::string& name, std::string& bytes, std::size_t limit) override;
    // Follows the name's symbolic links to the file itself. With the lock held, writes
    // NAME.tmp beside that file (NAME.tmp.<pid> without it), flushes it to disk, gives it the
    // old file's mode, owner and group as far as the run may, and renames it over the old file.
    // A file that the run may not write is never replaced; one in a folder where no file can be
    // made beside it is rewritten in place.
    bool replace(const std::string& name, std::string_view bytes) override;
    std::unique_ptr<FileReader> open_text(const std::string& name) override;
    // An fcntl lock on NAME.lock beside the file the name leads to (made there when missing),
    // and one on that file itself when the run may write it, which also orders runs that cannot
    // make the lock file.
    bool lock(const std::string& name) override;
    void unlock() override;

  private:
    std::string path_of(const std::string& name) const { return directory_ + "/" + name; }

    std::string directory_;
    std::vector<std::string> document_folders_;
    int lock_file_fd_ = -1;
    int locked_file_fd_ = -1;
    std::string locked_target_;  // the file the lock is held for, links followed
};

}  // namespace platform

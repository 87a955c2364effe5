// Folders on Linux: the files of a folder kept by name, each written whole under a temporary name
// and renamed, every path walked through trusted links only, and an OFD lock with a deadline.
#pragma once

#include <string>
#include <vector>

#include "platform/linux_files.h"
#include "platform/platform.h"

namespace platform {

class LinuxFolders : public Folders {
  public:
    LinuxFolders() = default;
    ~LinuxFolders() override;
    LinuxFolders(const LinuxFolders&) = delete;
    LinuxFolders& operator=(const LinuxFolders&) = delete;

    bool is_folder(const std::string& path) override;
    bool make_folder(const std::string& path) override;
    std::vector<std::string> names(const std::string& folder) override;
    PathStatus read(const std::string& path, std::string& bytes, std::size_t limit) override;
    bool write(const std::string& path, std::string_view bytes, unsigned mode,
               bool replace) override;
    bool remove(const std::string& path) override;
    bool move(const std::string& from, const std::string& to) override;
    bool append_line(const std::string& path, std::string_view line) override;
    // The lock file is made for writing only, so that no mere reader can hold a lock on it.
    LockStatus lock(const std::string& path, int wait_ms) override;
    void unlock() override;
    std::string last_problem() const override;

  private:
    template <typename Result>
    Result failed(int error, Result result) {
        last_error_ = error;
        files_failed_ = false;
        return result;
    }

    LinuxFiles files_;  // reads and appends as the game's files do
    int lock_fd_ = -1;
    int last_error_ = 0;
    bool files_failed_ = false;  // the last failure was one of files_
};

}  // namespace platform

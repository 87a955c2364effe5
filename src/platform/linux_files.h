// Files of one directory (the current one unless told otherwise), named by bare names; a save
// replaces a file as one step, and an advisory lock on the directory orders runs that share it.
#pragma once

#include <string>

#include "platform/platform.h"

namespace platform {

class LinuxFiles : public Files {
  public:
    explicit LinuxFiles(std::string directory = ".") : directory_(std::move(directory)) {}
    ~LinuxFiles() override;

    ReadStatus read(const std::string& name, std::string& bytes) override;
    // Writes NAME.tmp.<pid> beside the file, flushes it to disk, gives it the old file's
    // permission bits and renames it over the old file. On failure the old file is untouched.
    bool replace(const std::string& name, std::string_view bytes) override;
    bool lock() override;
    void unlock() override;

  private:
    std::string path_of(const std::string& name) const { return directory_ + "/" + name; }

    std::string directory_;
    int lock_fd_ = -1;
};

}  // namespace platform

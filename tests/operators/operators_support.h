// Helpers of the operators' tests: folders of their own, files, commands run to their end, and
// the processes that work in a folder.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace operators {

// A new empty folder under /tmp, removed with everything in it at the end.
class TemporaryFolder {
  public:
    explicit TemporaryFolder(const std::string& prefix);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Sets an environment variable for the life of the object.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const std::string& value);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    std::string name_;
    bool had_ = false;
    std::string old_;
};

std::string file_content(const std::filesystem::path& path);

// A command's end, standard output and standard error.
struct CommandResult {
    int exit_code = -1;  // -1 when it did not exit normally
    std::string out;
    std::string err;
};
// Runs a command (no shell) to its end, with no input.
CommandResult run_command(const std::vector<std::string>& argv);

// True when an executable file is at that path.
bool is_executable(const std::filesystem::path& path);

// The processes, zombies left out, whose working folder is `folder`.
std::vector<pid_t> processes_working_in(const std::filesystem::path& folder);

}  // namespace operators

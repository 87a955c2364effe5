// Helpers of the operators' tests: environment variables, commands run to their end, and the
// processes that work in a folder; folders and files come from the end-to-end support.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace operators {

using e2e::file_content;
using e2e::TemporaryFolder;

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

// A command's end, standard output and standard error.
struct CommandResult {
    int exit_code = -1;  // -1 when it did not exit normally
    std::string out;
    std::string err;
};
// Runs a command (no shell) to its end, with no input, in `directory` when one is given.
CommandResult run_command(const std::vector<std::string>& argv,
                          const std::filesystem::path& directory = {});

// True when an executable file is at that path.
bool is_executable(const std::filesystem::path& path);

// The processes, zombies left out, whose working folder is `folder`.
std::vector<pid_t> processes_working_in(const std::filesystem::path& folder);
// Waits up to `wait_ms` until no process works in `folder`; true when none is left. A game
// that a hang-up ends may still be on its way out when the shell that started it has gone.
bool nothing_left_working_in(const std::filesystem::path& folder, int wait_ms);

}  // namespace operators

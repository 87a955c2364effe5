/*
 * Runs commands for tests and watches what they leave behind, reading the kernel's process table
 * in /proc. A command is forked with both outputs on pipes, which are drained until they close
 * before its status is collected. The wait for a folder to empty repeats the /proc scan until it
 * finds nobody or time runs out. The environment guard stands apart and keeps its state in the
 * object.
 */
#include "operators_support.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace operators {

namespace fs = std::filesystem;

ScopedVariable::ScopedVariable(const char* name, const std::string& value) : name_(name) {
    // The old value is copied before setenv, which may invalidate the pointer getenv returned.
    // had_ keeps a variable set to "" distinct from one that was not set.
    if (const char* old = std::getenv(name)) {
        had_ = true;
        old_ = old;
    }
    setenv(name, value.c_str(), 1);
}

ScopedVariable::~ScopedVariable() {
    if (had_) {
        setenv(name_.c_str(), old_.c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

CommandResult run_command(const std::vector<std::string>& argv, const fs::path& directory) {
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        const int nothing = open("/dev/null", O_RDONLY);
        dup2(nothing, STDIN_FILENO);
        // The copies dup2 makes lack O_CLOEXEC, so they survive execvp while the original pipe
        // ends close.
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        if (!directory.empty() && chdir(directory.c_str()) != 0) {
            _exit(126);
        }
        execvp(args[0], args.data());
        _exit(127);
    }
    // While the parent holds a write end, read would never report end of file and the loop would
    // not finish.
    close(out[1]);
    close(err[1]);
    CommandResult result;
    // Both pipes are watched at once, since a command blocked on a full error pipe would never
    // close its output.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_pipes = 2;
    while (open_pipes > 0) {
        if (poll(fds, 2, -1) < 0) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                close(fds[i].fd);
                // poll skips negative descriptors, so the other pipe can go on alone.
                fds[i].fd = -1;
                --open_pipes;
            } else {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Exit 3 gives 3, death by a signal -1; 126 can mean a failed chdir, 127 a failed execvp.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

bool is_executable(const fs::path& path) {
    return fs::is_regular_file(path) && access(path.c_str(), X_OK) == 0;
}

std::vector<pid_t> processes_working_in(const fs::path& folder) {
    std::vector<pid_t> found;
    std::error_code error;
    // The cwd links hold resolved paths, so the folder must be resolved to compare equal. One that
    // can't be resolved yields an empty list.
    const fs::path wanted = fs::canonical(folder, error);
    if (error) {
        return found;
    }
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        // A process that has ended or may not be inspected gives an empty path, which doesn't
        // match.
        std::error_code ignored;
        // A zombie has no working folder any more, so this leaves it out too.
        if (fs::read_symlink(entry.path() / "cwd", ignored) == wanted) {
            found.push_back(static_cast<pid_t>(std::stol(name)));
        }
    }
    return found;
}

bool nothing_left_working_in(const fs::path& folder, int wait_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    // The scan comes before the deadline check, so a wait of 0 still looks once.
    while (!processes_working_in(folder).empty()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace operators

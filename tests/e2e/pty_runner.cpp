/*
 * Starts a program on a pseudo-terminal and lets a test act as the far end of the line. The
 * constructor forks, run_child prepares the new process, and the parent keeps both ends of the
 * terminal open. What the program writes passes through read_output and take, which store the raw
 * bytes and draw them on the virtual screen; wait_for_text and wait_for_exit drive the same path
 * while they wait. Nothing reads in the background, so new output shows up after one of those
 * calls. How the run ended is kept in ending_, which tells the destructor whether a process is
 * left to kill.
 */
#include "pty_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/charset.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

std::string environment_value(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        throw std::runtime_error(std::string(name) + " is not set");
    }
    return value;
}

std::string lower_case(std::string text) {
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a plain char above 0x7F can be.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool is_utf8_locale(const std::string& lang) {
    const std::string lower = lower_case(lang);
    return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

// A named charset decides alone: "cp437" gives false even when lang is "de_DE.UTF-8". Without one
// the locale counts, but not for the game started with arguments.
bool writes_utf8(const RunOptions& options) {
    if (!options.charset.empty()) {
        const std::string charset = lower_case(options.charset);
        return charset == "utf-8" || charset == "utf8";
    }
    // The game follows the locale in local mode, without arguments; the watcher always does.
    return (options.arguments.empty() || !options.program.empty()) && is_utf8_locale(options.lang);
}

// Length of the UTF-8 sequence a lead byte starts.
std::size_t sequence_length(unsigned char lead) {
    if (lead >= 0xF0) {
        return 4;
    }
    if (lead >= 0xE0) {
        return 3;
    }
    if (lead >= 0xC0) {
        return 2;
    }
    return 1;
}

int milliseconds_left(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Clamped at 0 because poll takes a negative timeout as "wait for ever".
    return static_cast<int>(std::max<long long>(0, left.count()));
}

[[noreturn]] void run_child(const RunOptions& options, int slave, int input_reader) {
    // A new session comes first: TIOCSCTTY works only for a session leader that has no controlling
    // terminal yet.
    setsid();
    if (options.controlling_terminal) {
        ioctl(slave, TIOCSCTTY, 0);
    }
    dup2(input_reader >= 0 ? input_reader : slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    if (options.error_file.empty()) {
        dup2(slave, STDERR_FILENO);
    } else {
        // Opened before the chdir and the change of user, so a relative path starts at the test's
        // own directory and the test's rights apply. The exit codes 124 to 127 tell the failed
        // steps apart.
        const int error = open(options.error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (error < 0) {
            _exit(124);
        }
        dup2(error, STDERR_FILENO);
    }
    // The child must not keep the master or the write end of the input pipe. With a copy open
    // here, hang_up would not hang up the line and end_input would not end the input.
    for (int fd = 3; fd < 1024; ++fd) {
        close(fd);
    }
    if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) {
        _exit(126);
    }
    // Both take precedence over LANG, so a value inherited from the test would hide options.lang.
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    setenv("LANG", options.lang.c_str(), 1);
    if (options.charset.empty()) {
        unsetenv("TANGORYL_CHARSET");
    } else {
        setenv("TANGORYL_CHARSET", options.charset.c_str(), 1);
    }
    for (const char* door_setting :
         {"TANGORYL_DROP_FILE", "TANGORYL_NODE", "TANGORYL_TIME_LIMIT", "TANGORYL_IDLE_LIMIT",
          "TANGORYL_LOG", "TANGORYL_MATCHES", "TANGORYL_MEETING_DIR"}) {
        unsetenv(door_setting);
    }
    for (const auto& [name, value] : options.environment) {
        setenv(name.c_str(), value.c_str(), 1);
    }
    setenv("TERM", "ansi", 1);
    // An ignored signal stays ignored across execv, so a test process that ignores SIGPIPE would
    // pass that on.
    signal(SIGPIPE, SIG_DFL);
    // Groups, then group, then user: once setuid has given up root, the other two calls would be
    // refused.
    if (options.user != 0 && (setgroups(options.groups.size(), options.groups.data()) != 0 ||
                              setgid(options.user) != 0 || setuid(options.user) != 0)) {
        _exit(125);
    }
    const std::string program = options.program.empty() ? program_path() : options.program;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : options.arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
}

}  // namespace

std::string program_path() {
    return environment_value("TANGORYL_BINARY");
}
std::string data_directory() {
    return environment_value("TANGORYL_DATA");
}

PtyRun::PtyRun(const RunOptions& options) : utf8_(writes_utf8(options)) {
    winsize size{};
    size.ws_col = options.columns;
    size.ws_row = options.rows;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
        throw std::runtime_error("openpty failed");
    }
    // Read before the fork, so the program cannot have changed the settings yet.
    tcgetattr(slave_, &before_);
    int input[2] = {-1, -1};
    if (options.input_from_pipe && pipe(input) != 0) {
        throw std::runtime_error("pipe failed");
    }
    program_path();  // fails here, in the test, when it is not set
    pid_ = fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        run_child(options, slave_, input[0]);
    }
    if (options.input_from_pipe) {
        close(input[0]);
        input_ = input[1];
    }
}

// A run that wait_for_exit has already reaped is not signalled again, since its pid may belong to
// another process by then. Descriptors closed by hang_up or end_input are -1 and are skipped.
PtyRun::~PtyRun() {
    if (!ending_.finished && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    for (const int fd : {master_, slave_, input_}) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

// Repeats after partial writes and gives up silently on an error, such as a closed master. Once
// end_input has set input_ to -1, bytes go to the terminal instead.
void PtyRun::type(std::string_view bytes) {
    const int fd = input_ >= 0 ? input_ : master_;
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void PtyRun::take(std::string_view bytes) {
    output_ += bytes;
    if (!utf8_) {
        screen_.feed(bytes);
        return;
    }
    std::string text = pending_utf8_ + std::string(bytes);
    pending_utf8_.clear();
    // Keep an unfinished sequence at the end for the next read.
    std::size_t start = text.size();
    // Steps back over continuation bytes to the last lead byte. If a read ends in C3, the first
    // half of "é", its length 2 runs past the end, so C3 waits in pending_utf8_; if it ends in C3
    // A9 the sequence fits and nothing is held back.
    for (std::size_t back = 0; back < 4 && start > 0; ++back) {
        const auto byte = static_cast<unsigned char>(text[start - 1]);
        --start;
        if ((byte & 0xC0) != 0x80) {
            if (start + sequence_length(byte) > text.size()) {
                pending_utf8_ = text.substr(start);
                text.resize(start);
            }
            break;
        }
    }
    screen_.feed(platform::utf8_to_cp437(text));
}

void PtyRun::read_output(int timeout_ms) {
    if (master_ < 0) {
        return;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, milliseconds_left(deadline)) <= 0 || (p.revents & POLLIN) == 0) {
            return;
        }
        char buffer[4096];
        const ssize_t count = read(master_, buffer, sizeof buffer);
        if (count <= 0) {
            return;
        }
        take(std::string_view(buffer, static_cast<std::size_t>(count)));
        // Without this check a program that writes without pause would hold the loop past the
        // deadline, as poll would report data each time even with a timeout of 0.
        if (Clock::now() >= deadline) {
            return;
        }
    }
}

bool PtyRun::wait_for_text(std::string_view text, int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        for (int row = 1; row <= testing_support::VirtualScreen::ROWS; ++row) {
            if (screen_.row_text(row).find(text) != std::string::npos) {
                return true;
            }
        }
        if (Clock::now() >= deadline || master_ < 0) {
            return false;
        }
        // read_output uses up its whole timeout even if the text has already arrived, so short
        // slices let the rows be searched again soon.
        read_output(std::min(50, milliseconds_left(deadline)));
    }
}

termios PtyRun::settings() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
}

void PtyRun::put_settings(const termios& t) {
    // TCSANOW does not wait for pending output to drain, which could block while nobody reads the
    // master.
    tcsetattr(slave_, TCSANOW, &t);
}

void PtyRun::hang_up() {
    if (master_ >= 0) {
        close(master_);
        master_ = -1;
    }
}

void PtyRun::end_input() {
    if (input_ >= 0) {
        close(input_);
        input_ = -1;
    }
}

void PtyRun::send_signal(int signal_number) {
    kill(pid_, signal_number);
}

long long PtyRun::bytes_read() const {
    std::ifstream file("/proc/" + std::to_string(pid_) + "/io");
    std::string name;
    long long value = 0;
    // The file holds pairs such as "rchar: 5120". If it cannot be opened the loop does not run and
    // the result is -1.
    while (file >> name >> value) {
        if (name == "rchar:") {
            return value;
        }
    }
    return -1;
}

bool PtyRun::waits_without_timeout() const {
    return poll_timeout_ms() == -1;
}

std::optional<long long> PtyRun::poll_timeout_ms() const {
    // The system call the process is blocked in and its arguments: poll's third is the timeout
    // in milliseconds (-1: none), ppoll's the address of the timeout (0: none).
    std::ifstream file("/proc/" + std::to_string(pid_) + "/syscall");
    std::string line;
    std::getline(file, line);
    std::istringstream fields(line);
    long number = -1;
    std::string descriptors, count, timeout;
    if (!(fields >> number >> descriptors >> count >> timeout)) {
        return std::nullopt;  // running, or gone
    }
    // The arguments are in hexadecimal: 0x32 gives 50, and 0xffffffffffffffff becomes -1 when
    // narrowed to int. Architectures without a poll system call only have the ppoll case.
    const unsigned long long value = std::stoull(timeout, nullptr, 16);
#ifdef SYS_poll
    if (number == SYS_poll) {
        return static_cast<int>(value);
    }
#endif
    if (number == SYS_ppoll && value == 0) {
        return -1;
    }
    return std::nullopt;
}

Ending PtyRun::wait_for_exit(int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!ending_.finished) {
        int status = 0;
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            // Recorded once, so later calls skip waitpid and return the same ending.
            ending_.finished = true;
            if (WIFEXITED(status)) {
                ending_.exit_code = WEXITSTATUS(status);
            } else if (WIFSIGNALED(status)) {
                ending_.signal = WTERMSIG(status);
            }
            break;
        }
        if (Clock::now() >= deadline) {
            break;
        }
        // Reading keeps the program from blocking on a full terminal.
        if (master_ >= 0) {
            read_output(10);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    read_output(0);
    return ending_;
}

bool same_settings(const termios& a, const termios& b) {
    // Compared field by field because the struct may contain padding; c_line and the separate
    // speed fields do not count.
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
           a.c_cflag == b.c_cflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

bool is_raw(const termios& t) {
    // VMIN 1 with VTIME 0 makes a read block until at least one byte is there, with no timer.
    return (t.c_lflag & (ECHO | ICANON | ISIG | IEXTEN)) == 0 &&
           (t.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | BRKINT | ISTRIP)) == 0 &&
           (t.c_oflag & OPOST) == 0 && t.c_cc[VMIN] == 1 && t.c_cc[VTIME] == 0;
}

}  // namespace e2e

// Whole writes: every byte in order over short writes and interrupted calls, and failure told
// at once for every other error.
#include "platform/fd_write.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace {

using platform::write_all;
using platform::write_all_at;

// Bytes that show a lost, doubled or misplaced piece: no run of 251 repeats.
std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(i % 251);
    }
    return bytes;
}

struct Pipe {
    Pipe() {
        int fds[2];
        if (pipe(fds) == 0) {
            reader = fds[0];
            writer = fds[1];
        }
    }
    ~Pipe() {
        close_reader();
        if (writer >= 0) {
            close(writer);
        }
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    void close_reader() {
        if (reader >= 0) {
            close(reader);
            reader = -1;
        }
    }
    int waiting() const {
        int count = 0;
        return ioctl(reader, FIONREAD, &count) == 0 ? count : -1;
    }
    int reader = -1;
    int writer = -1;
};

// A signal disposition for the length of a test.
class SignalAction {
  public:
    SignalAction(int signal_number, void (*handler)(int), int flags) : signal_(signal_number) {
        struct sigaction action {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        action.sa_flags = flags;
        sigaction(signal_, &action, &previous_);
    }
    ~SignalAction() { sigaction(signal_, &previous_, nullptr); }
    SignalAction(const SignalAction&) = delete;
    SignalAction& operator=(const SignalAction&) = delete;

  private:
    int signal_;
    struct sigaction previous_ {};
};

std::atomic<int> interruptions{0};
extern "C" void count_interruption(int) {
    interruptions.fetch_add(1);
}

// Waits, for seconds at most, until the condition holds.
bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The system call a thread of this process sleeps in, as "number fd ... count ...", or
// "running"; nothing when the kernel does not tell.
std::optional<std::string> sleeping_call(pid_t thread) {
    std::ifstream file("/proc/self/task/" + std::to_string(thread) + "/syscall");
    std::string line;
    if (!file || !std::getline(file, line)) {
        return std::nullopt;
    }
    return line;
}

// True when the thread sleeps in write(fd, ..., count).
bool sleeps_in_write(pid_t thread, int fd, std::size_t count) {
    std::istringstream call(sleeping_call(thread).value_or(""));
    long number = -1;
    std::string fd_field, buffer_field, count_field;
    call >> number >> fd_field >> buffer_field >> count_field;
    return number == SYS_write && std::strtol(fd_field.c_str(), nullptr, 16) == fd &&
           std::strtoul(count_field.c_str(), nullptr, 16) == count;
}

// A writer thread that is stopped in write(2) by a full pipe of one page and interrupted there
// by a signal without SA_RESTART: first when part of the bytes went in (the call returns short),
// then when none did (the call fails with EINTR). Every byte must still arrive, once, in order.
TEST(WriteAll, ShortWritesAndInterruptedCallsStillDeliverEveryByteInOrder) {
    if (!sleeping_call(static_cast<pid_t>(syscall(SYS_gettid)))) {
        GTEST_SKIP() << "this kernel does not show the system call a thread sleeps in";
    }
    Pipe pipe;
    ASSERT_GE(fcntl(pipe.writer, F_SETPIPE_SZ, 4096), 0);
    const int capacity = fcntl(pipe.writer, F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);
    const std::string bytes = pattern(static_cast<std::size_t>(capacity) * 16 + 123);
    const std::size_t rest = bytes.size() - static_cast<std::size_t>(capacity);
    interruptions = 0;
    const SignalAction counting(SIGUSR1, count_interruption, 0);

    std::atomic<pid_t> writer_thread{0};
    std::atomic<bool> done{false};
    bool result = false;
    std::thread writer([&] {
        writer_thread = static_cast<pid_t>(syscall(SYS_gettid));
        result = write_all(pipe.writer, bytes);
        done = true;
    });
    ASSERT_TRUE(eventually([&] { return writer_thread != 0; }));
    const pid_t thread = writer_thread;

    // The first call has filled the pipe and waits: interrupted now, it returns short.
    ASSERT_TRUE(eventually([&] { return pipe.waiting() == capacity; }));
    pthread_kill(writer.native_handle(), SIGUSR1);
    // The rest is written by a second call, which waits with nothing written.
    EXPECT_TRUE(eventually([&] {
        return done || (interruptions == 1 && sleeps_in_write(thread, pipe.writer, rest));
    })) << "no call for the rest after the short write";
    pthread_kill(writer.native_handle(), SIGUSR1);
    // That call fails with EINTR, and the same rest is written again.
    EXPECT_TRUE(eventually([&] {
        return done || (interruptions == 2 && sleeps_in_write(thread, pipe.writer, rest));
    })) << "no new call after the interrupted one";
    EXPECT_FALSE(done) << "the writer gave up";

    std::string received;
    char buffer[1000];
    pollfd readable{pipe.reader, POLLIN, 0};
    while (received.size() < bytes.size() && poll(&readable, 1, 30000) == 1) {
        const ssize_t count = read(pipe.reader, buffer, sizeof buffer);
        if (count <= 0) {
            break;
        }
        received.append(buffer, static_cast<std::size_t>(count));
    }
    writer.join();
    EXPECT_TRUE(result);
    EXPECT_EQ(interruptions.load(), 2);
    EXPECT_EQ(received.size(), bytes.size());
    EXPECT_TRUE(received == bytes) << "bytes lost, doubled or out of order";
}

TEST(WriteAll, EveryErrorButAnInterruptionEndsTheWriteWithFalse) {
    const SignalAction no_sigpipe(SIGPIPE, SIG_IGN, 0);  // as the run does when it starts
    {
        Pipe pipe;
        pipe.close_reader();
        errno = 0;
        EXPECT_FALSE(write_all(pipe.writer, "nobody reads this"));
        EXPECT_EQ(errno, EPIPE);
    }
    {
        Pipe pipe;
        errno = 0;
        EXPECT_FALSE(write_all(pipe.reader, "the wrong end"));
        EXPECT_EQ(errno, EBADF);
    }
    {
        Pipe pipe;
        errno = 0;
        EXPECT_FALSE(write_all_at(pipe.writer, "no offsets on a pipe", 0));
        EXPECT_EQ(errno, ESPIPE);
        EXPECT_EQ(pipe.waiting(), 0);
    }
}

class WriteToFile : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string name = ::testing::TempDir() + "fd_write_test.XXXXXX";
        fd = mkstemp(name.data());
        ASSERT_GE(fd, 0);
        path = name;
    }
    void TearDown() override {
        close(fd);
        unlink(path.c_str());
    }
    std::string content() const {
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
    int fd = -1;
    std::string path;
};

TEST_F(WriteToFile, AtAnOffsetWritesThereAndLeavesTheFileOffsetAlone) {
    ASSERT_TRUE(write_all(fd, "0123456789"));
    ASSERT_EQ(lseek(fd, 3, SEEK_SET), 3);
    EXPECT_TRUE(write_all_at(fd, "ab", 5));
    EXPECT_TRUE(write_all_at(fd, "end", 12));
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 3);
    EXPECT_TRUE(write_all(fd, "X"));
    EXPECT_EQ(content(), std::string("012X4ab789\0\0end", 15));
}

// A file size limit makes the first call short and the next one fail with EFBIG: the write
// goes on after the short call, from the right place, and then reports the failure.
TEST_F(WriteToFile, ShortWriteThenFailureKeepsWhatFitAndGivesFalse) {
    struct Case {
        std::optional<off_t> offset;  // none: write(2) at the file offset
        std::string expected;
    };
    const std::string bytes = pattern(1000);
    const Case cases[] = {
        {std::nullopt, bytes.substr(0, 100)},
        {0, bytes.substr(0, 100)},
        {40, std::string(40, '\0') + bytes.substr(0, 60)},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(ftruncate(fd, 0), 0);
        ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            alarm(30);  // a write that retries the failure for ever ends here
            const rlimit limit{100, 100};
            setrlimit(RLIMIT_FSIZE, &limit);
            const bool written =
                c.offset ? write_all_at(fd, bytes, *c.offset) : write_all(fd, bytes);
            _exit(written ? 1 : errno == EFBIG ? 0 : 2);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        const std::string offset = c.offset ? std::to_string(*c.offset) : "none";
        ASSERT_TRUE(WIFEXITED(status)) << offset;
        EXPECT_EQ(WEXITSTATUS(status), 0) << "offset " << offset << ": 1 is success, 2 other error";
        EXPECT_TRUE(content() == c.expected) << "offset " << offset;
    }
}

}  // namespace

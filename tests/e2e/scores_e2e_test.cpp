// tangoryl-scores as an operator runs it, the built program (or the one TANGORYL_SCORES_BINARY
// names, such as an installed one) in folders of its own: a known SCORES.DAT printed in each
// format, a missing file, files it cannot read, --reset, bad command lines, and the game's lock
// waited for.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "platform/charset.h"
#include "platform/linux_files.h"
#include "pty_runner.h"
#include "virtual_screen.h"

namespace {

namespace fs = std::filesystem;
using e2e::file_content;
using e2e::TemporaryFolder;

// The user that permission cases run as when the tests run as root, who ignores permissions.
constexpr uid_t UNPRIVILEGED_ID = 65534;
// The longest that finish() collects output before it kills the program.
constexpr int TIMEOUT_MS = 20000;
// Bytes in one record; the ten records of a table make a file of 280 bytes.
constexpr std::size_t RECORD = 28;
// Compared as a whole, on standard error for a bad command line and on standard output for --help,
// so a change to the program's usage text has to be made here too.
const std::string USAGE =
    "Usage: tangoryl-scores [--format plain|ansi|utf-8] [--reset|--remove PLACE] [FILE]\n";

// An empty variable counts as unset; the program is then looked for in the folder of the game's
// binary.
std::string scores_program() {
    if (const char* named = std::getenv("TANGORYL_SCORES_BINARY"); named && *named != '\0') {
        return named;
    }
    return (fs::path(e2e::program_path()).parent_path() / "tangoryl-scores").string();
}

bool running_as_root() {
    return geteuid() == 0;
}

struct Result {
    int exit_code = -1;  // -1 when it did not exit by itself in time
    std::string out;
    std::string err;
};

// The program run with no input, its output collected; as the unprivileged user when asked and
// the tests run as root. Killed when it runs past the timeout.
class Command {
  public:
    Command(const std::string& program, const std::vector<std::string>& arguments,
            const fs::path& directory, bool unprivileged = false) {
        // With O_CLOEXEC the original descriptors vanish at execv, while the copies made by dup2
        // stay open. The program then holds the write ends only as its standard output and error,
        // and they close when it ends.
        if (pipe2(out_, O_CLOEXEC) != 0 || pipe2(err_, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        std::vector<std::string> words{program};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        argv.reserve(words.size() + 1);
        // argv points into the strings of words, so words must not grow or change after this loop.
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            const int nothing = open("/dev/null", O_RDONLY);
            dup2(nothing, STDIN_FILENO);
            dup2(out_[1], STDOUT_FILENO);
            dup2(err_[1], STDERR_FILENO);
            // The child reports a failed step by its exit code, which a test sees in Result: 126
            // for the folder, 125 for the change of user, 127 when the program cannot be started.
            // It leaves by _exit so that it never runs on into the test code.
            if (chdir(directory.c_str()) != 0) {
                _exit(126);
            }
            // Root gives up its groups and group before its user, as it may not do so afterwards.
            // When the tests run as an ordinary user nothing is changed, and the program runs as
            // that user.
            if (unprivileged && running_as_root() &&
                (setgroups(0, nullptr) != 0 || setgid(UNPRIVILEGED_ID) != 0 ||
                 setuid(UNPRIVILEGED_ID) != 0)) {
                _exit(125);
            }
            execv(argv[0], argv.data());
            _exit(127);
        }
        // The parent's copies of the write ends must go, or finish() would never see the end of
        // either stream.
        close(out_[1]);
        close(err_[1]);
    }
    ~Command() {
        // Applies when a test returns early, for example on a failed ASSERT, before finish() has
        // reaped the process. The flag keeps a pid that may have been reused from being signalled.
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (const int fd : {out_[0], err_[0]}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    // True when it has neither written nor ended (which closes its output) within timeout_ms.
    bool silent_for(int timeout_ms) {
        pollfd fds[2] = {{out_[0], POLLIN, 0}, {err_[0], POLLIN, 0}};
        // A closed pipe also wakes poll, so 0 means the program is still there and has said
        // nothing. No byte is read here, so finish() still gets the whole output.
        return poll(fds, 2, timeout_ms) == 0;
    }

    // Reads both pipes side by side, because a program blocked on one full pipe would never finish
    // writing the other. Call it once: it reaps the process.
    Result finish() {
        Result result;
        pollfd fds[2] = {{out_[0], POLLIN, 0}, {err_[0], POLLIN, 0}};
        std::string* sinks[2] = {&result.out, &result.err};
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(TIMEOUT_MS);
        int open_pipes = 2;
        while (open_pipes > 0 && std::chrono::steady_clock::now() < deadline) {
            // Waits in steps of 100 ms so that the deadline is checked even when no output comes.
            if (poll(fds, 2, 100) < 0) {
                break;
            }
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || fds[i].revents == 0) {
                    continue;
                }
                char buffer[4096];
                const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                if (n <= 0) {
                    // poll skips negative descriptors. Only this copy is changed; out_ and err_
                    // keep theirs for the destructor to close.
                    fds[i].fd = -1;
                    --open_pipes;
                } else {
                    sinks[i]->append(buffer, static_cast<std::size_t>(n));
                }
            }
        }
        if (open_pipes > 0) {
            kill(pid_, SIGKILL);
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        reaped_ = true;
        // A program killed by a signal, or one that ran out of time, keeps the exit code -1.
        if (open_pipes == 0 && WIFEXITED(status)) {
            result.exit_code = WEXITSTATUS(status);
        }
        return result;
    }

  private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int out_[2] = {-1, -1};
    int err_[2] = {-1, -1};
};

// Runs the program to its end. A test that has to act while the program waits uses Command
// directly.
Result run(const std::vector<std::string>& arguments, const fs::path& directory,
           bool unprivileged = false, const std::string& program = scores_program()) {
    Command command(program, arguments, directory, unprivileged);
    return command.finish();
}

// A record as SCORES.DAT stores it (no byte of these is a line feed).
std::string record(const std::string& name, int score, int level) {
    // The name fills bytes 0 to 11, padded with zeros, so it may have at most 12 bytes. The score
    // stands at 12 and 13, low byte first: 1200 is 0x04B0 and is stored as B0 04. The level is the
    // single byte at 24. Scores above 65535 do not fit in the two bytes written here.
    std::string r(RECORD, '\0');
    r.replace(0, name.size(), name);
    r[12] = static_cast<char>(score & 0xFF);
    r[13] = static_cast<char>((score >> 8) & 0xFF);
    r[24] = static_cast<char>(level);
    return r;
}

// Ten records without an entry: eleven bytes of 0xC4, the horizontal line of code page 437, with
// score and level 0. In plain text the name is expected as eleven hyphens.
std::string default_file() {
    std::string file;
    for (int i = 0; i < 10; ++i) {
        file += record(std::string(11, '\xC4'), 0, 0);
    }
    return file;
}

std::string known_file() {
    // The byte 0x82 is "é" in code page 437. The "e" after it is written as \x65 because a hex
    // escape takes in every hex digit that follows, so \x82e would be read as one number.
    std::string file =
        record("Sam Spade", 1200, 7) + record("Ren\x82\x65", 640, 5) + record("Brigid", 315, 3);
    // Starts at 3, the number of entries above, so that the table has ten records.
    for (int i = 3; i < 10; ++i) {
        file += record(std::string(11, '\xC4'), 0, 0);
    }
    return file;
}

void write_file(const fs::path& path, const std::string& bytes) {
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before any program is started on it.
    std::ofstream(path, std::ios::binary) << bytes;
}

// A set, so the order in which the folder lists its files does not matter to a comparison.
std::set<std::string> entries(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Returns only lines that are closed by the given end: "a\nb\nc" gives "a" and "b". A count of 22
// therefore also means that the last line is terminated.
std::vector<std::string> lines_of(const std::string& text, const std::string& end) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t at = text.find(end); at != std::string::npos; at = text.find(end, start)) {
        lines.push_back(text.substr(start, at - start));
        start = at + end.size();
    }
    return lines;
}

class ScoresProgram : public ::testing::Test {
  protected:
    // The order of these members matters: root refers into folder and scores is built from root,
    // and members are initialised in the order of declaration.
    TemporaryFolder folder{"tangoryl-scores-e2e"};
    const fs::path& root = folder.path();
    const fs::path scores = root / "SCORES.DAT";
};

TEST_F(ScoresProgram, PrintsAKnownTableAsPlainText) {
    write_file(scores, known_file());
    const Result result = run({}, root);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const std::vector<std::string> lines = lines_of(result.out, "\n");
    ASSERT_EQ(lines.size(), 22u) << result.out;
    EXPECT_EQ(lines[0], "                  +-----------------------------------------+");
    EXPECT_EQ(lines[8], "                  |   1  Sam Spade             1200      7  |");
    // The plain format prints "?" for the byte 0x82, which has no ASCII form. Place 2 is at index
    // 10 rather than 9, because another line stands between the first place and the rest.
    EXPECT_EQ(lines[10], "                  |   2  Ren?e                  640      5  |");
    EXPECT_EQ(lines[11], "                  |   3  Brigid                 315      3  |");
    EXPECT_EQ(lines[12], "                  |   4  -----------              0      0  |");
    EXPECT_EQ(lines[21], "                     Copyright (C) 1994 Quorin Software");
    EXPECT_EQ(file_content(scores), known_file()) << "the file is only read";
    // Run from "/" with an absolute path, the output must be the same as from the file's own
    // folder.
    EXPECT_EQ(run({"--format", "plain", scores.string()}, "/").out, result.out)
        << "a path names the file from any folder";
}

TEST_F(ScoresProgram, PrintsAKnownTableInAnsiAsTheGameShowsIt) {
    write_file(scores, known_file());
    const Result result = run({"--format", "ansi"}, root);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    testing_support::VirtualScreen screen;
    screen.feed(result.out);
    EXPECT_EQ(screen.row_text(1), "                  ┌─────────────────────────────────────────┐");
    EXPECT_EQ(screen.row_text(3),
              "    │   │ │   │ │ T │ │ A │ │ N │ │ G │ │ O │ │ R │ │ Y │ │ L │ │   │ │   │");
    // The arguments are column, row and width. Rows count from 1, so row 9 is the line with index
    // 8 in the plain test, and column 23 holds the digit of the place.
    EXPECT_EQ(screen.text(21, 9, 39), "  1  Sam Spade             1200      7 ");
    EXPECT_EQ(screen.text(21, 11, 39), "  2  Renée                  640      5 ");
    EXPECT_EQ(screen.colour(19, 9), 8) << "the frame is dark grey";
    EXPECT_EQ(screen.colour(23, 9), 9) << "place 1 is light blue";
    EXPECT_EQ(screen.colour(23, 11), 3) << "the other places cyan";
    EXPECT_EQ(screen.colour(19, 3), 15) << "the title white";
    EXPECT_EQ(screen.colour(7, 6), 14) << "the subtitle yellow";
    EXPECT_EQ(screen.row_text(22), "                     Copyright (C) 1994 Quorin Software");
    EXPECT_EQ(lines_of(result.out, "\r\n").size(), 22u);
    // Each escape sequence is cut down to its first two characters and its final letter.
    // "\x1b[0;1;34;40m" becomes "\x1b[m" and passes, while a cursor move such as "\x1b[5;3H"
    // becomes "\x1b[H" and fails.
    for (std::size_t at = result.out.find('\x1b'); at != std::string::npos;
         at = result.out.find('\x1b', at + 1)) {
        const std::size_t end = result.out.find_first_not_of("0123456789;", at + 2);
        // Without a final letter, end would be npos and must not be used as an index below.
        ASSERT_NE(end, std::string::npos);
        EXPECT_EQ(result.out.substr(at, 2) + result.out[end], "\x1b[m")
            << "colours only: no cursor placement, no erasing, at " << at;
    }
}

TEST_F(ScoresProgram, PrintsAKnownTableInUtf8) {
    write_file(scores, known_file());
    // The ANSI output serves as the model: the UTF-8 output must be the same text with LF in place
    // of CR LF, converted from code page 437. This run also covers the --format=utf-8 spelling
    // with an equals sign.
    const Result ansi = run({"--format", "ansi"}, root);
    const Result utf8 = run({"--format=utf-8"}, root);
    ASSERT_EQ(utf8.exit_code, 0) << utf8.err;
    EXPECT_EQ(utf8.err, "");
    std::string expected;
    for (const std::string& line : lines_of(ansi.out, "\r\n")) {
        expected += line + "\n";
    }
    // lines_of drops what follows the last line end, so that remainder is added here.
    expected += ansi.out.substr(ansi.out.rfind("\r\n") + 2);
    EXPECT_EQ(utf8.out, platform::cp437_to_utf8(expected));
    // These two literals do not pass through cp437_to_utf8, so they check the characters
    // independently of it.
    EXPECT_NE(utf8.out.find("│   \x1b[0;1;34;40m1  Sam Spade"), std::string::npos);
    EXPECT_NE(utf8.out.find("Renée"), std::string::npos);
}

TEST_F(ScoresProgram, AMissingFilePrintsTheDefaultTableAndMakesNothing) {
    const Result result = run({}, root);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const std::vector<std::string> lines = lines_of(result.out, "\n");
    ASSERT_EQ(lines.size(), 22u);
    for (int p = 1; p <= 10; ++p) {
        EXPECT_NE(lines[static_cast<std::size_t>(p == 1 ? 8 : 8 + p)].find("-----------"),
                  std::string::npos)
            << "place " << p;
    }
    EXPECT_TRUE(entries(root).empty()) << "no file and no lock file is made";
}

TEST_F(ScoresProgram, AMissingFolderIsAMistake) {
    // Unlike a missing file, which counts as an empty table, a missing folder must give status 1
    // and a single line that names it.
    const Result result = run({(root / "no-such-folder" / "SCORES.DAT").string()}, root);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(lines_of(result.err, "\n").size(), 1u) << result.err;
    EXPECT_NE(result.err.find("no-such-folder"), std::string::npos) << result.err;
}

// A folder or a FIFO under the name is refused at once, whoever runs it.
TEST_F(ScoresProgram, AFileThatIsNoRegularFileIsRefused) {
    fs::create_directory(root / "folder");
    fs::create_directory(root / "folder" / "SCORES.DAT");
    fs::create_directory(root / "fifo");
    // Opening a FIFO for reading normally blocks until a writer comes. A program that did so would
    // run into the timeout and show exit code -1 instead of 1.
    ASSERT_EQ(mkfifo((root / "fifo" / "SCORES.DAT").c_str(), 0666), 0);
    for (const char* place : {"folder", "fifo"}) {
        SCOPED_TRACE(place);
        const Result result = run({"--format", "ansi"}, root / place);
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "tangoryl-scores: cannot read SCORES.DAT (not a regular file)\n");
    }
}

// The permission cases run as an unprivileged user when the tests run as root: a copy of the
// program stands where that user may run it.
class UnprivilegedScores : public ScoresProgram {
  protected:
    void SetUp() override {
        // Others may enter and read the folder but not write in it, so the unprivileged user can
        // reach the program and the table.
        fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        fs::create_directory(bin);
        fs::copy_file(scores_program(), program);
        fs::permissions(bin,
                        fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    }

    Result run_unprivileged(const std::vector<std::string>& arguments) {
        // The flag takes effect only under root; otherwise the copy runs as the user of the tests.
        return run(arguments, root, true, program.string());
    }

    const fs::path bin = root / "bin";
    const fs::path program = bin / "tangoryl-scores";
};

TEST_F(UnprivilegedScores, AFileItMayNotReadIsRefused) {
    write_file(scores, known_file());
    // With no permission bits at all the owner is refused as well, so the case also holds when the
    // tests run as an ordinary user who owns the file.
    fs::permissions(scores, fs::perms::none);
    const Result result = run_unprivileged({});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "tangoryl-scores: cannot read SCORES.DAT (Permission denied)\n");
}

TEST_F(UnprivilegedScores, AResetItMayNotWriteLeavesTheFile) {
    write_file(scores, known_file());
    // Owner and others both get read permission, because the program runs as the owner in an
    // ordinary test run and as one of the others under root.
    fs::permissions(scores, fs::perms::owner_read | fs::perms::others_read);
    // No file can be made beside it either, which would let a save replace it.
    const fs::perms folder = fs::status(root).permissions();
    fs::permissions(root, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const Result result = run_unprivileged({"--reset"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "tangoryl-scores: cannot lock SCORES.DAT (Permission denied); nothing written\n")
        << "no lock file can be made beside it";
    EXPECT_EQ(file_content(scores), known_file());
    // Reading must still work in a folder where no lock file can be made.
    const Result read = run_unprivileged({});
    EXPECT_EQ(read.exit_code, 0) << "a file it may only read is printed: " << read.err;
    // An ordinary user needs write permission on the folder again before its files can be removed.
    // The checks above are EXPECTs, so a failed one does not skip this line.
    fs::permissions(root, folder);
}

TEST_F(ScoresProgram, ResetWritesTheDefaultTableAndPrintsNothing) {
    write_file(scores, known_file());
    const Result result = run({"--reset"}, root);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(file_content(scores), default_file());
    // The lock file stays behind after a reset; any third name would be a leftover.
    EXPECT_EQ(entries(root), (std::set<std::string>{"SCORES.DAT", "SCORES.DAT.lock"}))
        << "no temporary file is left";

    // The second half repeats the reset with the table gone but the lock file still there, and
    // this time names the file on the command line.
    fs::remove(scores);
    EXPECT_EQ(run({"--reset", "SCORES.DAT"}, root).exit_code, 0);
    EXPECT_EQ(file_content(scores), default_file()) << "a missing file is made";
}

TEST_F(ScoresProgram, BadCommandLinesGiveOneLineAndStatus1) {
    // A real table is in place so that the check at the end can show that no refused command
    // changed it.
    write_file(scores, known_file());
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
    };
    // The last case depends on known_file(): its three entries make place 4 the first one without
    // an entry. Place 11 is refused for its number alone.
    const Case cases[] = {
        {{"--colour"}, USAGE},
        {{"one.dat", "two.dat"}, USAGE},
        {{"--format"}, USAGE},
        {{"--format", "html"},
         "tangoryl-scores: --format must be plain, ansi or utf-8 (it is \"html\").\n"},
        {{"--remove", "11"},
         "tangoryl-scores: --remove takes a place from 1 to 10 (it is \"11\").\n"},
        {{"--remove", "4"}, "tangoryl-scores: place 4 of SCORES.DAT holds no entry\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        const Result result = run(c.arguments, root);
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
    }
    const Result help = run({"--help"}, root);
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.out, USAGE);
    const Result version = run({"--version"}, root);
    EXPECT_EQ(version.exit_code, 0);
    // The macro must be a string literal, as it is joined to its neighbours when this is compiled.
    EXPECT_EQ(version.out, "tangoryl-scores " TANGORYL_TEST_VERSION "\n");
    EXPECT_EQ(file_content(scores), known_file());
}

// While a run of the game holds the lock, the program waits, and then prints the file as that
// run left it.
TEST_F(ScoresProgram, WaitsForTheGamesLock) {
    write_file(scores, default_file());
    platform::LinuxFiles game(root.string());
    ASSERT_EQ(game.lock("SCORES.DAT"), platform::LockStatus::held);
    // run() would not return while the lock is held by this very test, so the program is started
    // with Command and finished after the unlock.
    Command command(scores_program(), {}, root);
    EXPECT_TRUE(command.silent_for(300)) << "done while the lock was held";
    // The new table goes in before the lock is released. The file held no entries when the program
    // started, so Sam Spade can appear in its output only if it read the file after this point.
    ASSERT_TRUE(game.replace("SCORES.DAT", known_file()));
    game.unlock();
    const Result result = command.finish();
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_NE(result.out.find("|   1  Sam Spade             1200      7  |"), std::string::npos)
        << result.out;
}

// The sysop takes one entry out while a run of the game holds the lock: the command waits, and
// removes it from the table as that run left it, so the run's own entry is kept.
TEST_F(ScoresProgram, RemoveWaitsForTheGamesLockAndKeepsWhatTheRunSaved) {
    write_file(scores, known_file());
    platform::LinuxFiles game(root.string());
    ASSERT_EQ(game.lock("SCORES.DAT"), platform::LockStatus::held);
    Command command(scores_program(), {"--remove", "2"}, root);
    EXPECT_TRUE(command.silent_for(300)) << "done while the lock was held";
    // Place 2 is Renée when the command starts and Ada once this table is saved. The command must
    // count places in the table it finds after getting the lock, so it takes out Ada.
    const std::string saved_by_the_run = record("Sam Spade", 1200, 7) + record("Ada", 700, 6) +
                                         record("Ren\x82\x65", 640, 5) + record("Brigid", 315, 3);
    std::string file = saved_by_the_run;
    // Four entries and six empty records make up the ten.
    for (int i = 4; i < 10; ++i) {
        file += record(std::string(11, '\xC4'), 0, 0);
    }
    ASSERT_TRUE(game.replace("SCORES.DAT", file));
    game.unlock();
    const Result result = command.finish();
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, "Removed place 2: Ada, 700 points at level 6.\n");
    // The places below the removed one move up and an empty record fills the end. These bytes
    // equal known_file(), the table from before the save, so it is the printed line above that
    // shows Ada was found and removed.
    std::string expected =
        record("Sam Spade", 1200, 7) + record("Ren\x82\x65", 640, 5) + record("Brigid", 315, 3);
    for (int i = 3; i < 10; ++i) {
        expected += record(std::string(11, '\xC4'), 0, 0);
    }
    EXPECT_EQ(file_content(scores), expected);
}

}  // namespace

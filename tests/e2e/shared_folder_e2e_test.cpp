// Whole runs of the real program in one game folder shared by the users of one group, as the
// operator's guide sets it up: a setgid folder of the game's group, the BBS's user (the door)
// and the telnet recipe's user in the group, and a first try by hand as root. And runs whose
// drop file or log path goes through a folder link that another local user planted, or whose
// files another local user made first in a folder that everybody may write.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "pty_runner.h"

namespace {

namespace fs = std::filesystem;
using e2e::door_sys;
using e2e::Ending;
using e2e::file_content;
using e2e::name_at;
using e2e::PtyRun;
using e2e::RunOptions;
using e2e::table_of_minus_ones;
using e2e::WAIT_MS;
using e2e::why;

// The BBS's user, who runs the door; the telnet recipe's user; the game's group, which both are
// in; and a local user outside it. They need no entry in the user database.
constexpr uid_t DOOR_USER = 40001;
constexpr uid_t TELNET_USER = 40002;
constexpr gid_t GAME_GROUP = 40003;
constexpr uid_t STRANGER = 40004;

constexpr const char* PROMPT = "Press any key to continue";

// The log's lines about the runs' ends and problems, in order, but for those of the meeting
// place: the door's node runs unwatched where other users may make folders (see the count of
// those in the first test).
std::vector<std::string> ends_and_problems(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.find(" end=") != std::string::npos ||
            (line.find(" problem=") != std::string::npos &&
             line.find(" problem=\"meeting place ") == std::string::npos)) {
            lines.push_back(line);
        }
    }
    return lines;
}

struct stat stat_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

// Writes new content into a file as it stands, keeping its owner, group and mode.
void rewrite(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

class SharedFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0) {
            GTEST_SKIP() << "needs users and a group besides root";
        }
        ASSERT_EQ(chmod(root.c_str(), 0755), 0);
        // The guide's set-up: the game's folder belongs to its group, setgid, group-writable.
        fs::create_directory(game);
        ASSERT_EQ(chown(game.c_str(), 0, GAME_GROUP), 0);
        ASSERT_EQ(chmod(game.c_str(), 02775), 0);
        std::ofstream(game / "DOOR.SYS", std::ios::binary) << door_sys(2, "Sam Spade", 3600);
    }

    RunOptions as(uid_t user, bool door) const {
        RunOptions o;
        o.directory = game.string();
        o.user = user;
        if (user != 0) {
            o.groups = {GAME_GROUP};
        }
        o.environment = {{"TANGORYL_LOG", log.string()}};
        if (door) {
            o.arguments = {"P1"};
            o.environment.emplace_back("TANGORYL_DROP_FILE", (game / "DOOR.SYS").string());
        }
        return o;
    }

    e2e::TemporaryFolder folder{"tangoryl-shared"};
    const fs::path& root = folder.path();
    const fs::path game = root / "game";
    const fs::path log = game / "tangoryl.log";
};

// From the start to the Hall of Fame's screen: one player, who quits the first game at once.
// A caller the door knows by name is not asked for one; anybody else enters as `name` when the
// total enters.
void quit_to_the_hall_of_fame(PtyRun& run, bool door, const std::string& name) {
    ASSERT_TRUE(run.wait_for_text("to begin.", WAIT_MS)) << why(run);
    run.type(" ");
    ASSERT_TRUE(run.wait_for_text("Do you need instructions?", WAIT_MS)) << why(run);
    run.type(door ? "n1" : "n1\r");
    ASSERT_TRUE(run.wait_for_text("Move [#,?]", WAIT_MS)) << why(run);
    run.type("q");
    ASSERT_TRUE(run.wait_for_text("Are you sure?", WAIT_MS)) << why(run);
    run.type("y");
    if (!name.empty()) {
        ASSERT_TRUE(run.wait_for_text("Enter your name for the Hall of Fame:", WAIT_MS))
            << why(run);
        run.type(name + "\r");
    }
    ASSERT_TRUE(run.wait_for_text(PROMPT, WAIT_MS)) << why(run);
    run.read_output(100);
}

// A whole run that quits at once and ends normally; nothing on its screen says that the file
// could not be read, locked or written.
void play_and_quit(const RunOptions& options, bool door, const std::string& name = "") {
    PtyRun run(options);
    quit_to_the_hall_of_fame(run, door, name);
    EXPECT_EQ(run.output().find("Cannot"), std::string::npos) << why(run);
    const Ending ending = e2e::leave_through_the_exit_screen(run);
    ASSERT_TRUE(ending.finished) << why(run);
    EXPECT_EQ(ending.exit_code, 0) << why(run);
}

// What the game made in the folder: its group's, writable for the group, for nobody else.
void expect_the_groups(const fs::path& game) {
    const std::pair<const char*, mode_t> made[] = {
        {"SCORES.DAT", 0664}, {"SCORES.DAT.lock", 0220}, {"tangoryl.log", 0660}};
    for (const auto& [name, mode] : made) {
        const struct stat st = stat_of(game / name);
        EXPECT_EQ(st.st_gid, GAME_GROUP) << name;
        EXPECT_EQ(st.st_mode & 07777, mode) << name;
    }
}

TEST_F(SharedFolder, TheDoorUserAndTheTelnetUserShareOneFolder) {
    play_and_quit(as(DOOR_USER, true), true);
    expect_the_groups(game);
    EXPECT_EQ(stat_of(game / "SCORES.DAT").st_uid, DOOR_USER);
    rewrite(game / "SCORES.DAT", table_of_minus_ones());

    play_and_quit(as(TELNET_USER, false), false, "Bob");
    play_and_quit(as(DOOR_USER, true), true);
    play_and_quit(as(TELNET_USER, false), false, "Cy");

    const std::string table = file_content(game / "SCORES.DAT");
    EXPECT_EQ(name_at(table, 1), "Bob");
    EXPECT_EQ(name_at(table, 2), "Sam Spade");
    EXPECT_EQ(name_at(table, 3), "Cy");
    expect_the_groups(game);
    const std::vector<std::string> lines = ends_and_problems(file_content(log));
    ASSERT_EQ(lines.size(), 5U) << file_content(log);
    EXPECT_NE(lines[0].find("SCORES.DAT: missing, made anew"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("caller=\"Sam Spade\" mode=remote end=quit total=0 level=0 place=-"),
              std::string::npos)
        << lines[1];
    EXPECT_NE(lines[2].find("mode=local end=quit total=0 level=0 place=1"), std::string::npos)
        << lines[2];
    EXPECT_NE(lines[3].find("caller=\"Sam Spade\" mode=remote end=quit total=0 level=0 place=2"),
              std::string::npos)
        << lines[3];
    EXPECT_NE(lines[4].find("mode=local end=quit total=0 level=0 place=3"), std::string::npos)
        << lines[4];
    // Each call of the door says why its node cannot be watched in this folder.
    const std::string logged = file_content(log);
    std::size_t unwatched = 0;
    for (std::size_t at = logged.find("; node 2 runs unwatched.\""); at != std::string::npos;
         at = logged.find("; node 2 runs unwatched.\"", at + 1)) {
        ++unwatched;
    }
    EXPECT_EQ(unwatched, 2U) << logged;
}

// The guide's first try by hand, as root, makes the files; every later caller of the door
// still saves and logs.
TEST_F(SharedFolder, RootRunsFirst) {
    play_and_quit(as(0, false), false);
    expect_the_groups(game);
    EXPECT_EQ(stat_of(game / "SCORES.DAT").st_uid, 0U);
    EXPECT_EQ(stat_of(game / "tangoryl.log").st_uid, 0U);
    rewrite(game / "SCORES.DAT", table_of_minus_ones());

    play_and_quit(as(DOOR_USER, true), true);
    play_and_quit(as(TELNET_USER, false), false, "Bob");
    const std::string table = file_content(game / "SCORES.DAT");
    EXPECT_EQ(name_at(table, 1), "Sam Spade");
    EXPECT_EQ(name_at(table, 2), "Bob");
    expect_the_groups(game);
    const std::vector<std::string> lines = ends_and_problems(file_content(log));
    ASSERT_EQ(lines.size(), 4U) << file_content(log);
    EXPECT_NE(lines[2].find("caller=\"Sam Spade\" mode=remote end=quit total=0 level=0 place=1"),
              std::string::npos)
        << lines[2];
    EXPECT_NE(lines[3].find("end=quit total=0 level=0 place=2"), std::string::npos) << lines[3];
}

// A user outside the group, who may write a spool folder on the way, plants a link there to
// the door user's private folder. The door reads no drop file through it and appends no line
// through it: the private files stay as they were, and nothing of them reaches the screen or
// the log.
TEST_F(SharedFolder, PlantedFolderLinksInTheDropFilesAndTheLogsPathsAreNotFollowed) {
    const fs::path private_folder = root / "private";
    fs::create_directory(private_folder);
    std::ofstream(private_folder / "DOOR.SYS", std::ios::binary)
        << door_sys(5, "Secret Alias", 3600);
    std::ofstream(private_folder / "private.log", std::ios::binary) << "private\n";
    for (const fs::path& path :
         {private_folder, private_folder / "DOOR.SYS", private_folder / "private.log"}) {
        ASSERT_EQ(chown(path.c_str(), DOOR_USER, DOOR_USER), 0) << path;
        ASSERT_EQ(chmod(path.c_str(), fs::is_directory(path) ? 0700 : 0600), 0) << path;
    }
    const fs::path spool = root / "spool";
    fs::create_directory(spool);
    ASSERT_EQ(chmod(spool.c_str(), 01777), 0);
    const pid_t planter = fork();
    ASSERT_GE(planter, 0);
    if (planter == 0) {
        const bool planted = setgroups(0, nullptr) == 0 && setgid(STRANGER) == 0 &&
                             setuid(STRANGER) == 0 &&
                             symlink(private_folder.c_str(), (spool / "bbs").c_str()) == 0;
        _exit(planted ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(planter, &status, 0), planter);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    {
        RunOptions o = as(DOOR_USER, true);
        o.environment = {{"TANGORYL_LOG", log.string()},
                         {"TANGORYL_DROP_FILE", (spool / "bbs/DOOR.SYS").string()}};
        PtyRun run(o);
        const Ending ending = run.wait_for_exit(WAIT_MS);
        ASSERT_TRUE(ending.finished) << why(run);
        EXPECT_EQ(ending.exit_code, 1) << "refused";
        EXPECT_EQ(run.output().find("Secret"), std::string::npos) << why(run);
        EXPECT_EQ(run.output().find("to begin."), std::string::npos) << why(run);
        EXPECT_EQ(file_content(log).find("Secret"), std::string::npos) << file_content(log);
    }
    {
        RunOptions o = as(DOOR_USER, true);
        o.environment = {{"TANGORYL_LOG", (spool / "bbs/private.log").string()},
                         {"TANGORYL_DROP_FILE", (game / "DOOR.SYS").string()}};
        play_and_quit(o, true);
    }
    EXPECT_EQ(file_content(private_folder / "private.log"), "private\n");
    EXPECT_EQ(stat_of(private_folder / "private.log").st_mode & 07777, 0600U);
    EXPECT_FALSE(fs::exists(private_folder / "SCORES.DAT"));
}

// Runs `make` as the local user outside the group; false when it could not.
template <typename Make>
bool as_stranger(Make make) {
    const pid_t maker = fork();
    if (maker < 0) {
        return false;
    }
    if (maker == 0) {
        const bool made =
            setgroups(0, nullptr) == 0 && setgid(STRANGER) == 0 && setuid(STRANGER) == 0 && make();
        _exit(made ? 0 : 1);
    }
    int status = 0;
    return waitpid(maker, &status, 0) == maker && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A file of the local user outside the group, mode 0666, that anybody may write.
bool planted(const fs::path& path, const std::string& content) {
    return as_stranger([&] {
        const mode_t before = umask(0);
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        umask(before);
        const bool written = fd >= 0 && write(fd, content.data(), content.size()) ==
                                            static_cast<ssize_t>(content.size());
        return fd >= 0 && close(fd) == 0 && written;
    });
}

constexpr const char* FOREIGN = "another user's file in a folder all may write";

bool shows(PtyRun& run, const std::string& text) {
    for (int row = 1; row <= 25; ++row) {
        if (run.screen().row_text(row).find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// In a folder that everybody may write (sticky, as /tmp), the local user outside the group made
// the log, SCORES.DAT or its lock file first, for everybody to write, to read what the door
// writes there or to forge it. The door writes nothing into that file, says why where it says
// why a file cannot be written, and the run goes on to its normal end.
TEST_F(SharedFolder, FilesAnotherUserMadeFirstInAFolderAllMayWriteAreNotWritten) {
    struct Case {
        const char* planted;
        const char* on_screen;  // the notice, empty when nothing is shown
        const char* logged;     // the log's problem, or standard error's notice for the log
    };
    const Case cases[] = {
        {"tangoryl.log", "", "lines could not be written to the log"},
        {"SCORES.DAT", "Cannot create SCORES.DAT: ", "SCORES.DAT: cannot create ("},
        {"SCORES.DAT.lock",
         "Cannot lock SCORES.DAT: ", "SCORES.DAT: its lock file cannot be used ("},
    };
    const fs::path logs = root / "logs";
    fs::create_directory(logs);
    ASSERT_EQ(chown(logs.c_str(), DOOR_USER, DOOR_USER), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.planted);
        const fs::path open_folder = root / (std::string("open-") + c.planted);
        fs::create_directory(open_folder);
        ASSERT_EQ(chmod(open_folder.c_str(), 01777), 0);
        const std::string content = std::string(c.planted) == "SCORES.DAT"
                                        ? table_of_minus_ones()
                                        : std::string("planted\n");
        ASSERT_TRUE(planted(open_folder / c.planted, content));
        const bool log_planted = std::string(c.planted) == "tangoryl.log";
        const fs::path run_log = log_planted ? open_folder / c.planted : logs / "tangoryl.log";
        if (!log_planted) {
            fs::remove(run_log);
        }

        RunOptions o = as(DOOR_USER, true);
        o.directory = open_folder.string();
        o.environment = {{"TANGORYL_LOG", run_log.string()},
                         {"TANGORYL_DROP_FILE", (game / "DOOR.SYS").string()}};
        o.error_file = (root / "stderr").string();
        PtyRun run(o);
        if (*c.on_screen == '\0') {
            quit_to_the_hall_of_fame(run, true, "");
        } else {
            ASSERT_TRUE(run.wait_for_text("to begin.", WAIT_MS)) << why(run);
            run.type(" ");
            ASSERT_TRUE(run.wait_for_text("Do you need instructions?", WAIT_MS)) << why(run);
            run.type("n1");
            ASSERT_TRUE(run.wait_for_text("Move [#,?]", WAIT_MS)) << why(run);
            run.type("q");
            ASSERT_TRUE(run.wait_for_text("Are you sure?", WAIT_MS)) << why(run);
            run.type("y");
            ASSERT_TRUE(run.wait_for_text(std::string(c.on_screen) + FOREIGN, WAIT_MS)) << why(run);
            ASSERT_TRUE(run.wait_for_text(PROMPT, WAIT_MS)) << why(run);
            run.read_output(100);
            run.type(" ");
            ASSERT_TRUE(e2e::wait_until(
                run, [&] { return !shows(run, FOREIGN); }, WAIT_MS))
                << why(run);
            ASSERT_TRUE(run.wait_for_text(PROMPT, WAIT_MS)) << why(run);
            run.read_output(100);
        }
        const Ending ending = e2e::leave_through_the_exit_screen(run);
        ASSERT_TRUE(ending.finished) << why(run);
        EXPECT_EQ(ending.exit_code, 0) << why(run);

        EXPECT_EQ(file_content(open_folder / c.planted), content) << "written into";
        EXPECT_EQ(stat_of(open_folder / c.planted).st_uid, STRANGER);
        const std::string said =
            log_planted ? file_content(root / "stderr") : file_content(run_log);
        EXPECT_NE(said.find(std::string(c.logged)), std::string::npos) << said;
        EXPECT_NE(said.find(FOREIGN), std::string::npos) << said;
        if (!log_planted) {
            EXPECT_EQ(said.find("place=1"), std::string::npos) << said;
            EXPECT_EQ(file_content(root / "stderr"), "");
        }
    }
}

}  // namespace

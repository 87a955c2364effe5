// tangoryl-league in a league folder shared by the users of one group, as a board with a BBS's
// user and a telnet user sets it up: what one user makes, the other signs with, reads, writes
// and locks; a user outside the group gets nothing of it.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "pty_runner.h"

namespace {

namespace fs = std::filesystem;
using e2e::file_content;
using e2e::TemporaryFolder;

constexpr uid_t DOOR_USER = 40001;
constexpr uid_t TELNET_USER = 40002;
constexpr gid_t GAME_GROUP = 40003;
constexpr uid_t STRANGER = 40004;

std::string league_program() {
    return (fs::path(e2e::program_path()).parent_path() / "tangoryl-league").string();
}

// Runs tangoryl-league with the arguments as `user` (with the groups given), in the game folder
// `game`; its exit status, or -1.
int run_league_as(uid_t user, const std::vector<gid_t>& groups, const fs::path& game,
                  const std::vector<std::string>& arguments) {
    std::vector<std::string> words{league_program()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    const std::string game_dir = "TANGORYL_GAME_DIR=" + game.string();
    const pid_t child = fork();
    if (child < 0) {
        return -1;
    }
    if (child == 0) {
        alarm(30);
        if (setgroups(groups.size(), groups.data()) != 0 || setgid(user) != 0 ||
            setuid(user) != 0 || chdir(game.c_str()) != 0) {
            _exit(101);
        }
        umask(077);
        std::vector<char*> argv;
        argv.reserve(words.size() + 1);
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        char* env[] = {const_cast<char*>(game_dir.c_str()), nullptr};
        (void)!freopen("/dev/null", "w", stdout);
        execve(argv[0], argv.data(), env);
        _exit(102);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// A packet as the mailer, a member of the group, leaves it in the inbound folder.
void arrive(const fs::path& path, const std::string& bytes) {
    std::ofstream(path) << bytes;
    ASSERT_EQ(chown(path.c_str(), TELNET_USER, GAME_GROUP), 0);
    ASSERT_EQ(chmod(path.c_str(), 0660), 0);
}

struct stat stat_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

TEST(LeagueFolder, TheUsersOfTheGamesGroupShareItAndNobodyElse) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs users and a group besides root";
    }
    TemporaryFolder root("tangoryl-league-shared");
    ASSERT_EQ(chmod(root.path().c_str(), 0755), 0);
    const fs::path game = root.path() / "game";
    const fs::path league = game / "league";
    fs::create_directories(league);
    for (const fs::path& folder : {game, league}) {
        ASSERT_EQ(chown(folder.c_str(), 0, GAME_GROUP), 0);
        ASSERT_EQ(chmod(folder.c_str(), 02770), 0);
    }
    const std::vector<gid_t> in_group{GAME_GROUP};
    ASSERT_EQ(run_league_as(DOOR_USER, in_group, game, {"keys"}), 0);
    EXPECT_EQ(stat_of(league / "board.key").st_mode & 07777, 0660u);

    // The coordinator, elsewhere, signs a roster with the board's key in it.
    const fs::path coordinator = root.path() / "coordinator";
    ASSERT_EQ(run_league_as(0, {}, root.path(), {"--league", coordinator.string(), "keys"}), 0);
    const std::string key = file_content(league / "board.pub").substr(27, 64);
    std::ofstream(root.path() / "roster.txt")
        << "tangoryl league roster\nleague 7\nname Shared\nseason 1\nseason-value "
        << std::string(64, '5') << "\nrules "
        << "db9637bbfab95cd286f3952d06962446f95b45a14a9bc75653b7fc92243b0276"
        << "\nboard 1 ONE 21:1/1 " << key << " One\n";
    ASSERT_EQ(run_league_as(
                  0, {}, root.path(),
                  {"--league", coordinator.string(), "roster-sign",
                   (root.path() / "roster.txt").string(), (coordinator / "board.key").string()}),
              0);
    fs::copy_file(coordinator / "roster", league / "roster");
    fs::copy_file(coordinator / "board.pub", league / "coordinator.pub");

    // The telnet user opens the league the door's user keyed, and tosses a packet into it.
    ASSERT_EQ(run_league_as(TELNET_USER, in_group, game, {"status"}), 0);
    arrive(league / "inbound/first.tlp", "not a packet");
    ASSERT_EQ(run_league_as(TELNET_USER, in_group, game, {"toss"}), 0);
    // The door's user goes on with what the telnet user made: the state, the log, refused/.
    arrive(league / "inbound/second.tlp", "nor this");
    ASSERT_EQ(run_league_as(DOOR_USER, in_group, game, {"toss"}), 0);
    ASSERT_EQ(run_league_as(DOOR_USER, in_group, game, {"scan"}), 0);
    const std::string log = file_content(league / "league.log");
    EXPECT_NE(log.find("refused packet first.tlp"), std::string::npos) << log;
    EXPECT_NE(log.find("refused packet second.tlp"), std::string::npos) << log;
    for (const char* name : {"board.key", "lock", "league.log", "state", "records", "inbound",
                             "refused", "refused/first.tlp", "refused/second.tlp"}) {
        const struct stat st = stat_of(league / name);
        EXPECT_EQ(st.st_gid, GAME_GROUP) << name;
        EXPECT_EQ(st.st_mode & S_IRWXO, 0u) << name;
    }
    EXPECT_EQ(stat_of(league / "board.pub").st_mode & S_IWOTH, 0u);
    EXPECT_EQ(run_league_as(STRANGER, {}, root.path(), {"--league", league.string(), "status"}), 1);
}

}  // namespace

// The program as `cmake --install` puts it in place (prefix <stage>/usr, programs in games):
// every file in its folder, manual pages that lint quietly and name this install, and the
// installed program, door command and SSH command played on a pseudo-terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "operators_support.h"
#include "pty_runner.h"

namespace {

namespace fs = std::filesystem;
using e2e::Ending;
using e2e::PtyRun;
using e2e::RunOptions;
using e2e::why;
using operators::file_content;
using operators::ScopedVariable;
using operators::TemporaryFolder;

constexpr int WAIT_MS = 10000;

const fs::path SOURCE = TANGORYL_TEST_SOURCE_DIR;
const fs::path STAGE = TANGORYL_TEST_STAGE_ROOT;
const fs::path PREFIX = STAGE / "usr";
const fs::path PROGRAM = PREFIX / "games/tangoryl";
const fs::path DOOR = PREFIX / "games/tangoryl-door";
const fs::path DATA_FOLDER = PREFIX / "share/tangoryl";
const fs::path DOC_FOLDER = PREFIX / "share/doc/tangoryl";
const fs::path MANUAL_PAGE = PREFIX / "share/man/man6/tangoryl.6";
const fs::path SCORES_PROGRAM = PREFIX / "games/tangoryl-scores";
const fs::path SCORES_MANUAL_PAGE = PREFIX / "share/man/man6/tangoryl-scores.6";
const fs::path DOOR_MANUAL_PAGE = PREFIX / "share/man/man6/tangoryl-door.6";
const fs::path WATCH_PROGRAM = PREFIX / "games/tangoryl-watch";
const fs::path WATCH_MANUAL_PAGE = PREFIX / "share/man/man6/tangoryl-watch.6";
const fs::path LEAGUE_PROGRAM = PREFIX / "games/tangoryl-league";
const fs::path LEAGUE_MANUAL_PAGE = PREFIX / "share/man/man6/tangoryl-league.6";
const fs::path EXAMPLES = DOC_FOLDER / "examples";

std::string first_line(const std::string& text) {
    return text.substr(0, text.find_first_of("\r\n"));
}

struct InstalledFile {
    const char* installed;  // under the prefix
    const char* source;     // in the source tree, when installed as it is; else nullptr
    bool executable;
};

const InstalledFile INSTALLED_FILES[] = {
    {"games/tangoryl", nullptr, true},
    {"games/tangoryl-scores", nullptr, true},
    {"games/tangoryl-door", nullptr, true},
    {"games/tangoryl-watch", nullptr, true},
    {"games/tangoryl-league", nullptr, true},
    {"share/tangoryl/TANGORYL.DOC", "data/TANGORYL.DOC", false},
    {"share/tangoryl/SETUP.DOC", "data/SETUP.DOC", false},
    {"share/tangoryl/UPDATES.DOC", "data/UPDATES.DOC", false},
    {"share/tangoryl/QUORIN.DOC", "data/QUORIN.DOC", false},
    {"share/man/man6/tangoryl.6", nullptr, false},
    {"share/man/man6/tangoryl-scores.6", nullptr, false},
    {"share/man/man6/tangoryl-door.6", nullptr, false},
    {"share/man/man6/tangoryl-watch.6", nullptr, false},
    {"share/man/man6/tangoryl-league.6", nullptr, false},
    {"share/doc/tangoryl/README.md", "README.md", false},
    {"share/doc/tangoryl/OPERATORS.md", "docs/OPERATORS.md", false},
    {"share/doc/tangoryl/examples/tangoryl-telnet.socket", nullptr, false},
    {"share/doc/tangoryl/examples/tangoryl-telnet@.service", nullptr, false},
    {"share/doc/tangoryl/examples/tangoryl-sshd.conf", nullptr, false},
    {"share/doc/tangoryl/examples/tangoryl-ssh-shell", nullptr, true},
    {"share/doc/tangoryl/examples/install-xtrn.ini", nullptr, false},
    {"share/doc/tangoryl/examples/tangoryl-meeting.conf", "examples/tangoryl-meeting.conf", false},
};

TEST(InstalledFiles, EveryFileIsInItsFolder) {
    for (const InstalledFile& file : INSTALLED_FILES) {
        SCOPED_TRACE(file.installed);
        const fs::path path = PREFIX / file.installed;
        ASSERT_TRUE(fs::is_regular_file(path));
        EXPECT_EQ(operators::is_executable(path), file.executable);
        if (file.source != nullptr) {
            EXPECT_EQ(file_content(path), file_content(SOURCE / file.source));
        }
    }
}

// The files of the guide's uninstall list, each as this install put it: the guide names the
// default install (prefix /usr/local, programs in bin).
std::vector<fs::path> uninstall_list() {
    std::vector<fs::path> files;
    std::istringstream guide(file_content(DOC_FOLDER / "OPERATORS.md"));
    bool in_section = false;
    for (std::string line; std::getline(guide, line);) {
        if (line.rfind("## ", 0) == 0) {
            in_section = line == "## Uninstalling";
        } else if (in_section && line.rfind("    /usr/local/", 0) == 0) {
            const std::string path = line.substr(4 + std::string("/usr/local/").size());
            files.push_back(path.rfind("bin/", 0) == 0 ? PREFIX / "games" / path.substr(4)
                                                       : PREFIX / path);
        }
    }
    return files;
}

// The guide's list of what to remove is what the install put in place, file for file.
TEST(InstalledFiles, TheGuidesUninstallListIsEveryInstalledFile) {
    const std::vector<fs::path> listed = uninstall_list();
    ASSERT_FALSE(listed.empty()) << "no list under the guide's Uninstalling";
    std::vector<fs::path> installed;
    std::istringstream manifest(file_content(TANGORYL_TEST_STAGE_MANIFEST));
    for (std::string line; std::getline(manifest, line);) {
        installed.emplace_back(line);
        EXPECT_NE(std::find(listed.begin(), listed.end(), installed.back()), listed.end())
            << line << " is not on the guide's list";
    }
    for (const fs::path& file : listed) {
        EXPECT_NE(std::find(installed.begin(), installed.end(), file), installed.end())
            << file << " is on the guide's list but not installed";
    }
    EXPECT_EQ(installed.size(), std::size(INSTALLED_FILES));
}

// A manual page as a reader sees it, on lines long enough that no path is broken.
std::string rendered_page(const fs::path& page) {
    const auto shown = operators::run_command(
        {"groff", "-man", "-Tascii", "-P-cbou", "-rLL=2000n", page.string()});
    EXPECT_EQ(shown.exit_code, 0) << shown.err;
    return shown.out;
}

// The manual page and the examples name the program and folders of the install they came with.
TEST(InstalledFiles, ManualPageAndExamplesNameThisInstall) {
    struct Case {
        fs::path path;
        fs::path named;
    };
    const Case cases[] = {
        {MANUAL_PAGE, DATA_FOLDER},
        {MANUAL_PAGE, DOC_FOLDER / "OPERATORS.md"},
        {MANUAL_PAGE, PROGRAM},
        {DOOR, PROGRAM},
        {DOOR_MANUAL_PAGE, PROGRAM},
        {DOOR_MANUAL_PAGE, DOC_FOLDER / "OPERATORS.md"},
        {EXAMPLES / "tangoryl-telnet@.service", PROGRAM},
        {EXAMPLES / "tangoryl-ssh-shell", PROGRAM},
        {EXAMPLES / "install-xtrn.ini", DOOR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        const std::string text =
            c.path.extension() == ".6" ? rendered_page(c.path) : file_content(c.path);
        EXPECT_NE(text.find(c.named.string()), std::string::npos) << c.named;
        for (const char* other : {"/usr/local/bin/", "/usr/local/share/"}) {
            EXPECT_EQ(text.find(other), std::string::npos) << "a path of another install";
        }
    }
}

class ManualPage : public ::testing::TestWithParam<fs::path> {};

TEST_P(ManualPage, LintsWithoutAWarning) {
    const auto lint = operators::run_command({"groff", "-man", "-ww", "-z", GetParam().string()});
    EXPECT_EQ(lint.exit_code, 0);
    EXPECT_EQ(lint.err, "");
}

INSTANTIATE_TEST_SUITE_P(SourceAndInstalled, ManualPage,
                         ::testing::Values(SOURCE / "docs/tangoryl.6", MANUAL_PAGE,
                                           SOURCE / "docs/tangoryl-scores.6", SCORES_MANUAL_PAGE,
                                           SOURCE / "docs/tangoryl-door.6", DOOR_MANUAL_PAGE,
                                           SOURCE / "docs/tangoryl-watch.6", WATCH_MANUAL_PAGE,
                                           SOURCE / "docs/tangoryl-league.6", LEAGUE_MANUAL_PAGE));

TEST(ManualPages, ReadAsPagesOfSection6) {
    const std::pair<fs::path, std::string> pages[] = {{MANUAL_PAGE, "TANGORYL(6)"},
                                                      {DOOR_MANUAL_PAGE, "TANGORYL-DOOR(6)"},
                                                      {WATCH_MANUAL_PAGE, "TANGORYL-WATCH(6)"},
                                                      {LEAGUE_MANUAL_PAGE, "TANGORYL-LEAGUE(6)"}};
    for (const auto& [path, heading] : pages) {
        const auto page =
            operators::run_command({"groff", "-man", "-Tascii", "-P-cbou", path.string()});
        ASSERT_EQ(page.exit_code, 0) << page.err;
        EXPECT_EQ(first_line(page.out).rfind(heading, 0), 0u) << first_line(page.out);
    }
}

TEST(ManualPage, OfTheScoresProgramReadsAsAPageOfSection6) {
    const auto page = operators::run_command(
        {"groff", "-man", "-Tascii", "-P-cbou", SCORES_MANUAL_PAGE.string()});
    ASSERT_EQ(page.exit_code, 0) << page.err;
    EXPECT_EQ(first_line(page.out).rfind("TANGORYL-SCORES(6)", 0), 0u) << first_line(page.out);
}

// The installed tangoryl-scores on a folder without SCORES.DAT: the ten empty places, and the
// folder left as it was.
TEST(InstalledScores, PrintsTheDefaultTableOfAFolderWithoutOne) {
    TemporaryFolder folder("tangoryl-installed-scores");
    const auto result =
        operators::run_command({SCORES_PROGRAM.string(), (folder.path() / "SCORES.DAT").string()});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_NE(result.out.find("|  10  -----------              0      0  |"), std::string::npos)
        << result.out;
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

// The installed tangoryl-league makes a board's keys in the league folder the game would use,
// the secret one for its user alone, and tells the rules' fingerprint with its version.
TEST(InstalledLeague, MakesTheKeysOfTheGamesLeagueFolder) {
    TemporaryFolder folder("tangoryl-installed-league");
    const ScopedVariable game("TANGORYL_GAME_DIR", folder.path().string());
    const auto keys = operators::run_command({LEAGUE_PROGRAM.string(), "keys"});
    EXPECT_EQ(keys.exit_code, 0) << keys.err;
    EXPECT_EQ((fs::status(folder.path() / "league/board.key").permissions() & fs::perms::all),
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(fs::is_regular_file(folder.path() / "league/board.pub"));
    const auto again = operators::run_command({LEAGUE_PROGRAM.string(), "keys"});
    EXPECT_EQ(again.exit_code, 1);
    const auto version = operators::run_command({LEAGUE_PROGRAM.string(), "--version"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(first_line(version.out), "tangoryl-league " TANGORYL_TEST_VERSION);
}

// The installed tangoryl-watch with no game on the node: one line on standard error, status 1.
TEST(InstalledWatch, SaysWhenNoGameRunsOnTheNode) {
    // A short path: the sockets' names must fit in a socket address.
    TemporaryFolder folder("tgw");
    const ScopedVariable meeting("TANGORYL_MEETING_DIR", (folder.path() / "m").string());
    const auto result = operators::run_command({WATCH_PROGRAM.string(), "8"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "tangoryl-watch: no game is running on node 8\n");
    EXPECT_EQ(result.out, "");
    const auto help = operators::run_command({WATCH_PROGRAM.string(), "--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.out, "Usage: tangoryl-watch [-d FOLDER] NODE\n");
    const auto version = operators::run_command({WATCH_PROGRAM.string(), "--version"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out, "tangoryl-watch " TANGORYL_TEST_VERSION "\n");
    for (const fs::path& command : {SCORES_PROGRAM, DOOR}) {
        const auto other = operators::run_command({command.string(), "--version"});
        EXPECT_EQ(other.exit_code, 0) << command;
        EXPECT_EQ(other.out, command.filename().string() + " " TANGORYL_TEST_VERSION "\n");
    }
}

// From the start prompt into the instructions menu and item 1; returns when its first page shows.
void open_first_document(PtyRun& run) {
    ASSERT_TRUE(run.wait_for_text("to begin.", WAIT_MS)) << why(run);
    run.type(" ");
    ASSERT_TRUE(run.wait_for_text("Do you need instructions?", WAIT_MS)) << why(run);
    run.type("y");
    ASSERT_TRUE(run.wait_for_text("Instructions Menu", WAIT_MS)) << why(run);
    run.type("1");
}

// Through the rest of the document, out of the menu, past the question and to the number of
// players.
void leave_the_instructions(PtyRun& run) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
    bool answered = false;
    while (!run.wait_for_text("Number of players? (1/2)", 100)) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << why(run);
        if (run.screen().row_text(5).find("Instructions Menu") != std::string::npos) {
            run.type("q");
        } else if (run.screen().text(28, 24, 25) == "Press any key to continue") {
            run.type(" ");  // a second blank is ignored by the menu and the question alike
        } else if (!answered && run.wait_for_text("Do you need instructions?", 0)) {
            run.type("\r");  // only once: Enter would also choose one player
            answered = true;
        }
    }
}

// Two players, one quit and the way out through the Hall of Fame and the exit screen.
Ending play_two_players_and_quit(PtyRun& run) {
    run.type("2Ann\r\r");
    if (!run.wait_for_text("Move [#,?]", WAIT_MS)) {
        return Ending{};
    }
    run.type("q");
    if (!run.wait_for_text("Quit. Are you sure?", WAIT_MS)) {
        return Ending{};
    }
    run.type("y");
    for (const char* next : {"Press any key to continue", "Thank you for playing Tangoryl!"}) {
        run.read_output(100);
        run.type(" ");
        if (!run.wait_for_text(next, WAIT_MS)) {
            return Ending{};
        }
    }
    run.type(" ");
    return run.wait_for_exit(WAIT_MS);
}

struct FolderCase {
    const char* name;
    const char* own_document;  // a TANGORYL.DOC of the folder's own, or nullptr
};

void PrintTo(const FolderCase& c, std::ostream* os) {
    *os << c.name;
}

class InstalledProgram : public ::testing::TestWithParam<FolderCase> {};

// The installed program in a folder of the player's: the instructions come from the folder when
// it has them, else from the installed data folder; SCORES.DAT is made in the folder.
TEST_P(InstalledProgram, ShowsTheInstructionsAndKeepsScoresInTheFolder) {
    TemporaryFolder folder("tangoryl-installed");
    std::string expected_line = first_line(file_content(DATA_FOLDER / "TANGORYL.DOC"));
    if (GetParam().own_document != nullptr) {
        std::ofstream(folder.path() / "TANGORYL.DOC") << GetParam().own_document;
        expected_line = first_line(GetParam().own_document);
    }
    ScopedVariable program("TANGORYL_BINARY", PROGRAM.string());
    RunOptions options;
    options.directory = folder.path().string();
    PtyRun run(options);

    ASSERT_NO_FATAL_FAILURE(open_first_document(run));
    ASSERT_TRUE(run.wait_for_text(expected_line, WAIT_MS)) << why(run);
    EXPECT_EQ(run.screen().row_text(1), expected_line);
    ASSERT_NO_FATAL_FAILURE(leave_the_instructions(run));
    const Ending ending = play_two_players_and_quit(run);
    ASSERT_TRUE(ending.finished) << why(run);
    EXPECT_EQ(ending.exit_code, 0);
    EXPECT_EQ(fs::file_size(folder.path() / "SCORES.DAT"), 280u);
    EXPECT_FALSE(fs::exists(DATA_FOLDER / "SCORES.DAT")) << "scores stay in the player's folder";
}

INSTANTIATE_TEST_SUITE_P(Folders, InstalledProgram,
                         ::testing::Values(FolderCase{"Empty", nullptr},
                                           FolderCase{"WithItsOwnDocument",
                                                      "  Our board's own rules\r\n\r\nPlay.\r\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A drop file as a BBS writes it for a caller on node 3: DOOR32.SYS of a telnet line.
const char* const DOOR32_SYS =
    "2\r\n-1\r\n38400\r\nSynchronet BBS\r\n7\r\nSam Spade\r\nSam\r\n50\r\n60\r\n1\r\n3\r\n";

// The words of a command line, split at blanks.
std::vector<std::string> words_of(const std::string& line) {
    std::istringstream words(line);
    return {std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
}

// The value of `key = value` in the installed install-xtrn.ini.
std::string install_xtrn_value(const std::string& key) {
    std::istringstream ini(file_content(EXAMPLES / "install-xtrn.ini"));
    for (std::string line; std::getline(ini, line);) {
        if (line.rfind(key + " = ", 0) == 0) {
            return line.substr(key.size() + 3);
        }
    }
    return {};
}

// A process's environment, from /proc.
std::map<std::string, std::string> environment_of(pid_t pid) {
    std::map<std::string, std::string> variables;
    std::istringstream entries(file_content("/proc/" + std::to_string(pid) + "/environ"));
    for (std::string entry; std::getline(entries, entry, '\0');) {
        const auto equals = entry.find('=');
        variables[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
    return variables;
}

std::vector<std::string> arguments_of(pid_t pid) {
    std::vector<std::string> arguments;
    std::istringstream entries(file_content("/proc/" + std::to_string(pid) + "/cmdline"));
    for (std::string entry; std::getline(entries, entry, '\0');) {
        arguments.push_back(entry);
    }
    return arguments;
}

struct DoorStart {
    const char* name;
    // The command line for a drop file in `node` (a BBS's node folder).
    std::vector<std::string> (*command)(const fs::path& node);
};

void PrintTo(const DoorStart& start, std::ostream* os) {
    *os << start.name;
}

const DoorStart DOOR_STARTS[] = {
    {"NodeFolder",
     [](const fs::path& node) {
         return std::vector<std::string>{DOOR.string(), "-D", node.string(), "3"};
     }},
    // The command of Synchronet's install-xtrn.ini, its %f and %# filled in as Synchronet does.
    {"SynchronetInstallXtrn",
     [](const fs::path& node) {
         std::vector<std::string> words = words_of(install_xtrn_value("cmd"));
         for (std::string& word : words) {
             if (word == "%f") {
                 word = (node / "DOOR32.SYS").string();
             } else if (word == "%#") {
                 word = "3";
             }
         }
         return words;
     }},
};

class InstalledDoor : public ::testing::TestWithParam<DoorStart> {};

// The installed door command, as a BBS starts it for a caller on node 3 on a pseudo-terminal:
// the installed game runs in the game folder in its place, as P3 with the drop file and the
// node in its settings, and a hang-up ends it with the game's 1.
TEST_P(InstalledDoor, StartsTheInstalledGameWithTheCallersSettings) {
    TemporaryFolder folder("tangoryl-door");
    TemporaryFolder node("tangoryl-node");
    std::ofstream(node.path() / "DOOR32.SYS") << DOOR32_SYS;
    const std::vector<std::string> command = GetParam().command(node.path());
    ASSERT_GE(command.size(), 2u);
    ASSERT_EQ(command.front(), DOOR.string()) << "the door command of this install";
    ScopedVariable program("TANGORYL_BINARY", command.front());
    ScopedVariable game_folder("TANGORYL_GAME_DIR", folder.path().string());
    RunOptions options;
    options.arguments.assign(command.begin() + 1, command.end());
    PtyRun run(options);
    ASSERT_TRUE(run.wait_for_text("to begin.", WAIT_MS)) << why(run);
    run.type(" \r");
    ASSERT_TRUE(run.wait_for_text("Number of players? (1/2)", WAIT_MS)) << why(run);
    const auto in_folder = operators::processes_working_in(folder.path());
    ASSERT_EQ(in_folder.size(), 1u);
    EXPECT_EQ(in_folder.front(), run.pid()) << "the door hands over to the game";
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(run.pid()) + "/exe"),
              fs::canonical(PROGRAM));
    EXPECT_EQ(arguments_of(run.pid()), (std::vector<std::string>{PROGRAM.string(), "P3"}));
    const auto settings = environment_of(run.pid());
    EXPECT_EQ(settings.at("TANGORYL_DROP_FILE"), (node.path() / "DOOR32.SYS").string());
    EXPECT_EQ(settings.at("TANGORYL_NODE"), "3");

    run.hang_up();
    const Ending ending = run.wait_for_exit(WAIT_MS);
    ASSERT_TRUE(ending.finished);
    EXPECT_EQ(ending.exit_code, 1);
    EXPECT_FALSE(fs::exists(folder.path() / "SCORES.DAT")) << "a lost caller saves nothing";
}

INSTANTIATE_TEST_SUITE_P(Starts, InstalledDoor, ::testing::ValuesIn(DOOR_STARTS),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InstalledDoorErrors, AMissingGameFolderIsReportedWithExitStatus1) {
    TemporaryFolder folder("tangoryl-door");
    const auto result =
        operators::run_command({"env", "TANGORYL_GAME_DIR=" + (folder.path() / "gone").string(),
                                DOOR.string(), "-D", "none", "1"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "tangoryl-door: cannot enter the game folder " +
                              (folder.path() / "gone").string() + "\n");
    EXPECT_EQ(result.out, "");
}

// The installed door and game as a BBS without a drop file starts them: the door refuses to start
// the game unless the operator says -D none, and then the caller is asked for a name.
TEST(InstalledDoorErrors, ADropFileIsNeededUnlessTheOperatorSaysNone) {
    TemporaryFolder folder("tangoryl-door");
    const std::vector<std::vector<std::string>> refused = {{"-D", "", "2"}, {"2"}};
    for (const std::vector<std::string>& arguments : refused) {
        std::vector<std::string> command = {"env", "-u", "TANGORYL_DROP_FILE",
                                            "TANGORYL_GAME_DIR=" + folder.path().string(),
                                            DOOR.string()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        const auto result = operators::run_command(command);
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.rfind("tangoryl-door: ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find("-D none to run without one"), std::string::npos) << result.err;
    }

    ScopedVariable program("TANGORYL_BINARY", DOOR.string());
    ScopedVariable game_folder("TANGORYL_GAME_DIR", folder.path().string());
    RunOptions options;
    options.arguments = {"-D", "none", "2"};
    PtyRun run(options);
    ASSERT_TRUE(run.wait_for_text("to begin.", WAIT_MS)) << why(run);
    run.type(" n1");
    ASSERT_TRUE(run.wait_for_text("Player's name:", WAIT_MS)) << why(run);
    EXPECT_EQ(arguments_of(run.pid()), (std::vector<std::string>{PROGRAM.string(), "P2"}));
    EXPECT_EQ(environment_of(run.pid()).count("TANGORYL_DROP_FILE"), 0u);
    run.hang_up();
    EXPECT_EQ(run.wait_for_exit(WAIT_MS).exit_code, 1);
}

// Where the guide puts the callers' SSH shell, which the sshd block names.
const std::string SSH_SHELL = "/usr/local/sbin/tangoryl-ssh-shell";

// The installed sshd block's lines, comments and blank lines left out, blanks trimmed.
std::vector<std::string> ssh_block_lines() {
    std::vector<std::string> lines;
    std::istringstream block(file_content(EXAMPLES / "tangoryl-sshd.conf"));
    for (std::string line; std::getline(block, line);) {
        const auto start = line.find_first_not_of(" \t");
        if (start != std::string::npos && line[start] != '#') {
            lines.push_back(line.substr(start, line.find_last_not_of(" \t") + 1 - start));
        }
    }
    return lines;
}

// The empty password is allowed to the callers' own account alone, which the guide makes with
// the installed shell as its login shell, and the block forces that shell.
TEST(InstalledSshBlock, AllowsTheEmptyPasswordOnlyToTheCallersAccountAndForcesItsShell) {
    const std::vector<std::string> lines = ssh_block_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Match User tangoryl-ssh") << "every setting inside the block";
    for (const std::string& setting : std::vector<std::string>{
             "PermitEmptyPasswords yes", "ForceCommand " + SSH_SHELL, "AllowTcpForwarding no"}) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), setting), lines.end()) << setting;
    }
    const std::string guide = file_content(DOC_FOLDER / "OPERATORS.md");
    for (const std::string& step : std::vector<std::string>{
             "sudo install -m 0755 /usr/local/share/doc/tangoryl/examples/tangoryl-ssh-shell " +
                 fs::path(SSH_SHELL).parent_path().string() + "/",
             "--shell " + SSH_SHELL + " tangoryl-ssh", "sudo passwd -d tangoryl-ssh"}) {
        EXPECT_NE(guide.find(step), std::string::npos) << step;
    }
    EXPECT_EQ(guide.find("passwd -d tangoryl\n"), std::string::npos)
        << "never an empty password for the game folder's owner";
}

struct SshEntry {
    const char* name;
    bool through_force_command;  // the block's ForceCommand through sh -c, else the shell itself
    std::vector<std::string> arguments;
};

void PrintTo(const SshEntry& entry, std::ostream* os) {
    *os << entry.name;
}

class InstalledSshShell : public ::testing::TestWithParam<SshEntry> {};

// The callers' login shell as this install puts it in the examples, run as each way into the
// account runs it, with settings of a local user's in its environment: the game runs in the
// shell's folder in UTF-8 with no setting but that, runs nothing the caller asked for, and ends
// when the caller leaves.
TEST_P(InstalledSshShell, GivesTheGameAndNothingElseWhateverItIsAsked) {
    TemporaryFolder folder("tangoryl-ssh");
    TemporaryFolder sbin("tangoryl-sbin");
    std::string script = file_content(EXAMPLES / "tangoryl-ssh-shell");
    const std::string game_folder = "'/var/games/tangoryl'";
    const auto at = script.find(game_folder);
    ASSERT_NE(at, std::string::npos) << script;
    script.replace(at, game_folder.size(), "'" + folder.path().string() + "'");
    // P2 rather than the shell's P1: the machine's first serial port is not ours.
    const std::string port = "' P1\n";
    ASSERT_NE(script.find(port), std::string::npos) << script;
    script.replace(script.find(port), port.size(), "' P2\n");
    const fs::path shell = sbin.path() / "tangoryl-ssh-shell";
    std::ofstream(shell) << script;
    fs::permissions(shell, fs::perms(0755));

    ScopedVariable log("TANGORYL_LOG", (folder.path() / "stolen.log").string());
    ScopedVariable idle("TANGORYL_IDLE_LIMIT", "no number");
    ScopedVariable drop("TANGORYL_DROP_FILE", (folder.path() / "DOOR32.SYS").string());
    ScopedVariable startup("ENV", (folder.path() / "startup").string());
    RunOptions options;
    options.charset = "cp437";
    if (GetParam().through_force_command) {
        const std::string force = "ForceCommand " + SSH_SHELL;
        const auto lines = ssh_block_lines();
        ASSERT_NE(std::find(lines.begin(), lines.end(), force), lines.end());
        options.arguments = {"-c", shell.string()};
    } else {
        options.arguments = GetParam().arguments;
    }
    ScopedVariable program("TANGORYL_BINARY",
                           GetParam().through_force_command ? "/bin/sh" : shell.string());
    PtyRun run(options);
    ASSERT_TRUE(run.wait_for_text("to begin.", WAIT_MS)) << run.output();
    run.type(" ");
    ASSERT_TRUE(run.wait_for_text("Do you need instructions?", WAIT_MS)) << run.output();
    EXPECT_NE(run.output().find(e2e::BOX_TOP_UTF8), std::string::npos) << "boxes in UTF-8";
    const auto in_folder = operators::processes_working_in(folder.path());
    ASSERT_EQ(in_folder.size(), 1u);
    const pid_t game = in_folder.front();
    if (!GetParam().through_force_command) {
        EXPECT_EQ(game, run.pid()) << "the shell hands over to the game";
    }
    EXPECT_EQ(arguments_of(game), (std::vector<std::string>{PROGRAM.string(), "P2"}));
    EXPECT_EQ(environment_of(game),
              (std::map<std::string, std::string>{{"TANGORYL_CHARSET", "utf-8"}}));

    run.hang_up();
    const Ending ending = run.wait_for_exit(WAIT_MS);
    ASSERT_TRUE(ending.finished);
    if (!GetParam().through_force_command) {
        EXPECT_EQ(ending.exit_code, 1);
    }
    EXPECT_TRUE(operators::nothing_left_working_in(folder.path(), WAIT_MS));
    EXPECT_FALSE(fs::exists(folder.path() / "stolen.log"));
    EXPECT_FALSE(fs::exists(folder.path() / "injected"));
}

INSTANTIATE_TEST_SUITE_P(
    WaysIn, InstalledSshShell,
    ::testing::Values(
        SshEntry{"SshdWithTheCallersCommand", false, {"-c", "touch injected; exec /bin/sh -i"}},
        SshEntry{"SuOrAConsoleLogin", false, {}},
        SshEntry{"TheBlocksForceCommandThroughAnotherShell", true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

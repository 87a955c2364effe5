// The door command and the real game together on a pseudo-terminal, as a BBS starts them: the
// door's own refusals where standard error is the caller's line and where it is not, a drop
// file's folder in which another user planted a link, and the guide's ENiGMA recipes, which
// leave the door nothing of the BBS's environment.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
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
using e2e::lines_of;
using e2e::PtyRun;
using e2e::RunOptions;
using e2e::untimed;
using e2e::why;
using operators::file_content;
using operators::ScopedVariable;
using operators::TemporaryFolder;

constexpr int WAIT_MS = 10000;

const fs::path SOURCE = TANGORYL_TEST_SOURCE_DIR;
const fs::path DOOR = SOURCE / "src/door/tangoryl-door";
const std::string GAME = TANGORYL_TEST_PROGRAM;

const std::string LOGGED_LINE = "This door is not set up right; the sysop's log says why.";
const std::string PLAIN_LINE = "This door is not set up right.";

// The door's user and another user of the machine, who may write a folder on the way.
constexpr uid_t DOOR_USER = 40021;
constexpr uid_t STRANGER = 40022;

std::string door32(const std::string& alias, const std::string& node) {
    return "2\r\n-1\r\n38400\r\nBBS 1.0\r\n12\r\nSam Real\r\n" + alias + "\r\n20\r\n546\r\n1\r\n" +
           node + "\r\n";
}

// What the run left on its screen, each row's trailing blanks left out, blank rows skipped.
std::vector<std::string> screen_rows(PtyRun& run) {
    std::vector<std::string> rows;
    for (int row = 1; row <= 25; ++row) {
        std::string text = run.screen().text(1, row, 80);
        text.erase(text.find_last_not_of(' ') + 1);
        if (!text.empty()) {
            rows.push_back(text);
        }
    }
    return rows;
}

// The environment of a process, from /proc.
std::map<std::string, std::string> environment_of(pid_t pid) {
    std::map<std::string, std::string> variables;
    std::istringstream entries(file_content("/proc/" + std::to_string(pid) + "/environ"));
    for (std::string entry; std::getline(entries, entry, '\0');) {
        const auto equals = entry.find('=');
        variables[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
    return variables;
}

class DoorLine : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::permissions(root_.path(), fs::perms(0755));
        fs::create_directory(game_);
        fs::create_directory(empty_);
    }

    // The door run through `env -i`: nothing but PATH, the game, the game folder and
    // `variables` reaches it, with `arguments` after the door's path.
    RunOptions door(const std::vector<std::string>& arguments,
                    const std::vector<std::string>& variables) const {
        RunOptions o;
        o.program = "/usr/bin/env";
        o.directory = root_.path().string();
        o.arguments = {"-i", "PATH=/usr/bin:/bin", "TANGORYL_PROGRAM=" + GAME,
                       "TANGORYL_GAME_DIR=" + game_.string()};
        o.arguments.insert(o.arguments.end(), variables.begin(), variables.end());
        o.arguments.push_back(DOOR.string());
        o.arguments.insert(o.arguments.end(), arguments.begin(), arguments.end());
        return o;
    }

    // Short: the meeting folder of matches, in the game folder, must fit a socket's name.
    TemporaryFolder root_{"tg-door"};
    fs::path game_ = root_.path() / "game";
    fs::path empty_ = root_.path() / "empty-node";
    fs::path log_ = root_.path() / "tangoryl.log";
    ScopedVariable binary_{"TANGORYL_BINARY", GAME};
};

struct RefusalCase {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> variables;  // besides the log's
    std::string detail;  // what standard error and the log say, after "tangoryl-door: "
};

// The door's own refusals, of the command line, the drop file's search and the game folder.
std::vector<RefusalCase> refusal_cases(const fs::path& root, const fs::path& empty) {
    return {
        {"a node that is no number", {"-D", "none", "2x"}, {}, "the node must be a number"},
        {"no drop file given", {"-N", "2"}, {}, "no drop file given"},
        {"a folder without a drop file",
         {"-D", empty.string(), "3"},
         {},
         "no drop file (door32.sys, door.sys, dorinfo?.def, chain.txt) in " + empty.string()},
        {"a game folder it cannot enter",
         {"-D", "none", "4"},
         {"TANGORYL_GAME_DIR=" + (root / "no-game-folder").string()},
         "cannot enter the game folder " + (root / "no-game-folder").string()},
    };
}

// Where standard error is the caller's line, the caller reads one plain line, and the log has
// the message; where it is kept apart, it has the message, as the game's own refusals do.
TEST_F(DoorLine, TheDoorsRefusalsTellTheCallerOnePlainLineAndTheLogWhy) {
    for (const RefusalCase& c : refusal_cases(root_.path(), empty_)) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> with_log = c.variables;
        with_log.push_back("TANGORYL_LOG=" + log_.string());
        {
            SCOPED_TRACE("standard error the line, with a log");
            fs::remove(log_);
            PtyRun run(door(c.arguments, with_log));
            const Ending ending = run.wait_for_exit(WAIT_MS);
            ASSERT_TRUE(ending.finished) << why(run);
            EXPECT_EQ(ending.exit_code, 1);
            EXPECT_EQ(screen_rows(run), std::vector<std::string>{LOGGED_LINE}) << why(run);
            EXPECT_EQ(run.output().find(root_.path().string()), std::string::npos) << why(run);
            const std::vector<std::string> logged = lines_of(file_content(log_));
            ASSERT_EQ(logged.size(), 2u) << file_content(log_);
            EXPECT_EQ(untimed(logged[0]).rfind("node=", 0), 0u) << logged[0];
            EXPECT_NE(logged[0].find(" mode=remote problem=\"tangoryl-door: " + c.detail),
                      std::string::npos)
                << logged[0];
            EXPECT_NE(logged[1].find(" end=refused "), std::string::npos) << logged[1];
        }
        {
            SCOPED_TRACE("standard error apart, with a log");
            fs::remove(log_);
            RunOptions o = door(c.arguments, with_log);
            o.error_file = (root_.path() / "error").string();
            PtyRun run(o);
            const Ending ending = run.wait_for_exit(WAIT_MS);
            ASSERT_TRUE(ending.finished) << why(run);
            EXPECT_EQ(ending.exit_code, 1);
            EXPECT_EQ(run.output(), "") << "nothing on the caller's line";
            const std::string error = file_content(o.error_file);
            EXPECT_EQ(error.rfind("tangoryl-door: " + c.detail, 0), 0u) << error;
            EXPECT_EQ(lines_of(error).size(), 1u) << error;
            EXPECT_EQ(lines_of(file_content(log_)).size(), 2u) << file_content(log_);
        }
        {
            SCOPED_TRACE("standard error the line, no log");
            PtyRun run(door(c.arguments, c.variables));
            const Ending ending = run.wait_for_exit(WAIT_MS);
            ASSERT_TRUE(ending.finished) << why(run);
            EXPECT_EQ(ending.exit_code, 1);
            EXPECT_EQ(screen_rows(run), std::vector<std::string>{PLAIN_LINE}) << why(run);
            EXPECT_EQ(run.output().find(root_.path().string()), std::string::npos) << why(run);
        }
    }
}

// With no game to start, the door tells it the same way itself: the caller's line gets the plain
// line, standard error kept apart gets the message.
TEST_F(DoorLine, AGameThatCannotBeRunIsToldTheSameWayByTheDoorItself) {
    const std::string missing = (root_.path() / "no-game").string();
    const std::vector<std::string> arguments = {"-D", "none", "2"};
    const std::vector<std::string> variables = {"TANGORYL_PROGRAM=" + missing,
                                                "TANGORYL_LOG=" + log_.string()};
    {
        PtyRun run(door(arguments, variables));
        const Ending ending = run.wait_for_exit(WAIT_MS);
        ASSERT_TRUE(ending.finished) << why(run);
        EXPECT_EQ(ending.exit_code, 1);
        EXPECT_EQ(screen_rows(run), std::vector<std::string>{PLAIN_LINE}) << why(run);
    }
    RunOptions o = door(arguments, variables);
    o.error_file = (root_.path() / "error").string();
    PtyRun run(o);
    const Ending ending = run.wait_for_exit(WAIT_MS);
    ASSERT_TRUE(ending.finished) << why(run);
    EXPECT_EQ(ending.exit_code, 1);
    EXPECT_EQ(run.output(), "");
    EXPECT_EQ(file_content(o.error_file), "tangoryl-door: cannot run the game " + missing + "\n");
}

// Makes a link as another user, in a folder that user may write.
void plant_link(const fs::path& target, const fs::path& link) {
    const pid_t planter = fork();
    ASSERT_GE(planter, 0);
    if (planter == 0) {
        const bool planted = setgroups(0, nullptr) == 0 && setgid(STRANGER) == 0 &&
                             setuid(STRANGER) == 0 && symlink(target.c_str(), link.c_str()) == 0;
        _exit(planted ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(planter, &status, 0), planter);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << link;
}

// Another user plants links in the folder the BBS writes drop files to: one to the door user's
// private drop file, one to the door user's private folder. No run reads through either: not
// the caller's name, nor the node, which the door once read with plain shell reads.
TEST_F(DoorLine, ADropFileThroughAnotherUsersLinkIsNotReadForItsNodeEither) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "other users need root";
    }
    const fs::path private_folder = root_.path() / "private";
    fs::create_directory(private_folder);
    std::ofstream(private_folder / "DOOR32.SYS", std::ios::binary) << door32("Secret Alias", "4");
    for (const fs::path& path : {private_folder, private_folder / "DOOR32.SYS"}) {
        ASSERT_EQ(chown(path.c_str(), DOOR_USER, DOOR_USER), 0) << path;
        ASSERT_EQ(chmod(path.c_str(), fs::is_directory(path) ? 0700 : 0600), 0) << path;
    }
    ASSERT_EQ(chown(game_.c_str(), DOOR_USER, DOOR_USER), 0);
    const fs::path spool = root_.path() / "spool";
    fs::create_directories(spool / "node5");
    ASSERT_EQ(chmod(spool.c_str(), 01777), 0);
    ASSERT_EQ(chmod((spool / "node5").c_str(), 01777), 0);
    plant_link(private_folder / "DOOR32.SYS", spool / "node5/DOOR32.SYS");
    plant_link(private_folder, spool / "node6");
    const fs::path log = game_ / "tangoryl.log";

    for (const std::string& drop :
         {(spool / "node5").string(), (spool / "node5/DOOR32.SYS").string(),
          (spool / "node6").string(), (spool / "node6/DOOR32.SYS").string()}) {
        SCOPED_TRACE("-D " + drop);
        fs::remove(log);
        RunOptions o = door({"-D", drop}, {"TANGORYL_LOG=" + log.string()});
        o.user = DOOR_USER;
        PtyRun run(o);
        const Ending ending = run.wait_for_exit(WAIT_MS);
        ASSERT_TRUE(ending.finished) << why(run);
        EXPECT_EQ(ending.exit_code, 1) << "refused";
        EXPECT_EQ(screen_rows(run), std::vector<std::string>{LOGGED_LINE}) << why(run);
        const std::vector<std::string> logged = lines_of(file_content(log));
        ASSERT_EQ(logged.size(), 2u) << file_content(log);
        for (const std::string& line : logged) {
            EXPECT_EQ(untimed(line).rfind("node=- caller=- mode=remote ", 0), 0u) << line;
            EXPECT_EQ(line.find("Secret"), std::string::npos) << line;
        }
        EXPECT_NE(logged[0].find("it cannot be read"), std::string::npos) << logged[0];
    }
    EXPECT_EQ(file_content(private_folder / "DOOR32.SYS"), door32("Secret Alias", "4"));
}

// The value lines of the guide's ENiGMA `env` block, as NAME=VALUE.
std::vector<std::string> enigma_env_block(const std::string& guide) {
    const auto start = guide.find("        env: {\n");
    EXPECT_NE(start, std::string::npos) << "no env block in the guide";
    std::vector<std::string> variables;
    if (start == std::string::npos) {
        return variables;
    }
    std::istringstream block(guide.substr(start + 15, guide.find("        }", start) - start - 15));
    for (std::string line; std::getline(block, line);) {
        const auto name = line.find_first_not_of(' ');
        const auto colon = line.find(": ", name);
        if (name != std::string::npos && colon != std::string::npos) {
            variables.push_back(line.substr(name, colon - name) + "=" + line.substr(colon + 2));
        }
    }
    return variables;
}

// The guide's ENiGMA args with its placeholders filled in as ENiGMA fills them.
std::vector<std::string> enigma_args(const std::string& guide, const fs::path& drop) {
    const std::string args = R"(args: ["-D", "{dropFilePath}", "-N", "{node}", "-T", "60"])";
    EXPECT_NE(guide.find(args), std::string::npos) << "the guide's ENiGMA args";
    return {"-D", drop.string(), "-N", "3", "-T", "60"};
}

// Plays to the name on the board, then hangs up: the caller is player one under the alias, and
// the log has the call from its start to its end.
void expect_the_callers_game(PtyRun& run, const fs::path& log) {
    ASSERT_TRUE(run.wait_for_text("to begin.", WAIT_MS)) << why(run);
    run.type(" ");
    ASSERT_TRUE(run.wait_for_text("Do you need instructions?", WAIT_MS)) << why(run);
    run.type("n");
    ASSERT_TRUE(run.wait_for_text("(1/2)", WAIT_MS)) << why(run);
    run.type("1");
    ASSERT_TRUE(run.wait_for_text("Move [#,?]", WAIT_MS)) << why(run) << "no name is asked";
    EXPECT_EQ(run.screen().text(3, 5, 9), "Sam Spade") << why(run);
    run.hang_up();
    const Ending ending = run.wait_for_exit(WAIT_MS);
    ASSERT_TRUE(ending.finished);
    EXPECT_EQ(ending.exit_code, 1);
    const std::vector<std::string> logged = lines_of(file_content(log));
    ASSERT_EQ(logged.size(), 2u) << file_content(log);
    EXPECT_EQ(untimed(logged[0]), "node=3 caller=\"Sam Spade\" mode=remote start=call");
    EXPECT_EQ(untimed(logged[1]).rfind("node=3 caller=\"Sam Spade\" mode=remote end=hang-up", 0),
              0u)
        << logged[1];
}

// ENiGMA's `env` replaces the door's whole environment: the block of the guide alone, with its
// log's folder changed, starts the game for the caller with its settings.
TEST_F(DoorLine, TheGuidesEnigmaEnvBlockAloneStartsTheGameWithItsSettings) {
    const std::string guide = file_content(SOURCE / "docs/OPERATORS.md");
    std::vector<std::string> block = enigma_env_block(guide);
    ASSERT_FALSE(block.empty());
    bool log_named = false;
    for (std::string& variable : block) {
        if (variable.rfind("TANGORYL_LOG=", 0) == 0) {
            variable = "TANGORYL_LOG=" + log_.string();
            log_named = true;
        }
    }
    ASSERT_TRUE(log_named) << "the block names the log";
    const fs::path drop = root_.path() / "enigma/drop/node3/door32.sys";
    fs::create_directories(drop.parent_path());
    std::ofstream(drop, std::ios::binary) << door32("Sam Spade", "3");

    RunOptions o;
    o.program = "/usr/bin/env";
    o.directory = root_.path().string();
    o.arguments = {"-i", "TANGORYL_PROGRAM=" + GAME, "TANGORYL_GAME_DIR=" + game_.string()};
    o.arguments.insert(o.arguments.end(), block.begin(), block.end());
    o.arguments.push_back(DOOR.string());
    const std::vector<std::string> args = enigma_args(guide, drop);
    o.arguments.insert(o.arguments.end(), args.begin(), args.end());
    PtyRun run(o);
    ASSERT_TRUE(run.wait_for_text("to begin.", WAIT_MS)) << why(run);
    const auto settings = environment_of(run.pid());
    for (const std::string& variable : block) {
        const auto equals = variable.find('=');
        EXPECT_EQ(settings.at(variable.substr(0, equals)), variable.substr(equals + 1));
    }
    EXPECT_EQ(settings.at("TANGORYL_TIME_LIMIT"), "60") << "-T, as ENiGMA writes 546 minutes";
    EXPECT_EQ(settings.at("TANGORYL_NODE"), "3");
    expect_the_callers_game(run, log_);
}

// The wrapper of the guide's Settings as ENiGMA's `cmd`, started with nothing of an environment:
// its own settings reach the game.
TEST_F(DoorLine, TheGuidesWrapperStartsTheGameWithItsSettingsFromAnEmptyEnvironment) {
    const std::string guide = file_content(SOURCE / "docs/OPERATORS.md");
    const std::string start = "    #!/bin/sh\n    export TANGORYL_LOG=";
    const auto found = guide.find(start);
    ASSERT_NE(found, std::string::npos) << "no wrapper script in the guide's Settings";
    std::string script;
    std::istringstream block(guide.substr(found));
    for (std::string line; std::getline(block, line) && line.rfind("    ", 0) == 0;) {
        script += line.substr(4) + "\n";
    }
    const std::string log_path = "/var/games/tangoryl/tangoryl.log";
    const std::string door_path = "/usr/local/bin/tangoryl-door";
    ASSERT_NE(script.find(log_path), std::string::npos) << script;
    ASSERT_NE(script.find("exec " + door_path + " \"$@\"\n"), std::string::npos) << script;
    script.replace(script.find(log_path), log_path.size(), log_.string());
    script.replace(script.find(door_path), door_path.size(), DOOR.string());
    const fs::path wrapper = root_.path() / "tangoryl-enigma";
    std::ofstream(wrapper) << script;
    fs::permissions(wrapper, fs::perms(0755));
    const fs::path drop = root_.path() / "enigma/drop/node3/door32.sys";
    fs::create_directories(drop.parent_path());
    std::ofstream(drop, std::ios::binary) << door32("Sam Spade", "3");

    RunOptions o;
    o.program = "/usr/bin/env";
    o.directory = root_.path().string();
    o.arguments = {"-i", "TANGORYL_PROGRAM=" + GAME, "TANGORYL_GAME_DIR=" + game_.string(),
                   wrapper.string()};
    const std::vector<std::string> args = enigma_args(guide, drop);
    o.arguments.insert(o.arguments.end(), args.begin(), args.end());
    PtyRun run(o);
    ASSERT_TRUE(run.wait_for_text("to begin.", WAIT_MS)) << why(run);
    const auto settings = environment_of(run.pid());
    EXPECT_EQ(settings.at("TANGORYL_LOG"), log_.string());
    EXPECT_EQ(settings.at("TANGORYL_IDLE_LIMIT"), "180");
    EXPECT_EQ(settings.at("TANGORYL_TIME_LIMIT"), "60");
    expect_the_callers_game(run, log_);
}

}  // namespace

// The door command as BBS packages start it: its options, the search of a node folder, each
// package's own command line as the operator's guide gives it, and hostile arguments, which get
// a one-line refusal and start nothing. The game is a stub that reports the folder, command line
// and environment it was started with; the installed tests show the real game getting the same.
// The door is a POSIX script: every case runs under dash (Debian's sh) and under bash --posix.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "operators_support.h"

namespace {

namespace fs = std::filesystem;
using operators::CommandResult;
using operators::file_content;
using operators::TemporaryFolder;

// The build passes the source tree's path as a macro, so the tests find the door script and the
// guide whatever folder they are started from.
const fs::path SOURCE = TANGORYL_TEST_SOURCE_DIR;
const fs::path DOOR = SOURCE / "src/door/tangoryl-door";

// Serves as both the user and the group number when a test started by root has to give up root's
// rights.
constexpr uid_t NOBODY = 65534;

// `command` is the words put in front of the door's path, so this shell reads the script and its
// own #! line plays no part. It is a list because bash needs a second word, --posix.
struct Shell {
    const char* name;
    std::vector<std::string> command;
};
const Shell SHELLS[] = {{"dash", {"/bin/dash"}}, {"bash --posix", {"/bin/bash", "--posix"}}};

// What the stub game was started with.
struct Seen {
    // Turns true at the first complete item of the report, so it stays false when the stub wrote
    // nothing.
    bool ran = false;
    std::string folder;
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;

    // An unset variable gives nullopt and one set to nothing gives an empty string. The cases
    // depend on that difference, since a setting that was not given must be absent, not blank.
    std::optional<std::string> variable(const std::string& name) const {
        const auto found = environment.find(name);
        return found == environment.end() ? std::nullopt : std::optional(found->second);
    }
};

// The stub's report: its folder, each argument, then its environment, NUL after each. Handed the
// door's own refusal, it refuses as the game does where standard error is not the caller's line.
const char* const STUB = R"sh(#!/bin/sh
if [ -n "${TANGORYL_DOOR_REFUSAL:-}" ]; then
    printf '%s\n' "$TANGORYL_DOOR_REFUSAL" >&2
    exit 1
fi
printf 'folder=%s\0' "$(pwd -P)"
for argument in "$@";
do
    printf 'argument=%s\0' "$argument"; done
printf 'environment\0'
exec env -0
)sh";

// Takes the stub's output apart at its NULs. Neither arguments nor environment entries can hold a
// NUL, so values with newlines, blanks or quotes come through whole. A tail without a closing NUL
// is dropped.
Seen seen_by_the_game(const std::string& report) {
    Seen seen;
    bool in_environment = false;
    std::size_t start = 0;
    // The condition sets `end` before the body uses it. For "folder=/g", NUL, "argument=P1", NUL,
    // the first NUL is at 9, so the next item starts at 10 and ends at 21; the search from 22 then
    // finds nothing and the loop stops.
    for (std::size_t end; (end = report.find('\0', start)) != std::string::npos; start = end + 1) {
        const std::string item = report.substr(start, end - start);
        seen.ran = true;
        // Tested first, so that a variable named `folder` or `argument` is stored as a variable
        // and not taken for an item of the stub's own.
        if (in_environment) {
            const auto equals = item.find('=');
            // The split is at the first '=', so a value may hold more of them.
            seen.environment[item.substr(0, equals)] = item.substr(equals + 1);
        } else if (item == "environment") {
            // An argument that is itself the word "environment" arrives as "argument=environment",
            // so only the stub's own marker gets here.
            in_environment = true;
        } else if (item.rfind("folder=", 0) == 0) {
            // 7 is the length of "folder=", as 9 is that of "argument=" below.
            seen.folder = item.substr(7);
        } else if (item.rfind("argument=", 0) == 0) {
            seen.arguments.push_back(item.substr(9));
        }
    }
    return seen;
}

// What a case expects the game to get; a path is under the test's folder unless absolute.
struct Expected {
    // Every part has a default and the constructor is not explicit, so the tables and calls can
    // write a bare brace list: {} is port P1 with no settings, {"P3", "3"} adds a node. A part
    // left at nullopt is still checked: its variable must be missing from the game's environment.
    Expected(std::string port_ = "P1", std::optional<std::string> node_ = std::nullopt,
             std::optional<std::string> drop_ = std::nullopt,
             std::optional<std::string> minutes_ = std::nullopt)
        : port(std::move(port_)),
          node(std::move(node_)),
          drop(std::move(drop_)),
          minutes(std::move(minutes_)) {}
    // The single argument the game must get.
    std::string port;
    std::optional<std::string> node;
    // Compared as an absolute path, after at() has put a relative one under the test's folder.
    std::optional<std::string> drop;
    std::optional<std::string> minutes;
};

// Each test's own folder, with the game folder and the stub game in it.
class Door : public ::testing::Test {
  protected:
    // Opens the test's folder to other users, which the case that runs the door as another user
    // needs to reach the stub and the script's copy. The stub needs its execute bits set because a
    // file made by a stream has none.
    void SetUp() override {
        fs::permissions(root_.path(), fs::perms(0755));
        fs::create_directory(game_);
        // The unnamed stream closes at the end of this statement, so the script is complete on
        // disk before it is run.
        std::ofstream(stub_) << STUB;
        fs::permissions(stub_, fs::perms(0755));
    }

    // Makes files (a name ending in '/' is a folder) under the test's folder.
    void make(const std::vector<std::string>& names) const {
        for (const std::string& name : names) {
            const fs::path path = root_.path() / name;
            // The name must not be empty, since its last character decides between folder and
            // file. "node/door32.sys/" makes a folder with a drop file's name, "node/door32.sys" a
            // file.
            if (name.back() == '/') {
                fs::create_directories(path);
            } else {
                // Parent folders are made as needed, so a case can list "sbbs/node5/DOOR32.SYS"
                // alone.
                fs::create_directories(path.parent_path());
                std::ofstream(path) << "0\r\n";
            }
        }
    }

    // Only the test's folder is resolved through symbolic links; the rest is joined on as written.
    // The result therefore matches a path built from the physical working folder, and still works
    // for files that do not exist, such as missing/notes.txt.
    fs::path at(const std::string& path) const {
        return path.front() == '/' ? fs::path(path) : fs::canonical(root_.path()) / path;
    }

    // Runs the door by `shell` in the test's folder, in an environment of only PATH, the stub
    // as the game, the game folder and `variables` (which may override the two).
    CommandResult run(const Shell& shell, const std::vector<std::string>& arguments,
                      const std::vector<std::string>& variables = {},
                      const std::vector<std::string>& as_user = {}) const {
        // The words go in a fixed order: the user-changing prefix if there is one, env with its
        // assignments, the shell's words, the door's path, then the door's arguments. Each program
        // in the chain takes what follows its own words as the command to start.
        std::vector<std::string> argv = as_user;
        argv.insert(argv.end(),
                    {"env", "-i", "PATH=/usr/bin:/bin", "TANGORYL_PROGRAM=" + stub_.string(),
                     "TANGORYL_GAME_DIR=" + game_.string()});
        // These must come after the defaults: env applies assignments from left to right, so a
        // later TANGORYL_GAME_DIR replaces the earlier one.
        argv.insert(argv.end(), variables.begin(), variables.end());
        argv.insert(argv.end(), shell.command.begin(), shell.command.end());
        argv.push_back(DOOR.string());
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return operators::run_command(argv, root_.path());
    }

    // Checks a start in full: a clean exit with nothing on standard error, the working folder, the
    // one argument and the three settings the door works out. It reads the stub's report, so the
    // run must have used the stub as its game.
    void expect_game_started(const CommandResult& result, const Expected& expected) const {
        EXPECT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(result.err, "");
        const Seen seen = seen_by_the_game(result.out);
        // A failed ASSERT leaves only this function, so the calling test goes on to its next case.
        ASSERT_TRUE(seen.ran) << "the game never started";
        // The stub reports its folder with `pwd -P`, so the expected path has to have its links
        // resolved too.
        EXPECT_EQ(seen.folder, fs::canonical(game_).string());
        EXPECT_EQ(seen.arguments, std::vector<std::string>{expected.port});
        EXPECT_EQ(seen.variable("TANGORYL_NODE"), expected.node);
        EXPECT_EQ(seen.variable("TANGORYL_TIME_LIMIT"), expected.minutes);
        // Stays empty when no drop file is expected, and the comparison then demands that the
        // variable is not set at all.
        std::optional<std::string> drop;
        if (expected.drop) {
            drop = at(*expected.drop).string();
        }
        EXPECT_EQ(seen.variable("TANGORYL_DROP_FILE"), drop);
    }

    // A refusal: exit status 1 and one line on standard error that says `says`; no game.
    static void expect_refused(const CommandResult& result, const std::string& says) {
        EXPECT_EQ(result.exit_code, 1);
        // The stub's first act is to print its folder, so empty output shows that it did not
        // start.
        EXPECT_EQ(result.out, "") << "the game started";
        EXPECT_EQ(result.err.rfind("tangoryl-door: ", 0), 0u) << result.err;
        // One newline in all, which the next check wants at the very end, makes the message
        // exactly one line.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(result.err.back(), '\n');
        EXPECT_NE(result.err.find(says), std::string::npos) << result.err;
        // The newline is let through because its count and place are checked above. Escape,
        // carriage return, DEL and bytes from 0x80 up fail, whether char is signed or not: as
        // negative values they miss the lower bound, as large ones the upper.
        EXPECT_TRUE(std::all_of(result.err.begin(), result.err.end(),
                                [](char c) { return c == '\n' || (c >= 0x20 && c < 0x7F); }))
            << "only printable ASCII: " << result.err;
    }

    // Must stay declared before the two paths below, which are built from it: members are
    // initialised in the order of declaration.
    TemporaryFolder root_{"tangoryl-door"};
    fs::path game_ = root_.path() / "game";
    fs::path stub_ = root_.path() / "game-stub";
};

// One start of the door: its arguments, NAME=value entries added to its environment, and what the
// game must then get.
struct OptionCase {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> variables;
    Expected expected;
};

// Nodes 1 to 4 map to ports P1 to P4, and 0 or anything above 4 to P4, while the node itself is
// passed on unchanged: "17" gives port P4 and TANGORYL_NODE=17. Numbers lose their leading zeros,
// so "007" and "7" agree as node 7. Of two -T options the later one counts.
const OptionCase OPTION_CASES[] = {
    {"nothing given: the first port, no node", {}, {}, {}},
    {"the bare node", {"3"}, {}, {"P3", "3"}},
    {"-N", {"-N", "2"}, {}, {"P2", "2"}},
    {"-N with its value attached", {"-N4"}, {}, {"P4", "4"}},
    {"-N and the bare node agreeing", {"-N", "4", "4"}, {}, {"P4", "4"}},
    {"nodes past 4 share the last port", {"17"}, {}, {"P4", "17"}},
    {"node 0", {"0"}, {}, {"P4", "0"}},
    {"the highest node", {"65535"}, {}, {"P4", "65535"}},
    {"leading zeros dropped", {"-N", "007", "7"}, {}, {"P4", "7"}},
    {"an empty placeholder gives nothing", {"", "-N", "", "2"}, {}, {"P2", "2"}},
    {"TANGORYL_NODE when no node is given", {}, {"TANGORYL_NODE=2"}, {"P2", "2"}},
    {"Synchronet's SBBSNNUM when no node is given", {}, {"SBBSNNUM=9"}, {"P4", "9"}},
    {"the option wins over the environment",
     {"-N", "1"},
     {"TANGORYL_NODE=3", "SBBSNNUM=9"},
     {"P1", "1"}},
    {"-T", {"-T", "30"}, {}, {"P1", std::nullopt, std::nullopt, "30"}},
    {"-T at its bounds, leading zeros dropped",
     {"-T", "0001", "-T", "1440"},
     {},
     {"P1", std::nullopt, std::nullopt, "1440"}},
    {"-T wins over TANGORYL_TIME_LIMIT",
     {"-T", "10"},
     {"TANGORYL_TIME_LIMIT=45"},
     {"P1", std::nullopt, std::nullopt, "10"}},
    {"TANGORYL_TIME_LIMIT passed on as it is",
     {},
     {"TANGORYL_TIME_LIMIT=45"},
     {"P1", std::nullopt, std::nullopt, "45"}},
    {"options after the bare node",
     {"2", "-T", "5", "-D", "/srv/DOOR32.SYS"},
     {},
     {"P2", "2", "/srv/DOOR32.SYS", "5"}},
};

TEST_F(Door, OptionsReachTheGameAsItsSettings) {
    for (const Shell& shell : SHELLS) {
        for (const OptionCase& c : OPTION_CASES) {
            SCOPED_TRACE(std::string(shell.name) + ": " + c.name);
            std::vector<std::string> arguments = c.arguments;
            if (!c.expected.drop) {
                arguments.insert(arguments.end(), {"-D", "none"});
            }
            expect_game_started(run(shell, arguments, c.variables), c.expected);
        }
    }
}

TEST_F(Door, TheRestOfTheEnvironmentReachesTheGameUnchanged) {
    const std::vector<std::string> settings = {"TANGORYL_CHARSET=utf-8", "TANGORYL_IDLE_LIMIT=120",
                                               "TANGORYL_LOG=/var/log/tangoryl 1.log",
                                               "LANG=C.UTF-8", "TERM=ansi-bbs"};
    for (const Shell& shell : SHELLS) {
        SCOPED_TRACE(shell.name);
        const CommandResult result = run(shell, {"-N", "2", "-D", "none"}, settings);
        ASSERT_EQ(result.exit_code, 0) << result.err;
        const Seen seen = seen_by_the_game(result.out);
        for (const std::string& setting : settings) {
            const auto equals = setting.find('=');
            EXPECT_EQ(seen.variable(setting.substr(0, equals)), setting.substr(equals + 1));
        }
    }
}

// One content of a node folder and the file the door must pick from it.
struct FolderCase {
    const char* name;
    std::vector<std::string> files;  // in the folder node/
    std::vector<std::string> arguments;
    const char* found;  // the drop file taken, in node/
};

// The files are mostly listed against the order of preference, so taking the first one would fail:
// chain.txt leads the first list, yet Door32.Sys is expected. `found` keeps the spelling on disk,
// since the game has to open that very name. With node 3, DORINFO3.DEF beats dorinfo1.def, which
// is taken only when the node has none of its own.
const FolderCase FOLDER_CASES[] = {
    {"door32.sys before every other",
     {"chain.txt", "DORINFO1.DEF", "door.sys", "Door32.Sys"},
     {},
     "Door32.Sys"},
    {"door.sys next", {"CHAIN.TXT", "dorinfo1.def", "DOOR.SYS"}, {}, "DOOR.SYS"},
    {"then dorinfo", {"chain.txt", "DorInfo2.Def"}, {}, "DorInfo2.Def"},
    {"the node's own dorinfo first", {"dorinfo1.def", "DORINFO3.DEF"}, {"3"}, "DORINFO3.DEF"},
    {"another dorinfo when the node has none", {"dorinfo1.def"}, {"3"}, "dorinfo1.def"},
    {"chain.txt last", {"chain.txt"}, {}, "chain.txt"},
    {"names that only look like drop files are passed over",
     {"door32.sys/", "door32.sys.old", "xdoor.sys", "dorinfo12.def", "chain.txt~", "CHAIN.TXT"},
     {},
     "CHAIN.TXT"},
};

TEST_F(Door, AFolderIsSearchedForItsDropFileInAnyCaseInOrder) {
    for (const FolderCase& c : FOLDER_CASES) {
        // Without this a file left by the case before could win: Door32.Sys from the first case
        // would beat every later choice.
        fs::remove_all(root_.path() / "node");
        std::vector<std::string> files;
        for (const std::string& file : c.files) {
            files.push_back("node/" + file);
        }
        make(files);
        for (const Shell& shell : SHELLS) {
            // Both spellings must give the same path with a single slash, because the result is
            // compared as text.
            for (const char* folder : {"node", "node/"}) {
                SCOPED_TRACE(std::string(shell.name) + ": " + c.name + ", -D " + folder);
                std::vector<std::string> arguments = {"-D", folder};
                arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
                Expected expected;
                // The only argument these cases use is a bare node. Putting "P" before it gives
                // the port just for nodes 1 to 4, so a case with a higher node would need its port
                // written out.
                if (!c.arguments.empty()) {
                    expected.port = "P" + c.arguments.front();
                    expected.node = c.arguments.front();
                }
                expected.drop = std::string("node/") + c.found;
                expect_game_started(run(shell, arguments), expected);
            }
        }
    }
}

TEST_F(Door, TheEnvironmentsDropFileIsSearchedAndMadeAbsoluteToo) {
    // The game runs in its own folder, where a path relative to the caller's folder would point
    // elsewhere. That is why relative paths must reach it as absolute ones.
    make({"node/DOOR.SYS", "file/door32.sys"});
    for (const Shell& shell : SHELLS) {
        SCOPED_TRACE(shell.name);
        expect_game_started(run(shell, {}, {"TANGORYL_DROP_FILE=node"}),
                            {"P1", std::nullopt, "node/DOOR.SYS"});
        expect_game_started(run(shell, {}, {"TANGORYL_DROP_FILE=file/door32.sys"}),
                            {"P1", std::nullopt, "file/door32.sys"});
        // Both sources are usable here, so the result shows that -D wins over the variable.
        expect_game_started(run(shell, {"-D", "file/door32.sys"}, {"TANGORYL_DROP_FILE=node"}),
                            {"P1", std::nullopt, "file/door32.sys"});
    }
}

TEST_F(Door, AFolderWithoutADropFileIsRefused) {
    // Four near misses: a folder with a drop file's name, an unrelated file, a dorinfo with two
    // digits, and a hidden file.
    make({"node/door32.sys/", "node/notes.txt", "node/dorinfo12.def", "node/.door.sys"});
    for (const Shell& shell : SHELLS) {
        SCOPED_TRACE(shell.name);
        expect_refused(run(shell, {"-D", "node", "1"}), "no drop file");
        expect_refused(run(shell, {"2"}, {"TANGORYL_DROP_FILE=node"}), "no drop file");
    }
}

// A drop file that is not there, or of a name no reader knows, is the game's to refuse: it
// names the file and the line, and writes the refusal to its log.
TEST_F(Door, ADropFileIsHandedOnAsItIs) {
    for (const Shell& shell : SHELLS) {
        SCOPED_TRACE(shell.name);
        expect_game_started(run(shell, {"-D", "/nowhere/DOOR32.SYS"}),
                            {"P1", std::nullopt, "/nowhere/DOOR32.SYS"});
        // The path is made absolute although neither the file nor its folder exists.
        expect_game_started(run(shell, {"-D", "missing/notes.txt"}),
                            {"P1", std::nullopt, "missing/notes.txt"});
    }
}

// Each package's command line, word for word as the operator's guide gives it, with the
// package's own placeholders filled in as the package fills them and the drop files it writes.
struct PackageCase {
    // Ties the guide to the door: `in_the_guide` must stand in the guide letter for letter, and
    // `arguments` holds the same command's words. The two are kept in step by hand.
    const char* package;
    const char* in_the_guide;  // as the guide writes it
    std::vector<std::string> arguments;
    // Keyed by a whole word of `arguments`; a placeholder inside a longer word would not be
    // replaced.
    std::map<std::string, std::string> placeholders;
    std::vector<std::string> files;  // what the package has written
    std::vector<std::string> variables;
    Expected expected;
};

const PackageCase PACKAGE_CASES[] = {
    {"Synchronet",
     "tangoryl-door -D %f -N %#",
     {"-D", "%f", "-N", "%#"},
     {{"%f", "sbbs/node5/DOOR32.SYS"}, {"%#", "5"}},
     {"sbbs/node5/DOOR32.SYS", "sbbs/node5/DOOR.SYS", "sbbs/node5/CHAIN.TXT"},
     {"SBBSNODE=sbbs/node5/", "SBBSNNUM=5"},
     {"P4", "5", "sbbs/node5/DOOR32.SYS"}},
    // Synchronet's node folder keeps other doors' drop files: the door32.sys there is another
    // caller's, and only the file that %f names is this caller's.
    {"Synchronet, a DOOR.SYS door with its node from the environment",
     "tangoryl-door -D %f",
     {"-D", "%f"},
     {{"%f", "sbbs/node2/DOOR.SYS"}},
     {"sbbs/node2/DOOR.SYS", "sbbs/node2/DOOR32.SYS"},
     {"SBBSNODE=sbbs/node2/", "SBBSNNUM=2"},
     {"P2", "2", "sbbs/node2/DOOR.SYS"}},
    {"Mystic",
     "tangoryl-door -D %P",
     {"-D", "%P"},
     {{"%P", "mystic/temp1/"}},
     {"mystic/temp1/door32.sys"},
     {},
     {"P1", std::nullopt, "mystic/temp1/door32.sys"}},
    // ENiGMA writes door32.sys in lower case and always 546 minutes in it: -T sets the limit.
    {"ENiGMA",
     R"(args: ["-D", "{dropFilePath}", "-N", "{node}", "-T", "60"])",
     {"-D", "{dropFilePath}", "-N", "{node}", "-T", "60"},
     {{"{dropFilePath}", "enigma/drop/node3/door32.sys"}, {"{node}", "3"}},
     {"enigma/drop/node3/door32.sys"},
     {},
     {"P3", "3", "enigma/drop/node3/door32.sys", "60"}},
    {"WWIV",
     "tangoryl-door -D %E -N %N",
     {"-D", "%E", "-N", "%N"},
     {{"%E", "wwiv/e/1/temp/door32.sys"}, {"%N", "1"}},
     {"wwiv/e/1/temp/door32.sys", "wwiv/e/1/temp/door.sys", "wwiv/e/1/temp/chain.txt",
      "wwiv/e/1/temp/dorinfo1.def"},
     {},
     {"P1", "1", "wwiv/e/1/temp/door32.sys"}},
    {"a BBS that names a node folder",
     "tangoryl-door -D /srv/bbs/node3 3",
     {"-D", "/srv/bbs/node3", "3"},
     {{"/srv/bbs/node3", "bbs/node3"}},
     {"bbs/node3/DORINFO3.DEF"},
     {},
     {"P3", "3", "bbs/node3/DORINFO3.DEF"}},
};

TEST_F(Door, EachPackagesCommandLineFromTheGuide) {
    const std::string guide = file_content(SOURCE / "docs/OPERATORS.md");
    for (const PackageCase& c : PACKAGE_CASES) {
        SCOPED_TRACE(c.package);
        // EXPECT and not ASSERT, so a changed guide is reported and the command is still tried.
        EXPECT_NE(guide.find(c.in_the_guide), std::string::npos) << c.in_the_guide;
        make(c.files);
        std::vector<std::string> arguments;
        for (const std::string& word : c.arguments) {
            // A word without an entry, such as -D, is passed as it stands.
            const auto filled = c.placeholders.find(word);
            arguments.push_back(filled == c.placeholders.end() ? word : filled->second);
        }
        for (const Shell& shell : SHELLS) {
            SCOPED_TRACE(shell.name);
            expect_game_started(run(shell, arguments, c.variables), c.expected);
        }
    }
}

// Talisman passes only the node: the guide's script, with its folder and the door's path
// changed, finds door.sys in Talisman's temp/<node>/.
TEST_F(Door, TheGuidesTalismanScriptFindsTheNodesDoorSys) {
    const std::string guide = file_content(SOURCE / "docs/OPERATORS.md");
    // The guide indents the script by four spaces. The lines are matched with that indent, and the
    // script is then put together without it, since #! works only at the very start of a file.
    const std::string block = "    #!/bin/sh\n    exec /usr/local/bin/tangoryl-door ";
    const auto found = guide.find(block);
    ASSERT_NE(found, std::string::npos) << "no Talisman script in the guide";
    const auto exec_line = guide.find("exec ", found);
    const auto end = guide.find('\n', exec_line);
    // `end + 1` takes in the newline that closes the exec line.
    std::string script = "#!/bin/sh\n" + guide.substr(exec_line, end + 1 - exec_line);
    ASSERT_EQ(script.find("#!/bin/sh\nexec /usr/local/bin/tangoryl-door "), 0u) << script;
    ASSERT_NE(script.find("/home/bbs/talisman/"), std::string::npos) << script;
    // 28 is the length of the path being replaced, and 19 that of the folder in the next line.
    // at() keeps the closing slash of "talisman/", so the rest of the guide's path still joins on
    // properly.
    script.replace(script.find("/usr/local/bin/tangoryl-door"), 28, DOOR.string());
    script.replace(script.find("/home/bbs/talisman/"), 19, at("talisman/").string());
    const fs::path wrapper = root_.path() / "tangoryl-talisman";
    std::ofstream(wrapper) << script;
    fs::permissions(wrapper, fs::perms(0755));
    // Two nodes have a door.sys, so a script that ignored its argument could be caught by the path
    // it gives.
    make({"talisman/temp/4/door.sys", "talisman/temp/3/door.sys"});

    // The wrapper is started by its own #! line, as an installed one would be, so this test does
    // not go through the list of shells.
    const CommandResult result = operators::run_command(
        {"env", "-i", "PATH=/usr/bin:/bin", "TANGORYL_PROGRAM=" + stub_.string(),
         "TANGORYL_GAME_DIR=" + game_.string(), wrapper.string(), "4"});
    expect_game_started(result, {"P4", "4", "talisman/temp/4/door.sys"});
    // A node that is no number never becomes part of a path the door searches.
    expect_refused(operators::run_command(
                       {"env", "TANGORYL_PROGRAM=" + stub_.string(), wrapper.string(), "../3"}),
                   "the node must be a number");
}

struct HostileCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* says;
};

// Every value tries to run `touch injected`; none may.
const HostileCase HOSTILE_CASES[] = {
    {"a command after the node", {"-N", "3;touch injected"}, "the node must be a number"},
    {"a command substitution", {"$(touch injected)"}, "the node must be a number"},
    {"backquotes in the minutes", {"-T", "5`touch injected`"}, "minutes of -T must be a number"},
    {"a node with blanks", {"-N", " 3 "}, "the node must be a number"},
    {"a signed node", {"+3"}, "the node must be a number"},
    {"a negative node", {"-N", "-1"}, "the node must be a number"},
    {"a hexadecimal node", {"0x1F"}, "the node must be a number"},
    {"a node in another script's digits", {"\xef\xbc\x93"}, "the node must be a number"},
    {"a node too large", {"65536"}, "the node must be a number from 0 to 65535"},
    {"a node far too large", {"-N", "99999999999999999999"}, "the node must be a number"},
    {"two nodes in one", {"-N", "3\n4"}, "the node must be a number"},
    {"no minutes", {"-T", "0"}, "from 1 to 1440"},
    {"too many minutes", {"-T", "1441"}, "from 1 to 1440"},
    {"minutes with a unit", {"-T", "30m"}, "from 1 to 1440"},
    {"two different nodes", {"-N", "3", "4"}, "two different nodes given: 3 and 4"},
    {"two bare nodes", {"1", "2"}, "more than one node"},
    {"an unknown option", {"-X"}, "unknown option -X"},
    {"a long option", {"--drop=x"}, "unknown option --drop=x"},
    {"a long option after the node", {"2", "--node=3"}, "unknown option --node=3"},
    {"an option without its value", {"-D"}, "-D needs a value"},
    {"a control sequence in the node",
     {"-N", "1\x1b[2J\r\n"},
     "not '1?[2J?"
     "?'"},
};

TEST_F(Door, HostileArgumentsAreRefusedInOneLineAndRunNothing) {
    for (const Shell& shell : SHELLS) {
        for (const HostileCase& c : HOSTILE_CASES) {
            SCOPED_TRACE(std::string(shell.name) + ": " + c.name);
            expect_refused(run(shell, c.arguments), c.says);
            // `touch injected` names a relative path, so the file would appear in whichever folder
            // was current: the caller's, or the game's once the door had moved there. Both are
            // looked at.
            EXPECT_FALSE(fs::exists(root_.path() / "injected"));
            EXPECT_FALSE(fs::exists(game_ / "injected"));
        }
        SCOPED_TRACE(shell.name);
        // Nodes from the environment must pass the same check as those from options.
        expect_refused(run(shell, {}, {"TANGORYL_NODE=2 3"}), "the node must be a number");
        expect_refused(run(shell, {}, {"SBBSNNUM=$(touch injected)"}), "the node must be a number");
        EXPECT_FALSE(fs::exists(root_.path() / "injected"));
    }
}

// A path is data: what looks like an option or a command in it stays in the path, and reaches
// the game as one setting and nothing else.
TEST_F(Door, PathsAreHandedOnAsTheyAreWhateverTheyHold) {
    // Holds blanks, both forms of command substitution, a semicolon, a newline, quotes, wildcards
    // and words that look like options. It starts with '/', so at() expects it back unchanged.
    const std::string strange =
        "/srv/bbs/a b/$(touch injected)/`touch injected`;touch injected\n"
        "'\"*?/ -N 4 P2/DOOR32.SYS";
    for (const Shell& shell : SHELLS) {
        SCOPED_TRACE(shell.name);
        expect_game_started(run(shell, {"-D", strange}), {"P1", std::nullopt, strange});
        // -D takes the next word whatever it looks like: "-N" becomes the drop file's name, which
        // leaves "5" as a bare node on port P4. In the next line "-T" is the name and "-N 2" is
        // still read as an option.
        expect_game_started(run(shell, {"-D", "-N", "5"}), {"P4", "5", "-N"});
        expect_game_started(run(shell, {"-D", "-T", "-N", "2"}), {"P2", "2", "-T"});
        EXPECT_FALSE(fs::exists(root_.path() / "injected"));
    }
}

TEST_F(Door, AGameFolderOrGameThatCannotBeUsedIsRefused) {
    make({"a-file"});
    for (const Shell& shell : SHELLS) {
        SCOPED_TRACE(shell.name);
        const std::string missing = (root_.path() / "gone\nsecond line").string();
        expect_refused(
            run(shell, {"-D", "none", "1"}, {"TANGORYL_GAME_DIR=" + missing}),
            "cannot enter the game folder " + (root_.path() / "gone?second line").string());
        expect_refused(
            run(shell, {"-D", "none", "1"}, {"TANGORYL_GAME_DIR=" + at("a-file").string()}),
            "cannot enter the game folder");
        expect_refused(
            run(shell, {"-D", "none", "1"}, {"TANGORYL_PROGRAM=" + at("no-game").string()}),
            "cannot run the game");
        expect_refused(
            run(shell, {"-D", "none", "1"}, {"TANGORYL_PROGRAM=" + at("a-file").string()}),
            "cannot run the game");
    }
}

// Folder permissions, as the BBS's own user meets them (root would pass through them).
TEST_F(Door, AGameFolderTheBbsUserMayNotEnterIsRefused) {
    std::vector<std::string> as_user;
    if (geteuid() == 0) {
        as_user = {"setpriv", "--reuid=" + std::to_string(NOBODY),
                   "--regid=" + std::to_string(NOBODY), "--clear-groups"};
    }
    const fs::path door_copy = root_.path() / "tangoryl-door";
    fs::copy_file(DOOR, door_copy);
    fs::permissions(door_copy, fs::perms(0755));
    fs::permissions(game_, fs::perms(0700));
    if (geteuid() == 0) {
        ASSERT_EQ(chown(game_.c_str(), 0, 0), 0);
    } else {
        fs::permissions(game_, fs::perms::none);
    }
    for (const Shell& shell : SHELLS) {
        SCOPED_TRACE(shell.name);
        std::vector<std::string> argv = as_user;
        argv.insert(argv.end(),
                    {"env", "-i", "PATH=/usr/bin:/bin", "TANGORYL_PROGRAM=" + stub_.string(),
                     "TANGORYL_GAME_DIR=" + game_.string()});
        argv.insert(argv.end(), shell.command.begin(), shell.command.end());
        argv.insert(argv.end(), {door_copy.string(), "-D", "none", "2"});
        expect_refused(operators::run_command(argv), "cannot enter the game folder");
    }
    fs::permissions(game_, fs::perms(0755));
}

// Without a drop file the game would ask the caller for any name and keep no time limit: the
// door starts it so only when the operator says so.
TEST_F(Door, ADropFileIsNeededUnlessTheOperatorSaysNone) {
    make({"node/DOOR32.SYS", "none"});
    for (const Shell& shell : SHELLS) {
        SCOPED_TRACE(shell.name);
        expect_refused(run(shell, {"-N", "2"}), "no drop file given");
        expect_refused(run(shell, {"2"}, {"TANGORYL_DROP_FILE="}), "no drop file given");
        // A BBS that wrote no drop file, or a macro it does not know, leaves -D empty.
        expect_refused(run(shell, {"-D", "", "-N", "2"}), "-D names no drop file");
        expect_refused(run(shell, {"-D", "", "2"}, {"TANGORYL_DROP_FILE=node"}),
                       "-D names no drop file");
        expect_game_started(run(shell, {"-D", "none", "2"}), {"P2", "2"});
        expect_game_started(run(shell, {"-D", "none"}, {"TANGORYL_DROP_FILE=node"}), {"P1"});
        expect_game_started(run(shell, {}, {"TANGORYL_DROP_FILE=none"}), {"P1"});
        expect_game_started(run(shell, {"-D", "./none"}), {"P1", std::nullopt, "./none"});
    }
}

struct NodeCase {
    const char* name;
    std::string file;  // under the test's folder
    std::string content;
    std::vector<std::string> arguments;  // besides -D and the file
    Expected expected;                   // what the door hands the game
    const char* log_node;                // the node the game's log names
};

std::string door32_with_node(const std::string& node) {
    return "2\r\n-1\r\n38400\r\nBBS\r\n1\r\nSam Real\r\nSam\r\n20\r\n45\r\n1\r\n" + node + "\r\n";
}

std::string door_sys_with_node(const std::string& node) {
    return "COM0:\r\n38400\r\n8\r\n" + node + "\r\n38400\r\nY\r\nY\r\nY\r\nY\r\nSam\r\n";
}

const NodeCase NODE_CASES[] = {
    {"DOOR32.SYS line 11", "mystic/temp2/door32.sys", door32_with_node("2"), {}, {"P1"}, "2"},
    {"DOOR.SYS line 4", "bbs/DOOR.SYS", door_sys_with_node("3"), {}, {"P1"}, "3"},
    {"blanks around it, leading zeros",
     "bbs/DOOR32.SYS",
     door32_with_node(" 017\t"),
     {},
     {"P1"},
     "17"},
    {"node 0", "bbs/DOOR32.SYS", door32_with_node("0"), {}, {"P1"}, "0"},
    {"the command line's node wins",
     "bbs/DOOR32.SYS",
     door32_with_node("2"),
     {"-N", "3"},
     {"P3", "3"},
     "3"},
    {"no number: no node", "bbs/DOOR32.SYS", door32_with_node("two"), {}, {"P1"}, "-"},
    {"a control sequence: no node",
     "bbs/DOOR32.SYS",
     door32_with_node("2\x1b[2J"),
     {},
     {"P1"},
     "-"},
    {"too large: no node", "bbs/DOOR32.SYS", door32_with_node("65536"), {}, {"P1"}, "-"},
    {"the line missing", "bbs/DOOR32.SYS", "2\r\n-1\r\n", {}, {"P1"}, "-"},
    {"a format without a node line", "bbs/CHAIN.TXT", "1\r\nSam\r\n2\r\n", {}, {"P1"}, "-"},
};

// The first line of a log, its time left out.
std::string first_logged(const fs::path& log) {
    const std::string text = file_content(log);
    const std::string line = text.substr(0, text.find('\n'));
    return line.substr(line.find(' ') + 1);
}

// Where the BBS names no node, the door hands the drop file on unread, and the game takes the
// drop file's own node for its port and its log, reading the file as it reads the name, without
// following other users' links.
TEST_F(Door, TheNodeComesFromTheDropFileWhenNoneIsGiven) {
    const fs::path log = root_.path() / "tangoryl.log";
    for (const NodeCase& c : NODE_CASES) {
        fs::create_directories(at(c.file).parent_path());
        std::ofstream(at(c.file), std::ios::binary) << c.content;
        Expected expected = c.expected;
        expected.drop = c.file;
        for (const Shell& shell : SHELLS) {
            SCOPED_TRACE(std::string(shell.name) + ": " + c.name);
            for (const std::string& drop : {c.file, at(c.file).parent_path().string()}) {
                SCOPED_TRACE("-D " + drop);  // the file, or its folder searched
                std::vector<std::string> arguments = {"-D", drop};
                arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
                expect_game_started(run(shell, arguments), expected);
                // The game itself, its line at its end at once.
                fs::remove(log);
                const CommandResult played = run(
                    shell, arguments,
                    {"TANGORYL_PROGRAM=" TANGORYL_TEST_PROGRAM, "TANGORYL_LOG=" + log.string()});
                EXPECT_EQ(first_logged(log).rfind(std::string("node=") + c.log_node + " ", 0), 0u)
                    << file_content(log) << played.err;
            }
        }
        fs::remove(at(c.file));
    }
}

TEST_F(Door, HelpAndVersionGoToStandardOutputAndStartNothing) {
    for (const Shell& shell : SHELLS) {
        SCOPED_TRACE(shell.name);
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"--help"}, {"-N", "2", "--help"}, {"3", "--help", "-X"}}) {
            const CommandResult help = run(shell, arguments);
            EXPECT_EQ(help.exit_code, 0) << help.err;
            EXPECT_EQ(help.err, "");
            EXPECT_EQ(help.out.rfind("usage: tangoryl-door [-D FILE|FOLDER|none] [-N NODE] "
                                     "[-T MINUTES] [NODE]\n",
                                     0),
                      0u)
                << help.out;
            EXPECT_NE(help.out.find("-D none"), std::string::npos) << help.out;
            EXPECT_FALSE(seen_by_the_game(help.out).ran);
        }
        const CommandResult version = run(shell, {"--version"});
        EXPECT_EQ(version.exit_code, 0);
        EXPECT_EQ(version.out, "tangoryl-door " TANGORYL_TEST_VERSION "\n");
        EXPECT_EQ(version.err, "");
        // As an option's value it is a path like any other.
        expect_game_started(run(shell, {"-D", "--help"}), {"P1", std::nullopt, "--help"});
        expect_refused(run(shell, {"--", "--help"}), "");
    }
}

// The shell scripts an operator installs are POSIX sh, with nothing of another shell's in them.
TEST(ShellScripts, PassShellcheckAsPosixSh) {
    // Needs shellcheck on the PATH. It exits with a status other than 0 when it has findings, and
    // prints them on standard output, which is why the failure message includes `out`.
    for (const char* script : {"src/door/tangoryl-door", "examples/tangoryl-ssh-shell"}) {
        SCOPED_TRACE(script);
        const CommandResult check =
            operators::run_command({"shellcheck", "--shell=sh", (SOURCE / script).string()});
        EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    }
}

}  // namespace

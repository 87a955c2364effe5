// The door's start from the operator's settings and the caller's drop file.
#include "door/door.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fakes.h"

namespace {

// The mode of a remote caller on a port (1-4), as the command line gives it.
terminal::Mode remote_mode(int port) {
    // The cast keeps the braces legal: brace initialisation refuses an int that is not a constant
    // when it narrows to a 16-bit field.
    return terminal::Mode{static_cast<std::int16_t>(port)};
}

// This path is the key into the fake files as well as the value of TANGORYL_DROP_FILE. The
// messages in the refusal table spell it out in full, so a change here has to be made there too.
const std::string DROP = "/bbs/node2/DOOR32.SYS";
const std::string LOG = "/var/log/tangoryl.log";

// A DOOR32.SYS of a telnet caller with 45 minutes left on node 2.
const std::string DOOR32 =
    "2\r\n5\r\n38400\r\nBBS 1.0\r\n12\r\nSam Real\r\nSam Spade\r\n20\r\n45\r\n1\r\n2\r\n";

// A test fills the fields first and then calls open(), which hands them to door::open_door. The
// fields keep their state between calls, so a test that opens twice and counts log lines has to
// clear files.appended in between.
struct DoorRig {
    std::map<std::string, std::string> environment;
    testing_support::FakeFiles files;
    testing_support::FakeClock clock;

    // The result holds either a Door or a DoorRefusal. Tests assert which one it is before
    // std::get, because std::get throws on the wrong alternative.
    std::variant<door::Door, door::DoorRefusal> open(terminal::Mode mode = remote_mode(1)) {
        return door::open_door(
            [this](std::string_view name) -> std::optional<std::string> {
                // The name is copied into a std::string because a std::map with the default
                // comparison can only be searched by its own key type. A variable that is not in
                // the map comes back as nullopt, as an unset one would.
                const auto found = environment.find(std::string(name));
                return found == environment.end() ? std::nullopt
                                                  : std::optional<std::string>(found->second);
            },
            mode, files, clock);
    }
};

TEST(OpenDoor, WithoutSettingsTheCallerIsUnknownAndARemoteOneMayIdleFiveMinutes) {
    DoorRig rig;
    // The default mode is a remote caller on port 1, and the environment is still empty, so the
    // values checked below are the defaults.
    const auto remote = rig.open();
    ASSERT_TRUE(std::holds_alternative<door::Door>(remote));
    const door::Door& door = std::get<door::Door>(remote);
    EXPECT_FALSE(door.caller.alias);
    EXPECT_FALSE(door.caller.node);
    EXPECT_FALSE(door.caller.time_deadline_ms);
    EXPECT_EQ(door.caller.idle_limit_seconds, 300);
    EXPECT_FALSE(door.log.path);

    // The same rig with nothing but the mode changed: the idle limit of 300 seconds comes from the
    // caller being remote, not from a setting.
    const auto local = rig.open(terminal::Mode{});
    ASSERT_TRUE(std::holds_alternative<door::Door>(local));
    EXPECT_FALSE(std::get<door::Door>(local).caller.idle_limit_seconds) << "off at home";
}

TEST(OpenDoor, TheDropFileNamesTheCallerAndCountsTheTimeFromNow) {
    DoorRig rig;
    // The clock starts away from zero so that a deadline counted from zero instead of from now
    // would give a different figure.
    rig.clock.steady_ms = 10'000;
    rig.files.path_files[DROP] = DOOR32;
    rig.environment = {
        {"TANGORYL_DROP_FILE", DROP}, {"TANGORYL_TIME_LIMIT", "30"}, {"TANGORYL_LOG", LOG}};
    const auto opened = rig.open();
    ASSERT_TRUE(std::holds_alternative<door::Door>(opened));
    const door::Door& door = std::get<door::Door>(opened);
    EXPECT_EQ(door.caller.alias, "Sam Spade");
    EXPECT_EQ(door.caller.node, 2);
    // Thirty minutes are 1,800,000 ms, so the deadline is 1,810,000. The drop file's 45 minutes
    // would have given 2,710,000.
    EXPECT_EQ(door.caller.time_deadline_ms, 10'000 + 30 * 60 * 1000) << "the operator's limit";
    EXPECT_EQ(door.log.path, LOG);
    EXPECT_TRUE(rig.files.appended.empty()) << "a good start logs nothing yet";
}

// One way for the drop file to be refused. The arrange function changes the fake files before the
// door is opened, and message is the complete text expected, final full stop included.
struct RefusalCase {
    const char* name;
    std::function<void(testing_support::FakeFiles&)> arrange;
    std::string message;
};

// GoogleTest finds PrintTo by the type of its argument and shows the case by its name instead of
// dumping its bytes.
void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

class DropRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(DropRefusals, NameTheFileAndTheLineAndGoToTheLog) {
    DoorRig rig;
    GetParam().arrange(rig.files);
    // The node is set to 7 so that the log line has a node even where no drop file could be read.
    // In the case without a name the file itself says node 2, and the setting is still the one
    // logged.
    rig.environment = {{"TANGORYL_DROP_FILE", DROP}, {"TANGORYL_LOG", LOG}, {"TANGORYL_NODE", "7"}};
    const auto opened = rig.open();
    ASSERT_TRUE(std::holds_alternative<door::DoorRefusal>(opened));
    EXPECT_EQ(std::get<door::DoorRefusal>(opened).message, GetParam().message);
    // A refusal writes two lines, the problem and then the end of the run. This has to be an
    // ASSERT, since the checks below index both lines.
    ASSERT_EQ(rig.files.appended.size(), 2U);
    // The caller is a dash because no name was accepted. The message is put between plain quotes
    // by hand here, while later tests build the same field with door::log_quoted.
    EXPECT_NE(rig.files.appended[0].find(" node=7 caller=- mode=remote problem=\"" +
                                         GetParam().message + "\""),
              std::string::npos)
        << rig.files.appended[0];
    EXPECT_NE(rig.files.appended[1].find(" end=refused total=0 level=1 place=-"), std::string::npos)
        << rig.files.appended[1];
}

// The last argument turns each case's name into part of the test's name, so the names have to be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Files, DropRefusals,
    ::testing::Values(
        RefusalCase{"Missing", [](auto&) {},
                    "drop file /bbs/node2/DOOR32.SYS: there is no such file."},
        RefusalCase{"Unreadable",
                    [](auto& files) {
                        // The content is a good drop file, so the only thing left to refuse is
                        // that the path is marked unreadable.
                        files.path_files[DROP] = DOOR32;
                        files.unreadable_paths.insert(DROP);
                    },
                    "drop file /bbs/node2/DOOR32.SYS: it cannot be read."},
        RefusalCase{"NotARegularFile", [](auto& files) { files.special_paths.insert(DROP); },
                    "drop file /bbs/node2/DOOR32.SYS: it is not a regular file."},
        RefusalCase{"LargerThanAnyDropFile",
                    [](auto& files) {
                        // One byte past the limit is the smallest size that is refused.
                        files.path_files[DROP] = std::string(door::DROP_FILE_LIMIT + 1, 'x');
                    },
                    "drop file /bbs/node2/DOOR32.SYS: it is larger than any drop file."},
        RefusalCase{"WithoutAName",
                    [](auto& files) {
                        files.path_files[DROP] =
                            "2\r\n5\r\n38400\r\nBBS 1.0\r\n12\r\n\r\n   \r\n20\r\n45\r\n1\r\n2\r\n";
                    },
                    "drop file /bbs/node2/DOOR32.SYS line 7: no caller's name."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OpenDoor, ABadSettingIsRefusedBeforeAnyFileIsRead) {
    DoorRig rig;
    // The drop file is a good one, so the refusal can only come from the idle limit of 5.
    rig.files.path_files[DROP] = DOOR32;
    rig.environment = {{"TANGORYL_DROP_FILE", DROP}, {"TANGORYL_IDLE_LIMIT", "5"}};
    const auto opened = rig.open();
    ASSERT_TRUE(std::holds_alternative<door::DoorRefusal>(opened));
    // Only the setting's name is looked for, which leaves the rest of the wording free to change.
    EXPECT_NE(std::get<door::DoorRefusal>(opened).message.find("TANGORYL_IDLE_LIMIT"),
              std::string::npos);
    EXPECT_TRUE(rig.files.appended.empty());
}

// The log takes any path, so a refused setting of another kind still reaches it.
TEST(OpenDoor, ABadSettingGoesToTheLog) {
    DoorRig rig;
    // The idle limit is what gets refused. The node is still read for the log line, where 007 is
    // written as node=7.
    rig.environment = {
        {"TANGORYL_IDLE_LIMIT", "5"}, {"TANGORYL_LOG", LOG}, {"TANGORYL_NODE", "007"}};
    const auto opened = rig.open();
    ASSERT_TRUE(std::holds_alternative<door::DoorRefusal>(opened));
    const auto& refusal = std::get<door::DoorRefusal>(opened);
    EXPECT_TRUE(refusal.logged);
    ASSERT_EQ(rig.files.appended.size(), 2U);
    // The expected field is built from the refusal's own message, so this holds whatever the
    // wording is and however log_quoted writes it.
    EXPECT_NE(rig.files.appended[0].find(" node=7 caller=- mode=remote problem=" +
                                         door::log_quoted(refusal.message)),
              std::string::npos)
        << rig.files.appended[0];
    EXPECT_NE(rig.files.appended[1].find(" end=refused "), std::string::npos);
}

TEST(OpenDoor, ARefusalThatTheLogDidNotTakeSaysSo) {
    DoorRig rig;
    // The drop file is missing from the fake files, which causes the refusal, and the append then
    // fails when that refusal is to be logged.
    rig.files.fail_append = true;
    rig.environment = {{"TANGORYL_DROP_FILE", DROP}, {"TANGORYL_LOG", LOG}};
    const auto opened = rig.open();
    ASSERT_TRUE(std::holds_alternative<door::DoorRefusal>(opened));
    const auto& refusal = std::get<door::DoorRefusal>(opened);
    // Here logged is false and log.failed is true, because a log was named and did not take the
    // lines. Without a named log both would be false, and there would be no notice to give.
    EXPECT_FALSE(refusal.logged);
    EXPECT_TRUE(refusal.log.failed);
    EXPECT_EQ(door::log_failure_notice(refusal.log),
              "tangoryl: lines could not be written to the log " + LOG + ".\n");
}

// The four rows cover both values of logged and error_is_line. Both parameterised tests below run
// over the same rows, so a new row has to be right for the returned text and for the machine's
// log.
struct ErrorLineCase {
    const char* name;
    bool logged;
    // True where standard error is the caller's own line, so that what is written there is seen by
    // the caller.
    bool error_is_line;
    std::string line;
    bool to_system_log;  // whether the machine's log gets the message
};

void PrintTo(const ErrorLineCase& c, std::ostream* out) {
    *out << c.name;
}

class RefusalForError : public ::testing::TestWithParam<ErrorLineCase> {};

// The path appears in the text only where standard error is apart from the caller's line.
// Otherwise the caller gets a general sentence, which mentions the sysop's log only if the message
// is really in it.
TEST_P(RefusalForError, NamesNothingOfTheMachineOnTheCallersLine) {
    EXPECT_EQ(door::refusal_for_error("drop file /srv/bbs/node1/DOOR32.SYS: there is no such file.",
                                      GetParam().logged, GetParam().error_is_line),
              GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RefusalForError,
    ::testing::Values(
        ErrorLineCase{"ApartAndLogged", true, false,
                      "drop file /srv/bbs/node1/DOOR32.SYS: there is no such file.\n", false},
        ErrorLineCase{"ApartWithoutALog", false, false,
                      "drop file /srv/bbs/node1/DOOR32.SYS: there is no such file.\n", false},
        ErrorLineCase{"TheLineAndLogged", true, true,
                      "This door is not set up right; the sysop's log says why.\n", false},
        ErrorLineCase{"TheLineWithoutALog", false, true, "This door is not set up right.\n", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Where the caller's line took the place of standard error and the run's log has not got the
// message, the machine's log is the one place the operator can still read it.
TEST_P(RefusalForError, TheMachinesLogGetsWhatNeitherTheLogNorStandardErrorGot) {
    testing_support::FakeSystemLog system_log;
    const std::string message = "drop file /srv/bbs/node1/DOOR32.SYS: there is no such file.";
    EXPECT_EQ(door::tell_refusal(message, GetParam().logged, GetParam().error_is_line, system_log),
              GetParam().line);
    // The machine's log gets the message without a line end, while the text returned for standard
    // error has one.
    EXPECT_EQ(system_log.lines, GetParam().to_system_log ? std::vector<std::string>{message}
                                                         : std::vector<std::string>{});
}

TEST(TellRefusal, AControlByteNeverReachesTheMachinesLog) {
    // Not logged and on the caller's line is the one pair of flags that sends a message to the
    // machine's log, so it is the pair used here.
    testing_support::FakeSystemLog system_log;
    (void)door::tell_refusal("drop file /srv/\x1b]0;owned\x07/DOOR32.SYS: there is no such file.",
                             false, true, system_log);
    // Each control byte becomes one question mark, and the printable characters after it stay as
    // they are.
    EXPECT_EQ(
        system_log.lines,
        std::vector<std::string>{"drop file /srv/?]0;owned?/DOOR32.SYS: there is no such file."});
}

TEST(TellLogFailure, GoesToStandardErrorOrWhereItIsTheCallersLineToTheMachinesLog) {
    // The second field is the failed flag, set here directly instead of by a failing write.
    const door::RunLog failed{LOG, true, {}};
    testing_support::FakeSystemLog system_log;
    EXPECT_EQ(door::tell_log_failure(failed, false, system_log),
              "tangoryl: lines could not be written to the log " + LOG + ".\n");
    EXPECT_TRUE(system_log.lines.empty());
    // Nothing is returned for the caller's line, and the notice goes to the machine's log instead,
    // without its line end.
    EXPECT_EQ(door::tell_log_failure(failed, true, system_log), "");
    EXPECT_EQ(
        system_log.lines,
        std::vector<std::string>{"tangoryl: lines could not be written to the log " + LOG + "."});
    // Cleared so that the last check sees only what the loop adds.
    system_log.lines.clear();
    for (const bool error_is_line : {false, true}) {
        EXPECT_EQ(door::tell_log_failure(door::RunLog{LOG, false, {}}, error_is_line, system_log),
                  "");
    }
    EXPECT_TRUE(system_log.lines.empty()) << "every line got there";
}

// The door command hands its own refusal on: it is refused and logged as the program's own, and
// nothing else is read.
TEST(OpenDoor, TheDoorCommandsRefusalIsTheRunsAndGoesToTheLog) {
    DoorRig rig;
    rig.files.path_files[DROP] = DOOR32;
    const std::string message =
        "tangoryl-door: no drop file (door32.sys, door.sys, dorinfo?.def, chain.txt) in /srv/bbs";
    // The drop file is good and the idle limit is bad. Had either been acted on first, the run
    // would have opened or been refused with another message. The log and node settings still take
    // effect, as the log line shows.
    rig.environment = {{"TANGORYL_DOOR_REFUSAL", message},
                       {"TANGORYL_DROP_FILE", DROP},
                       {"TANGORYL_IDLE_LIMIT", "5"},
                       {"TANGORYL_LOG", LOG},
                       {"TANGORYL_NODE", "3"}};
    const auto opened = rig.open();
    ASSERT_TRUE(std::holds_alternative<door::DoorRefusal>(opened));
    const auto& refusal = std::get<door::DoorRefusal>(opened);
    EXPECT_EQ(refusal.message, message) << "before any setting is looked at";
    EXPECT_TRUE(refusal.logged);
    ASSERT_EQ(rig.files.appended.size(), 2U);
    EXPECT_NE(rig.files.appended[0].find(" node=3 caller=- mode=remote problem=" +
                                         door::log_quoted(message)),
              std::string::npos)
        << rig.files.appended[0];
    EXPECT_NE(rig.files.appended[1].find(" end=refused "), std::string::npos);

    rig.files.appended.clear();
    // Escape, carriage return and line feed each turn into one question mark, so the message stays
    // on one line: the two bytes of the line end give the two marks before "no".
    rig.environment = {{"TANGORYL_DOOR_REFUSAL", "tangoryl-door: \x1b[2J\r\nno"}};
    const auto plain = rig.open();
    ASSERT_TRUE(std::holds_alternative<door::DoorRefusal>(plain));
    EXPECT_EQ(std::get<door::DoorRefusal>(plain).message, "tangoryl-door: ?[2J??no");
    EXPECT_FALSE(std::get<door::DoorRefusal>(plain).logged) << "no log named";
    EXPECT_TRUE(rig.files.appended.empty());

    rig.environment = {{"TANGORYL_DOOR_REFUSAL", ""}};
    EXPECT_TRUE(std::holds_alternative<door::Door>(rig.open())) << "empty is not given";
}

struct PortCase {
    const char* name;
    terminal::Mode mode;
    std::map<std::string, std::string> environment;
    std::string drop_node;  // line 11 of the drop file
    int port;               // the run's com_port
};

std::string door32_with_node(const std::string& node) {
    return "2\r\n5\r\n38400\r\nBBS 1.0\r\n12\r\nSam Real\r\nSam Spade\r\n20\r\n45\r\n1\r\n" + node +
           "\r\n";
}

// The remote cases whose node counts start on port 1 and expect 2, 3 or 4, so the command line's
// port cannot pass for the right answer. The case without a readable node starts on port 2 and has
// to keep it. Port 0 is the local run.
const PortCase PORT_CASES[] = {
    {"the drop file's node names its port", remote_mode(1), {}, "2", 2},
    {"nodes past 4 share the last port", remote_mode(1), {}, "17", 4},
    {"node 0 too", remote_mode(1), {}, "0", 4},
    {"the node setting wins", remote_mode(1), {{"TANGORYL_NODE", "3"}}, "2", 3},
    {"no node: the command line's port", remote_mode(2), {}, "none", 2},
    {"a local run stays local", terminal::Mode{}, {}, "2", 0},
};

// The port names the caller's node on the operator's status line: the drop file's node gives it
// as a node given by the operator does.
TEST(OpenDoor, TheCallersNodeNamesTheRemotePort) {
    for (const PortCase& c : PORT_CASES) {
        // One test runs all the cases, so the trace is what tells which of them failed.
        SCOPED_TRACE(c.name);
        DoorRig rig;
        rig.files.path_files[DROP] = door32_with_node(c.drop_node);
        rig.environment = c.environment;
        // This comes after the assignment above, which replaces the whole map and would drop the
        // entry.
        rig.environment["TANGORYL_DROP_FILE"] = DROP;
        const auto opened = rig.open(c.mode);
        ASSERT_TRUE(std::holds_alternative<door::Door>(opened));
        EXPECT_EQ(std::get<door::Door>(opened).mode.com_port, c.port);
    }
}

TEST(RunLog, ALineThatFailsMarksTheLogOnceAndALogNeverNamedNever) {
    testing_support::FakeFiles files;
    // A RunLog made without a path stands for a run without a log: the write returns false, yet
    // the log does not count as failed.
    door::RunLog none;
    EXPECT_FALSE(door::write_log_line(none, files, "line"));
    EXPECT_FALSE(none.failed) << "no log is no failure";
    EXPECT_EQ(door::log_failure_notice(none), "");

    door::RunLog log{LOG, false, {}};
    EXPECT_TRUE(door::write_log_line(log, files, "first"));
    EXPECT_EQ(door::log_failure_notice(log), "");
    files.fail_append = true;
    // Two lines are lost, but the flag just stays set and the notice is a single line, however
    // many writes fail.
    EXPECT_FALSE(door::write_log_line(log, files, "second"));
    EXPECT_FALSE(door::write_log_line(log, files, "third"));
    EXPECT_TRUE(log.failed);
    EXPECT_EQ(door::log_failure_notice(log),
              "tangoryl: lines could not be written to the log " + LOG + ".\n");
}

TEST(OpenDoor, TheLogNamesTheModeWithoutAPortWord) {
    EXPECT_EQ(door::mode_name(terminal::Mode{}), "local");
    // The four remote ports all give the same word, so the log does not tell them apart.
    for (int port = 1; port <= 4; ++port) {
        EXPECT_EQ(door::mode_name(remote_mode(port)), "remote") << port;
    }
}

TEST(OpenDoor, AControlByteInThePathNeverReachesTheOperatorsTerminal) {
    DoorRig rig;
    // The path is not among the fake files, so the refusal has to quote it. The escape byte is
    // replaced by a question mark, and the rest of the path is kept so that the operator can still
    // recognise it.
    rig.environment = {{"TANGORYL_DROP_FILE", "/tmp/\x1b[2J/DOOR.SYS"}};
    const auto opened = rig.open();
    ASSERT_TRUE(std::holds_alternative<door::DoorRefusal>(opened));
    EXPECT_EQ(std::get<door::DoorRefusal>(opened).message,
              "drop file /tmp/?[2J/DOOR.SYS: there is no such file.");
}

}  // namespace

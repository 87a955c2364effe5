// The door settings from the environment: accepted values, the defaults of remote and local
// mode, the message for the first bad value; and what a run knows of its caller from the drop
// file and the settings together.
#include "door/door_settings.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <variant>

namespace {

using door::DoorCaller;
using door::DoorSettings;
using door::DropCaller;
using door::DropFormat;

using Environment = std::map<std::string, std::string>;

// Checks how environment variables become door settings, and how those settings join with a drop
// file's caller. Variables come from a map through a lookup callback, so the process environment
// is neither read nor changed. The parse gives either settings or one message, and the tables
// cover both outcomes: ranges, defaults for remote and local mode, and exact wording. The later
// tests build settings directly, without parsing, and combine them with sample callers to see
// which node and which time win. The last one cuts a caller's name down to a player name.
std::variant<DoorSettings, std::string> parse(const Environment& environment, bool remote) {
    return door::parse_door_settings(
        [&](std::string_view name) -> std::optional<std::string> {
            // The map has no transparent comparison, so the view has to become a string before the
            // search.
            const auto found = environment.find(std::string(name));
            if (found == environment.end()) {
                // Absent is told apart from an empty value here; the parse itself treats both as
                // not given.
                return std::nullopt;
            }
            return found->second;
        },
        remote);
}

DoorSettings settings_of(const Environment& environment, bool remote) {
    const auto parsed = parse(environment, remote);
    if (const auto* problem = std::get_if<std::string>(&parsed)) {
        // Records the failure without stopping, since ASSERT cannot be used in a function that
        // returns a value; the defaults returned let the test run on.
        ADD_FAILURE() << *problem;
        return {};
    }
    return std::get<DoorSettings>(parsed);
}

TEST(DoorSettings, NothingSetGivesTheDefaultsOfEachMode) {
    for (const bool remote : {false, true}) {
        SCOPED_TRACE(remote ? "remote" : "local");
        DoorSettings expected;
        // The idle limit is the one default that depends on the mode: 300 seconds for remote, 0
        // (off) for local.
        expected.idle_limit_seconds = remote ? 300 : 0;
        EXPECT_EQ(settings_of({}, remote), expected);
        const Environment empty = {{"TANGORYL_DROP_FILE", ""},  {"TANGORYL_NODE", ""},
                                   {"TANGORYL_TIME_LIMIT", ""}, {"TANGORYL_IDLE_LIMIT", ""},
                                   {"TANGORYL_LOG", ""},        {"TANGORYL_MATCHES", ""}};
        EXPECT_EQ(settings_of(empty, remote), expected) << "empty is not given";
    }
}

TEST(DoorSettings, EveryValueSetIsTaken) {
    const Environment environment = {{"TANGORYL_DROP_FILE", "/sbbs/node3/door32.sys"},
                                     {"TANGORYL_NODE", "3"},
                                     {"TANGORYL_TIME_LIMIT", "60"},
                                     {"TANGORYL_IDLE_LIMIT", "600"},
                                     {"TANGORYL_LOG", "/var/log/tangoryl.log"},
                                     {"TANGORYL_MATCHES", "on"}};
    // One expectation serves both modes, because a value that is given replaces the default of
    // either. The drop file's format is worked out from the last part of its path.
    DoorSettings expected;
    expected.drop_file = door::DropFileSetting{"/sbbs/node3/door32.sys", DropFormat::door32_sys};
    expected.node = 3;
    expected.time_limit_minutes = 60;
    expected.idle_limit_seconds = 600;
    expected.log_path = "/var/log/tangoryl.log";
    expected.matches = true;
    EXPECT_EQ(settings_of(environment, true), expected);
    EXPECT_EQ(settings_of(environment, false), expected);
}

struct ValueCase {
    // Also the start of the expected message, which has to name the variable at fault.
    const char* variable;
    const char* value;
    // The field taken, for an accepted value; -1 for a refused one.
    int taken;
};

void PrintTo(const ValueCase& c, std::ostream* out) {
    *out << c.variable << "=\"" << c.value << '"';
}

// Gives -2 for a field left unset, which matches neither an accepted value nor the -1 of a refused
// one. Any name but the first two falls through to the idle limit, so a new numeric variable needs
// a branch of its own.
int field_of(const DoorSettings& s, const std::string& variable) {
    if (variable == "TANGORYL_NODE") {
        return s.node.value_or(-2);
    }
    if (variable == "TANGORYL_TIME_LIMIT") {
        return s.time_limit_minutes.value_or(-2);
    }
    return s.idle_limit_seconds;
}

class NumberTable : public ::testing::TestWithParam<ValueCase> {};

TEST_P(NumberTable, TakesTheRangeAndRefusesTheRest) {
    const ValueCase& c = GetParam();
    const auto parsed = parse({{c.variable, c.value}}, true);
    if (c.taken < 0) {
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
        const std::string& message = std::get<std::string>(parsed);
        // rfind with position 0 can match only at the start, so this tests the prefix; the full
        // wording is left to the message table.
        EXPECT_EQ(message.rfind(std::string(c.variable) + " must be ", 0), 0u) << message;
        EXPECT_EQ(message.find('\n'), std::string::npos);
    } else {
        // The streamed std::get runs only when the assertion fails, that is, when the variant does
        // hold the message; on success it would throw.
        ASSERT_TRUE(std::holds_alternative<DoorSettings>(parsed)) << std::get<std::string>(parsed);
        EXPECT_EQ(field_of(std::get<DoorSettings>(parsed), c.variable), c.taken);
    }
}

// Each range is tried at its ends and one step outside: 0 to 65535 for the node, 1 to 1440 minutes
// and 60 to 86400 seconds, the last two each reaching one day. The idle limit also takes 0, so 1
// and 59 fall in the gap between off and the least limit. Leading zeros pass, while a sign, a
// blank, a fraction or trailing letters are refused, and so is a number too long for an integer.
INSTANTIATE_TEST_SUITE_P(
    Limits, NumberTable,
    ::testing::Values(
        ValueCase{"TANGORYL_NODE", "0", 0}, ValueCase{"TANGORYL_NODE", "65535", 65535},
        ValueCase{"TANGORYL_NODE", "007", 7}, ValueCase{"TANGORYL_NODE", "65536", -1},
        ValueCase{"TANGORYL_NODE", "-1", -1}, ValueCase{"TANGORYL_NODE", "+3", -1},
        ValueCase{"TANGORYL_NODE", " 3", -1}, ValueCase{"TANGORYL_NODE", "3a", -1},
        ValueCase{"TANGORYL_NODE", "99999999999999999999999", -1},
        ValueCase{"TANGORYL_TIME_LIMIT", "1", 1}, ValueCase{"TANGORYL_TIME_LIMIT", "1440", 1440},
        ValueCase{"TANGORYL_TIME_LIMIT", "0", -1}, ValueCase{"TANGORYL_TIME_LIMIT", "1441", -1},
        ValueCase{"TANGORYL_TIME_LIMIT", "60.5", -1}, ValueCase{"TANGORYL_IDLE_LIMIT", "0", 0},
        ValueCase{"TANGORYL_IDLE_LIMIT", "60", 60},
        ValueCase{"TANGORYL_IDLE_LIMIT", "86400", 86400},
        ValueCase{"TANGORYL_IDLE_LIMIT", "59", -1}, ValueCase{"TANGORYL_IDLE_LIMIT", "1", -1},
        ValueCase{"TANGORYL_IDLE_LIMIT", "86401", -1},
        ValueCase{"TANGORYL_IDLE_LIMIT", "off", -1}));

TEST(DoorSettings, MatchesAreOnOrOffAndNothingElse) {
    EXPECT_FALSE(settings_of({{"TANGORYL_MATCHES", "off"}}, true).matches);
    EXPECT_TRUE(settings_of({{"TANGORYL_MATCHES", "on"}}, false).matches);
    // The match is exact: case counts, and blanks around the word are not trimmed.
    for (const char* value : {"ON", "yes", "1", " on", "on "}) {
        const auto parsed = parse({{"TANGORYL_MATCHES", value}}, true);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << value;
        EXPECT_EQ(std::get<std::string>(parsed).rfind("TANGORYL_MATCHES must be on or off", 0), 0u)
            << std::get<std::string>(parsed);
    }
}

TEST(DoorSettings, IdleLimitOfZeroTurnsItOffInRemoteMode) {
    // A given 0 must not be mistaken for no value, which would bring back the 300 seconds of
    // remote mode.
    EXPECT_EQ(settings_of({{"TANGORYL_IDLE_LIMIT", "0"}}, true).idle_limit_seconds, 0);
    EXPECT_EQ(settings_of({{"TANGORYL_IDLE_LIMIT", "120"}}, false).idle_limit_seconds, 120);
}

TEST(DoorSettings, DropFileFormatComesFromItsName) {
    const auto format_of = [](const char* path) {
        return settings_of({{"TANGORYL_DROP_FILE", path}}, true).drop_file->format;
    };
    // The three paths cover a bare name, a name behind folders, and both upper and lower case;
    // DORINFO carries a digit that is not fixed.
    EXPECT_EQ(format_of("door.sys"), DropFormat::door_sys);
    EXPECT_EQ(format_of("/bbs/temp/DORINFO2.DEF"), DropFormat::dorinfo_def);
    EXPECT_EQ(format_of("chain.txt"), DropFormat::chain_txt);
}

struct MessageCase {
    Environment environment;
    std::string message;
};

void PrintTo(const MessageCase& c, std::ostream* out) {
    *out << c.message;
}

// Compares whole messages, where the number table looks only at their start.
class MessageTable : public ::testing::TestWithParam<MessageCase> {};

TEST_P(MessageTable, SaysWhatTheFirstBadValueMustBe) {
    const auto parsed = parse(GetParam().environment, true);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
    EXPECT_EQ(std::get<std::string>(parsed), GetParam().message);
}

// When several values are bad, the message follows the parser's order and not the map's: the idle
// limit sorts before the time limit, yet with both wrong it is the time limit that is named. A
// long value is cut for display, so 70 nines come out as 60 and three dots.
INSTANTIATE_TEST_SUITE_P(
    Messages, MessageTable,
    ::testing::Values(
        MessageCase{{{"TANGORYL_DROP_FILE", "/bbs/node1/exitinfo.bbs"}},
                    "TANGORYL_DROP_FILE must be the path of a DOOR32.SYS, DOOR.SYS, "
                    "DORINFOx.DEF or CHAIN.TXT file (it is \"/bbs/node1/exitinfo.bbs\")."},
        MessageCase{{{"TANGORYL_NODE", "two"}},
                    "TANGORYL_NODE must be a node number from 0 to 65535 (it is \"two\")."},
        MessageCase{{{"TANGORYL_TIME_LIMIT", "0"}},
                    "TANGORYL_TIME_LIMIT must be a number of minutes from 1 to 1440 (it is "
                    "\"0\")."},
        MessageCase{{{"TANGORYL_IDLE_LIMIT", "30"}},
                    "TANGORYL_IDLE_LIMIT must be 0 (off) or a number of seconds from 60 to 86400 "
                    "(it is \"30\")."},
        // The first bad value in the order of the variables; control bytes shown as '?'.
        MessageCase{{{"TANGORYL_NODE", "\x1b[2J"}, {"TANGORYL_TIME_LIMIT", "0"}},
                    "TANGORYL_NODE must be a node number from 0 to 65535 (it is \"?[2J\")."},
        MessageCase{
            {{"TANGORYL_NODE", "1"}, {"TANGORYL_TIME_LIMIT", "9999"}, {"TANGORYL_IDLE_LIMIT", "1"}},
            "TANGORYL_TIME_LIMIT must be a number of minutes from 1 to 1440 (it is "
            "\"9999\")."},
        MessageCase{{{"TANGORYL_NODE", std::string(70, '9')}},
                    "TANGORYL_NODE must be a node number from 0 to 65535 (it is \"" +
                        std::string(60, '9') + "...\")."}));

// --- What a run knows of its caller ---

DoorSettings with(std::optional<int> node, std::optional<int> time_limit) {
    DoorSettings settings;
    settings.node = node;
    settings.time_limit_minutes = time_limit;
    return settings;
}

struct CallerCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    DoorSettings settings;
    // nullopt stands for no drop file at all, as opposed to a file that lacks some figures.
    std::optional<DropCaller> drop;
    DoorCaller expected;
};

void PrintTo(const CallerCase& c, std::ostream* out) {
    *out << c.name;
}

class CallerTable : public ::testing::TestWithParam<CallerCase> {};

TEST_P(CallerTable, TakesTheSettingOverTheFileAndTheSmallerTime) {
    EXPECT_EQ(door::door_caller(GetParam().settings, GetParam().drop), GetParam().expected);
}

// 2700 seconds are 45 minutes, which lies between the limits of 30 and 60 minutes tried below, so
// each side wins once.
const DropCaller SAMMY{"Sammy", 2, 2700, door::Emulation::ansi};
const DropCaller UNLIMITED{"Sammy", std::nullopt, door::MOST_SECONDS_LEFT, std::nullopt};
// Unlike the caller below, this one has no time figure, which differs from a figure of zero.
const DropCaller NO_FIGURES{"Sammy", std::nullopt, std::nullopt, std::nullopt};
const DropCaller NO_TIME_LEFT{"Sammy", 2, 0, std::nullopt};

// Limits are in minutes and the result is in seconds: 30 minutes give 1800, less than the file's
// 2700, while 60 give 3600 and the file wins. Where the file has no figure the limit stands alone,
// so 20 minutes give 1200. A file that says 0 stays at 0, since zero is a real figure and the
// smaller one. The node goes the other way: the setting replaces the file's whenever it is given.
INSTANTIATE_TEST_SUITE_P(
    Callers, CallerTable,
    ::testing::Values(
        CallerCase{"NeitherGivesAnything", {}, std::nullopt, {}},
        CallerCase{"TheFileAlone", {}, SAMMY, {"Sammy", 2, 2700}},
        CallerCase{"TheNodeSettingWins", with(5, std::nullopt), SAMMY, {"Sammy", 5, 2700}},
        CallerCase{"TheLimitBelowTheFile", with(std::nullopt, 30), SAMMY, {"Sammy", 2, 1800}},
        CallerCase{"TheFileBelowTheLimit", with(std::nullopt, 60), SAMMY, {"Sammy", 2, 2700}},
        CallerCase{"TheLimitOverAnUnlimitedFile",
                   with(std::nullopt, 1440),
                   UNLIMITED,
                   {"Sammy", std::nullopt, 86400}},
        CallerCase{"TheLimitAloneWithoutAFigure", with(3, 20), NO_FIGURES, {"Sammy", 3, 1200}},
        CallerCase{"TheLimitAloneWithoutAFile", with(3, 20), std::nullopt, {std::nullopt, 3, 1200}},
        CallerCase{"NoTimeLeftStaysNone", with(std::nullopt, 60), NO_TIME_LEFT, {"Sammy", 2, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CallerPlayerName, IsTheFirstElevenCharactersWithoutTrailingBlanks) {
    EXPECT_EQ(door::caller_player_name("Sammy").text(), "Sammy");
    // The blank counts among the eleven: six letters, the blank and "Dash".
    EXPECT_EQ(door::caller_player_name("Samuel Dashiell Spade").text(), "Samuel Dash");
    // The cut comes first and the trim after it: the first eleven characters are "Sam Spade" and
    // two blanks, which are then dropped.
    EXPECT_EQ(door::caller_player_name("Sam Spade  Junior").text(), "Sam Spade");
    // One byte counts as one character: five for the first name, a blank, and then five of the
    // seven that follow. The plain letter e is written as \x65 because "\x82e" would be read as a
    // single escape.
    EXPECT_EQ(door::caller_player_name("Ren\x82\x65 \xE1\xE1\xE1\xE1\xE1\xE1\xE1").text(),
              "Ren\x82\x65 \xE1\xE1\xE1\xE1\xE1");
}

}  // namespace

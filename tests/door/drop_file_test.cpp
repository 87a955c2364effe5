// The drop-file readers on files as BBS packages write them: each format with CR LF and LF line
// ends, padded fields, the older and shorter forms, time figures that packages get wrong, and
// the files that are refused with the line that is wrong; and the format a file name tells.
#include "door/drop_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using door::drop_format_of;
using door::DropCaller;
using door::DropFormat;
using door::DropRefusal;
using door::Emulation;
using door::MOST_SECONDS_LEFT;
using door::read_drop_file;

// A file of the lines given, each ended by `line_end`.
std::string file_of(const std::vector<std::string>& lines, const std::string& line_end) {
    // The last line gets a line end too. The reading test relies on that when it cuts the end off
    // again, and no lines at all give an empty file.
    std::string file;
    for (const std::string& line : lines) {
        file += line + line_end;
    }
    return file;
}

// `count` lines of filler, with the lines given (1-based) set.
std::vector<std::string> lines_with(int count, const std::vector<std::pair<int, std::string>>& set,
                                    const std::string& filler = "0") {
    std::vector<std::string> lines(static_cast<std::size_t>(count), filler);
    for (const auto& [n, text] : set) {
        // The numbers count from 1 as in the formats' own descriptions, so each has to lie between
        // 1 and count: operator[] does not check the index.
        lines[static_cast<std::size_t>(n - 1)] = text;
    }
    return lines;
}

std::vector<std::string> door32_sys(const std::string& alias, const std::string& minutes,
                                    const std::string& emulation = "1",
                                    const std::string& node = "3") {
    return {"2",     "5",       "38400", "Mystic BBS v1.12 A47", "12", "Sam Spade", alias, "20",
            minutes, emulation, node};
}

// The full form of 52 lines, as most packages write it.
std::vector<std::string> door_sys(const std::string& alias, const std::string& seconds,
                                  const std::string& minutes) {
    std::vector<std::string> lines = lines_with(52, {{1, "COM0:"},
                                                     {2, "0"},
                                                     {3, "8"},
                                                     {4, "2"},
                                                     {5, "N"},
                                                     {6, "Y"},
                                                     {7, "Y"},
                                                     {8, "Y"},
                                                     {9, "N"},
                                                     {10, "Sam Spade"},
                                                     {11, "San Francisco, CA"},
                                                     {15, "100"},
                                                     {18, seconds},
                                                     {19, minutes},
                                                     {20, "GR"},
                                                     {21, "24"},
                                                     {35, "The Sysop"},
                                                     {36, alias}});
    return lines;
}

std::vector<std::string> dorinfo_def(const std::string& first, const std::string& last,
                                     const std::string& minutes) {
    return {"THE MALTESE BBS",
            "THE",
            "SYSOP",
            "COM0",
            "19200 BAUD,N,8,1",
            "0",
            first,
            last,
            "SAN FRANCISCO, CA",
            "2",
            "100",
            minutes,
            "-1"};
}

std::vector<std::string> chain_txt(const std::string& alias, const std::string& seconds) {
    return lines_with(32, {{1, "12"},
                           {2, alias},
                           {3, "Sam Spade"},
                           {4, ""},
                           {5, "41"},
                           {6, "M"},
                           {9, "80"},
                           {10, "25"},
                           {11, "100"},
                           {14, "1"},
                           {15, "1"},
                           {16, seconds},
                           {20, "KB"},
                           {22, "The Maltese BBS"}});
}

std::vector<std::string> without_last(std::vector<std::string> lines, std::size_t dropped) {
    // The vector is a copy, so the form passed in is left alone. No more lines may be dropped than
    // there are, because the unsigned subtraction would wrap round to a huge size.
    lines.resize(lines.size() - dropped);
    return lines;
}

// Every line gets one blank before and six after it, numbers as well as names, so a padded case
// shows that all the fields read are trimmed.
std::vector<std::string> padded(std::vector<std::string> lines) {
    for (std::string& line : lines) {
        std::string with_blanks = " ";
        with_blanks += line;
        with_blanks += "      ";
        line = std::move(with_blanks);
    }
    return lines;
}

// A form and the caller that has to come out of it. The lines are kept apart from their line ends
// so that one row can be written out with CR LF and with LF.
struct ReadCase {
    const char* name;
    DropFormat format;
    std::vector<std::string> lines;
    DropCaller expected;
};

void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.name;
}

// The order is name, node, seconds left, emulation. The time is in seconds for every format, so
// the cases for formats that give minutes write them as 45 * 60.
DropCaller caller(std::string name, std::optional<int> node, std::optional<int> seconds,
                  std::optional<Emulation> emulation) {
    return DropCaller{std::move(name), node, seconds, emulation};
}

constexpr auto ANSI = Emulation::ansi;
constexpr auto ASCII = Emulation::ascii;
// std::nullopt converts to any optional, so this one name serves for a missing node, time or
// emulation.
constexpr std::nullopt_t NONE = std::nullopt;

// Minutes are turned into seconds and held to MOST_SECONDS_LEFT: 546 minutes give 32,760 and
// stand, while 2,700 minutes would be 162,000 and are cut to the limit. Zero is a real figure, no
// time left, but a negative or unreadable one counts as not given, and so does a node of 65536. In
// DOOR.SYS, seconds of 32767 may be a capped figure, so the minutes are used if they give more:
// 546 minutes give less and the 32767 stands. Missing or bad fields other than the name do not
// refuse the file.
const ReadCase READ_CASES[] = {
    // DOOR32.SYS: line 7 the alias, 9 minutes, 10 emulation, 11 node.
    {"Door32Mystic", DropFormat::door32_sys, door32_sys("Sammy", "45"),
     caller("Sammy", 3, 45 * 60, ANSI)},
    {"Door32StdioAscii",
     DropFormat::door32_sys,
     {"0", "-1", "0", "Synchronet 3.20", "7", "Sam Spade", "Sam", "50", "120", "0", "1"},
     caller("Sam", 1, 120 * 60, ASCII)},
    {"Door32AvatarAndRipCountAsAnsi", DropFormat::door32_sys, door32_sys("Sammy", "45", "3"),
     caller("Sammy", 3, 45 * 60, ANSI)},
    {"Door32PaddedFields", DropFormat::door32_sys, padded(door32_sys("Sam Spade", "30")),
     caller("Sam Spade", 3, 30 * 60, ANSI)},
    {"Door32SecondsInTheMinutesField", DropFormat::door32_sys, door32_sys("Sammy", "2700"),
     caller("Sammy", 3, MOST_SECONDS_LEFT, ANSI)},
    {"Door32Unlimited546", DropFormat::door32_sys, door32_sys("Sammy", "546"),
     caller("Sammy", 3, 546 * 60, ANSI)},
    {"Door32Unlimited32767", DropFormat::door32_sys, door32_sys("Sammy", "32767"),
     caller("Sammy", 3, MOST_SECONDS_LEFT, ANSI)},
    {"Door32HugeFigure", DropFormat::door32_sys,
     door32_sys("Sammy", "99999999999999999999999999999999"),
     caller("Sammy", 3, MOST_SECONDS_LEFT, ANSI)},
    {"Door32NoTimeLeft", DropFormat::door32_sys, door32_sys("Sammy", "0"),
     caller("Sammy", 3, 0, ANSI)},
    {"Door32NegativeTimeIsNotGiven", DropFormat::door32_sys, door32_sys("Sammy", "-1"),
     caller("Sammy", 3, NONE, ANSI)},
    {"Door32UnreadableFiguresAreNotGiven", DropFormat::door32_sys,
     door32_sys("Sammy", "lots", "vt100", "one"), caller("Sammy", NONE, NONE, NONE)},
    {"Door32NodeOutOfRange", DropFormat::door32_sys, door32_sys("Sammy", "45", "1", "65536"),
     caller("Sammy", NONE, 45 * 60, ANSI)},
    {"Door32WithoutItsLastLines", DropFormat::door32_sys,
     without_last(door32_sys("Sammy", "45"), 3), caller("Sammy", NONE, NONE, NONE)},
    {"Door32CodePage437NameKeptAsItIs", DropFormat::door32_sys,
     door32_sys("Ren\x82\x65 \xE1", "45"), caller("Ren\x82\x65 \xE1", 3, 45 * 60, ANSI)},
    {"Door32LongNameKeptWhole", DropFormat::door32_sys, door32_sys("Samuel Dashiell Spade", "45"),
     caller("Samuel Dashiell Spade", 3, 45 * 60, ANSI)},

    // DOOR.SYS: line 36 the alias (else 10), 4 node, 18 seconds, 19 minutes, 20 graphics.
    {"DoorSysFullForm", DropFormat::door_sys, door_sys("Sammy", "2700", "45"),
     caller("Sammy", 2, 2700, ANSI)},
    {"DoorSysBlankAliasTakesTheUserName", DropFormat::door_sys, door_sys("   ", "2700", "45"),
     caller("Sam Spade", 2, 2700, ANSI)},
    {"DoorSysOlderFormOf31Lines", DropFormat::door_sys,
     without_last(door_sys("Sammy", "2700", "45"), 21), caller("Sam Spade", 2, 2700, ANSI)},
    {"DoorSysSecondsAtThe16BitCapTakeTheMinutes", DropFormat::door_sys,
     door_sys("Sammy", "32767", "32767"), caller("Sammy", 2, MOST_SECONDS_LEFT, ANSI)},
    {"DoorSysSecondsAtTheCapAboveTheMinutes", DropFormat::door_sys,
     door_sys("Sammy", "32767", "546"), caller("Sammy", 2, 32767, ANSI)},
    {"DoorSysMinutesWhenSecondsAreUnreadable", DropFormat::door_sys, door_sys("Sammy", "", "45"),
     caller("Sammy", 2, 45 * 60, ANSI)},
    {"DoorSysNoTimeLeft", DropFormat::door_sys, door_sys("Sammy", "0", "0"),
     caller("Sammy", 2, 0, ANSI)},
    {"DoorSysPadded", DropFormat::door_sys, padded(door_sys("Sammy", "2700", "45")),
     caller("Sammy", 2, 2700, ANSI)},

    // DORINFOx.DEF: lines 7 and 8 the first and last name, 10 graphics, 12 minutes; no node.
    {"DorinfoFull", DropFormat::dorinfo_def, dorinfo_def("Sam", "Spade", "60"),
     caller("Sam Spade", NONE, 3600, ANSI)},
    {"DorinfoUpperCasedByItsPackage", DropFormat::dorinfo_def, dorinfo_def("SAM", "SPADE", "60"),
     caller("SAM SPADE", NONE, 3600, ANSI)},
    {"DorinfoTwelveLines", DropFormat::dorinfo_def,
     without_last(dorinfo_def("Sam", "Spade", "60"), 1), caller("Sam Spade", NONE, 3600, ANSI)},
    {"DorinfoWithoutALastName", DropFormat::dorinfo_def, dorinfo_def("Sammy", "  ", "60"),
     caller("Sammy", NONE, 3600, ANSI)},
    {"DorinfoPadded", DropFormat::dorinfo_def, padded(dorinfo_def("Sam", "Spade", "60")),
     caller("Sam Spade", NONE, 3600, ANSI)},

    // CHAIN.TXT: line 2 the alias, 14 ANSI, 16 seconds written with a fraction.
    {"ChainTxt", DropFormat::chain_txt, chain_txt("Sammy", "    5400.00"),
     caller("Sammy", NONE, 5400, ANSI)},
    {"ChainTxtUnlimited", DropFormat::chain_txt, chain_txt("Sammy", "999999.00"),
     caller("Sammy", NONE, MOST_SECONDS_LEFT, ANSI)},
    {"ChainTxtSecondsWithoutAFraction", DropFormat::chain_txt, chain_txt("Sammy", "90"),
     caller("Sammy", NONE, 90, ANSI)},
};

// Each file is read the same with either line end, and as its last line lacks one.
class ReadTable : public ::testing::TestWithParam<std::tuple<ReadCase, const char*>> {};

// The cases are run through GoogleTest's Combine, so the parameter is a pair of the case and the
// line end to write it with.
TEST_P(ReadTable, GivesTheCallerOfTheFile) {
    const auto& [c, line_end] = GetParam();
    const std::string file = file_of(c.lines, line_end);
    const door::DropReading reading = read_drop_file(c.format, file);
    // The std::get in the message is evaluated only when the assertion fails, when the reading
    // does hold a refusal.
    ASSERT_TRUE(std::holds_alternative<DropCaller>(reading))
        << door::refusal_message(std::get<DropRefusal>(reading));
    const auto& got = std::get<DropCaller>(reading);
    // The fields are compared one by one so that a failure names the field that differs.
    EXPECT_EQ(got.name, c.expected.name);
    EXPECT_EQ(got.node, c.expected.node);
    EXPECT_EQ(got.seconds_left, c.expected.seconds_left);
    EXPECT_EQ(got.emulation, c.expected.emulation);

    // The cut is two bytes for CR LF and one for LF, so just the final line end goes and the last
    // field stays whole.
    const std::string last_line_unended = file.substr(0, file.size() - std::strlen(line_end));
    EXPECT_EQ(read_drop_file(c.format, last_line_unended), reading);
}

// Every case runs twice, once with each line end.
INSTANTIATE_TEST_SUITE_P(Packages, ReadTable,
                         ::testing::Combine(::testing::ValuesIn(READ_CASES),
                                            ::testing::Values("\r\n", "\n")),
                         [](const auto& info) {
                             // The suffix keeps the two runs of a case apart, since test names
                             // have to be unique. The line end is made a std::string first because
                             // comparing two char pointers would compare addresses and not text.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::string(std::get<1>(info.param)) == "\n" ? "Lf" : "CrLf");
                         });

TEST(ReadingTheBytes, A1AEndsTheFileAndLaterLinesDoNotCount) {
    std::string file = file_of(door32_sys("Sammy", "45"), "\r\n");
    const std::string with_end = file.substr(0, 40) + "\x1A" + file.substr(40);
    const auto reading = read_drop_file(DropFormat::door32_sys, with_end);
    ASSERT_TRUE(std::holds_alternative<DropRefusal>(reading));
    EXPECT_EQ(std::get<DropRefusal>(reading).line, 7);

    // The file itself was not changed above, as with_end was built from copies. Here the end mark
    // comes after the last line, so the form is complete and what follows the mark is ignored.
    file += "\x1A\x1A garbage after the end";
    EXPECT_EQ(std::get<DropCaller>(read_drop_file(DropFormat::door32_sys, file)).name, "Sammy");
}

TEST(ReadingTheBytes, ExtraLinesAfterTheFormAreIgnored) {
    std::vector<std::string> lines = door32_sys("Sammy", "45");
    lines.insert(lines.end(), {"extra", "", "lines"});
    const auto reading = read_drop_file(DropFormat::door32_sys, file_of(lines, "\r\n"));
    EXPECT_EQ(std::get<DropCaller>(reading), caller("Sammy", 3, 45 * 60, ANSI));
}

TEST(ReadingTheBytes, TheLimitIsTheLargestFileRead) {
    std::string file = file_of(door32_sys("Sammy", "45"), "\n");
    file.resize(door::DROP_FILE_LIMIT, ' ');
    EXPECT_TRUE(std::holds_alternative<DropCaller>(read_drop_file(DropFormat::door32_sys, file)));
    file += ' ';
    const auto reading = read_drop_file(DropFormat::door32_sys, file);
    ASSERT_TRUE(std::holds_alternative<DropRefusal>(reading));
    // The message names no line, because the size of the whole file is what is wrong.
    EXPECT_EQ(door::refusal_message(std::get<DropRefusal>(reading)),
              "DOOR32.SYS: larger than any drop file (more than 65536 bytes)");
}

// The struct of the same name in door_test.cpp is a different type. Both stand in unnamed
// namespaces, which keeps them apart when the tests are linked into one program.
struct RefusalCase {
    const char* name;
    DropFormat format;
    std::string file;
    std::string message;
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

const RefusalCase REFUSAL_CASES[] = {
    {"Door32BlankAlias", DropFormat::door32_sys, file_of(door32_sys("      ", "45"), "\r\n"),
     "DOOR32.SYS line 7: no caller's name"},
    {"Door32AliasOfControlBytesAndBlanks", DropFormat::door32_sys,
     file_of(door32_sys("\x01 \x7F\t\xFF", "45"), "\r\n"), "DOOR32.SYS line 7: no caller's name"},
    {"Door32AliasThatWouldActOnTheTerminal", DropFormat::door32_sys,
     file_of(door32_sys("Sam\x1b[2J", "45"), "\r\n"),
     "DOOR32.SYS line 7: control characters in the caller's name"},
    {"Door32AliasWithALoneCarriageReturn", DropFormat::door32_sys,
     file_of(door32_sys("Sam\rSpade", "45"), "\n"),
     "DOOR32.SYS line 7: control characters in the caller's name"},
    {"Door32RealNameIsNoStandIn", DropFormat::door32_sys, file_of(door32_sys("", "45"), "\n"),
     "DOOR32.SYS line 7: no caller's name"},
    {"Door32CutShort", DropFormat::door32_sys,
     file_of(without_last(door32_sys("Sammy", "45"), 6), "\r\n"),
     "DOOR32.SYS line 7: no caller's name (the file ends at line 5)"},
    {"Door32Empty", DropFormat::door32_sys, "",
     "DOOR32.SYS line 7: no caller's name (the file is empty)"},
    {"DoorSysBlankAliasAndUserName", DropFormat::door_sys,
     file_of(lines_with(52, {{10, " "}, {36, ""}}), "\r\n"), "DOOR.SYS line 10: no caller's name"},
    {"DoorSysOlderFormWithoutAName", DropFormat::door_sys,
     file_of(lines_with(31, {{10, ""}}), "\n"), "DOOR.SYS line 10: no caller's name"},
    {"DoorSysBadAliasIsNotReplacedByTheUserName", DropFormat::door_sys,
     file_of(door_sys("Sam\x07", "2700", "45"), "\r\n"),
     "DOOR.SYS line 36: control characters in the caller's name"},
    {"DorinfoNoName", DropFormat::dorinfo_def, file_of(dorinfo_def("", " ", "60"), "\r\n"),
     "DORINFOx.DEF line 7: no caller's name"},
    {"DorinfoLastNameWithControlBytes", DropFormat::dorinfo_def,
     file_of(dorinfo_def("Sam", "Sp\x08\x61\x64\x65", "60"), "\r\n"),
     "DORINFOx.DEF line 8: control characters in the caller's name"},
    {"DorinfoCutShort", DropFormat::dorinfo_def,
     file_of(without_last(dorinfo_def("Sam", "Spade", "60"), 7), "\r\n"),
     "DORINFOx.DEF line 7: no caller's name (the file ends at line 6)"},
    {"ChainTxtBlankAliasDespiteTheRealName", DropFormat::chain_txt,
     file_of(chain_txt("", "5400.00"), "\r\n"), "CHAIN.TXT line 2: no caller's name"},
};

class RefusalTable : public ::testing::TestWithParam<RefusalCase> {};

// The whole message is compared, so the format's name, the line number and the note on a short
// file are all fixed by the table.
TEST_P(RefusalTable, NamesTheLineAndWhatIsWrong) {
    const RefusalCase& c = GetParam();
    const door::DropReading reading = read_drop_file(c.format, c.file);
    // If the file is read after all, the failure shows the name that was taken from it.
    ASSERT_TRUE(std::holds_alternative<DropRefusal>(reading))
        << "read as " << std::get<DropCaller>(reading).name;
    EXPECT_EQ(door::refusal_message(std::get<DropRefusal>(reading)), c.message);
}

// Each file already has its line ends in it, so the cases are not combined with both kinds as the
// readable ones are.
INSTANTIATE_TEST_SUITE_P(Files, RefusalTable, ::testing::ValuesIn(REFUSAL_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RefusalMessage, NamesTheFileAsTheCallerGivesIt) {
    // The fields are the format, the line and what is wrong. The path given as a second argument
    // takes the place of the format's own name, and without it the message falls back to
    // DORINFOx.DEF.
    const DropRefusal refusal{DropFormat::dorinfo_def, 7, "no caller's name"};
    EXPECT_EQ(door::refusal_message(refusal, "/bbs/node3/dorinfo3.def"),
              "/bbs/node3/dorinfo3.def line 7: no caller's name");
    EXPECT_EQ(door::refusal_message(refusal), "DORINFOx.DEF line 7: no caller's name");
}

// A format of nullopt means that the name is not one of a known drop file.
struct NameCase {
    const char* path;
    std::optional<DropFormat> format;
};

// The quotes make an empty path visible in the output.
void PrintTo(const NameCase& c, std::ostream* out) {
    *out << '"' << c.path << '"';
}

class FormatByName : public ::testing::TestWithParam<NameCase> {};

// Only the part after the last slash counts, and upper and lower case are the same.
TEST_P(FormatByName, ReadsTheLastPartOfThePathInAnyCase) {
    EXPECT_EQ(drop_format_of(GetParam().path), GetParam().format);
}

// Exactly one character has to stand between DORINFO and .DEF, a digit or a letter: DORINFO1 and
// DORINFOA pass, while DORINFO and DORINFO12 do not. A trailing slash leaves an empty last part,
// and a directory called door32.sys does not make node1 a drop file. No name generator is given,
// so GoogleTest numbers these cases; the paths hold dots and slashes, which test names may not
// contain.
INSTANTIATE_TEST_SUITE_P(
    Names, FormatByName,
    ::testing::Values(NameCase{"DOOR32.SYS", DropFormat::door32_sys},
                      NameCase{"door32.sys", DropFormat::door32_sys},
                      NameCase{"/sbbs/node1/Door32.Sys", DropFormat::door32_sys},
                      NameCase{"DOOR.SYS", DropFormat::door_sys},
                      NameCase{"temp/2/door.sys", DropFormat::door_sys},
                      NameCase{"DORINFO1.DEF", DropFormat::dorinfo_def},
                      NameCase{"dorinfo0.def", DropFormat::dorinfo_def},
                      NameCase{"DORINFOA.DEF", DropFormat::dorinfo_def},
                      NameCase{"/wwiv/temp/chain.txt", DropFormat::chain_txt},
                      NameCase{"CHAIN.TXT", DropFormat::chain_txt},
                      NameCase{"DORINFO.DEF", std::nullopt},
                      NameCase{"DORINFO12.DEF", std::nullopt},
                      NameCase{"door32.sys.bak", std::nullopt},
                      NameCase{"DOOR32.SYS/", std::nullopt}, NameCase{"DOOR32SYS", std::nullopt},
                      NameCase{"door32.sys/node1", std::nullopt}, NameCase{"", std::nullopt}));

}  // namespace

/*
 * Compares the text that `door` builds for the operator's log with exact expected strings: quoted
 * texts, the lines for a run's start, problem and end, and the time that heads a line. The line
 * builders take the time as a finished string, so a plain "T" can stand for it and no clock or
 * file is needed. Only the time test changes state shared by the whole process, the TZ variable
 * and the C library's zone data, and it puts both back before it ends.
 */
#include "door/run_log.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

using door::LogEnd;
using door::LogSubject;

struct QuotedCase {
    std::string text;
    std::string quoted;
};

class LogQuoted : public testing::TestWithParam<QuotedCase> {};

TEST_P(LogQuoted, KeepsOneLineAndTheNamesBytes) {
    EXPECT_EQ(door::log_quoted(GetParam().text), GetParam().quoted);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LogQuoted,
    testing::Values(QuotedCase{"Sam Spade", "\"Sam Spade\""}, QuotedCase{"", "\"\""},
                    QuotedCase{"say \"hi\"", "\"say \\\"hi\\\"\""},
                    QuotedCase{"back\\slash", "\"back\\\\slash\""},
                    // A line feed in a name must not start a forged log line.
                    QuotedCase{"a\nend=normal", "\"a\\x0Aend=normal\""},
                    QuotedCase{std::string("\x1b[2J\x7f", 5), "\"\\x1B[2J\\x7F\""},
                    // Code page 437 letters and signs become their UTF-8 characters: é
                    // (0x82), and the bytes that are C1 controls elsewhere, such as CSI 0x9B
                    // (¢) and OSC 0x9D (¥), which must not act on the terminal that shows the log.
                    QuotedCase{"Ren\x82", "\"Ren\u00e9\""},
                    QuotedCase{"\x9B"
                               "2J\x9D"
                               "0;title\x9C",
                               "\"\u00a2"
                               "2J\u00a5"
                               "0;title\u00a3\""},
                    QuotedCase{"\xB3\xFF!", "\"\u2502\u00a0!\""},
                    // An escape sequence that would set a window title, and its bell.
                    QuotedCase{"\x1b]0;title\x07", "\"\\x1B]0;title\\x07\""}));

TEST(RunLog, RunEndLineNamesEveryField) {
    const LogSubject subject{3, "Sam Spade", "remote"};
    EXPECT_EQ(door::run_end_line("2026-12-20T15:30:01+0000", subject, LogEnd::quit, 120, 2, 4),
              "2026-12-20T15:30:01+0000 node=3 caller=\"Sam Spade\" mode=remote end=quit total=120 "
              "level=2 place=4");
}

TEST(RunLog, UnknownFieldsAreDashes) {
    // An absent caller is a bare dash, which keeps it apart from a caller whose name is "-": that
    // one would stand in quotes.
    const LogSubject subject{std::nullopt, std::nullopt, "local"};
    EXPECT_EQ(door::run_end_line("T", subject, LogEnd::hang_up, 0, 1, std::nullopt),
              "T node=- caller=- mode=local end=hang-up total=0 level=1 place=-");
}

TEST(RunLog, EveryEndHasItsWord) {
    const LogSubject subject{1, std::nullopt, "remote"};
    // `signalled` is not in this table because its word depends on a signal number; the next test
    // covers it.
    const std::pair<LogEnd, std::string> ends[] = {
        {LogEnd::normal, "normal"}, {LogEnd::quit, "quit"}, {LogEnd::hang_up, "hang-up"},
        {LogEnd::time, "time"},     {LogEnd::idle, "idle"}, {LogEnd::refused, "refused"}};
    for (const auto& [end, word] : ends) {
        // The spaces on both sides make the whole word match, not just a part of it; the one after
        // it is there because total= follows.
        EXPECT_NE(
            door::run_end_line("T", subject, end, 0, 1, std::nullopt).find(" end=" + word + " "),
            std::string::npos)
            << word;
    }
}

// A run ended by a signal other than a hang-up names the signal, with the real-time ones counted
// from SIGRTMIN.
TEST(RunLog, ASignalledEndNamesTheSignal) {
    const LogSubject subject{1, std::nullopt, "remote"};
    const std::pair<int, std::string> signals[] = {
        {SIGTERM, "SIGTERM"},        {SIGINT, "SIGINT"},   {SIGQUIT, "SIGQUIT"},
        {SIGUSR1, "SIGUSR1"},        {SIGXCPU, "SIGXCPU"}, {SIGRTMIN, "SIGRTMIN"},
        {SIGRTMIN + 3, "SIGRTMIN+3"}};
    for (const auto& [signal_number, name] : signals) {
        EXPECT_EQ(door::signal_name(signal_number), name);
        // The signal's name takes the place of the end's word, so the line keeps the same fields
        // as for any other end.
        EXPECT_EQ(
            door::run_end_line("T", subject, LogEnd::signalled, 40, 2, std::nullopt, signal_number),
            "T node=1 caller=- mode=remote end=" + name + " total=40 level=2 place=-");
    }
}

TEST(RunLog, StartLineNamesTheCall) {
    const LogSubject subject{2, "Zo\x89", "remote"};
    EXPECT_EQ(door::start_line("T", subject),
              "T node=2 caller=\"Zo\u00eb\" mode=remote start=call");
    EXPECT_EQ(door::start_line("T", LogSubject{std::nullopt, std::nullopt, "local"}),
              "T node=- caller=- mode=local start=call");
}

TEST(RunLog, ProblemLineQuotesTheProblem) {
    const LogSubject subject{7, "Zed", "remote"};
    EXPECT_EQ(door::problem_line("T", subject, "SCORES.DAT: cannot create"),
              "T node=7 caller=\"Zed\" mode=remote problem=\"SCORES.DAT: cannot create\"");
}

TEST(RunLog, TimeIsLocalWithItsOffset) {
    const char* old = std::getenv("TZ");
    // The value is copied because setenv may invalidate the string that getenv returned. After
    // that `old` only tells an unset TZ from one set to an empty text.
    const std::string saved = old != nullptr ? old : "";
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(door::log_time(1797780601), "2026-12-20T15:30:01+0000");
    // POSIX zone strings count hours west of UTC as positive, so EST5 lies five hours behind:
    // 15:30:01 becomes 10:30:01 with the offset -0500.
    setenv("TZ", "EST5", 1);
    tzset();
    EXPECT_EQ(door::log_time(1797780601), "2026-12-20T10:30:01-0500");
    if (old != nullptr) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    // Restoring the variable is not enough: without this call the C library could keep the EST5
    // zone for later tests in the same process.
    tzset();
}

TEST(RunLog, AMatchAddsTheOpponentTheirNodeAndHowItEnded) {
    const door::LogSubject subject{1, "Ann", "remote"};
    // The 0 fills the signal's position so that the match can follow it. The match fields come
    // after place, even when that is a dash.
    const std::string line =
        door::run_end_line("T", subject, LogEnd::normal, 0, 1, std::nullopt, 0,
                           door::LogMatch{"Bob \"B\"", 2, "hang-up", "opponent"});
    EXPECT_TRUE(
        line.ends_with(" place=- opponent=\"Bob \\\"B\\\"\" opponent_node=2 match_end=hang-up "
                       "match_ended_by=opponent"))
        << line;
}

}  // namespace

// The caller's limits in the waits for a key, on the fake clock: the warnings at 5, 3, 2 and 1
// minutes left and before the idle limit, shown as notices over row 23 and taken away at the
// next key; one wake-up per warning or limit; the Stop once a limit has passed.
#include "terminal/limits.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "fakes.h"
#include "terminal/keys.h"
#include "terminal/message_rows.h"
#include "terminal/palette.h"
#include "terminal/screen.h"
#include "waited.h"

namespace {

using terminal::Stop;
using testing_support::Rig;
using testing_support::VirtualScreen;

// Deadlines, the fake clock and read timeouts all count in milliseconds. Being constexpr, products
// such as 2 * MINUTE may stand in a braced list of int without a narrowing error, since the value
// fits.
constexpr std::int64_t MINUTE = 60000;

// Counts every place where the needle starts. The search resumes one character after the last
// match, so overlapping matches count too: "aa" is found twice in "aaa".
std::size_t count_text(const std::string& haystack, const std::string& needle) {
    std::size_t count = 0;
    for (std::size_t at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + 1)) {
        ++count;
    }
    return count;
}

// A rig whose caller has limits, kept from the fake clock's time 0; its line stays open and
// silent once the typed keys run out.
struct LimitRig : Rig {
    // Either limit may be nullopt, which leaves it unset. The deadline is a moment on the steady
    // clock, not a duration; the two are equal here because the clock starts at 0. Both must be
    // set before start_limits is called.
    explicit LimitRig(std::optional<std::int64_t> time_left_ms,
                      std::optional<int> idle_seconds = std::nullopt) {
        term.caller.time_deadline_ms = time_left_ms;
        term.caller.idle_limit_seconds = idle_seconds;
        terminal::start_limits(term, clock);
        console.silent_when_dry = true;
    }
    std::string notice_row() { return screen().row_text(terminal::NOTICE_ROW); }
};

TEST(TimeLeft, WarnsAt5321MinutesWithOneWakeUpEachThenTheTimeIsUp) {
    LimitRig rig(6 * MINUTE);
    std::vector<std::string> notices;
    // Drops anything recorded during set-up, so that the writes looked at below are those of
    // read_key alone.
    rig.output.clear();
    EXPECT_EQ(terminal::read_key(rig.term), Stop::time_up);
    // Each warning went out in a write of its own, at its moment.
    for (const std::string& write : rig.output.writes) {
        // A fresh screen for each write: the row can only show what that write drew itself, never
        // a notice left by the one before.
        VirtualScreen s;
        s.feed(write);
        notices.push_back(s.row_text(terminal::NOTICE_ROW));
    }
    // The texts are centred on 80 columns: "You have 5 minutes left." has 24 characters, which
    // leaves 56 and so 28 spaces in front. The 23 characters of the last one round down to the
    // same 28.
    EXPECT_EQ(notices,
              (std::vector<std::string>{"                            You have 5 minutes left.",
                                        "                            You have 3 minutes left.",
                                        "                            You have 2 minutes left.",
                                        "                            You have 1 minute left."}));
    // From 6 minutes left it takes 1 minute to reach 5, then 2 to reach 3, then 1 each to reach 2,
    // 1 and the limit; together they make the 6 minutes checked next.
    EXPECT_EQ(rig.console.timeouts, (std::vector<int>{MINUTE, 2 * MINUTE, MINUTE, MINUTE, MINUTE}))
        << "one read per warning and one for the limit, each waiting until it is due";
    EXPECT_EQ(rig.clock.steady_ms, 6 * MINUTE);
    // The time passes inside the timed reads and not in sleeps, so a key could end the wait at any
    // moment.
    EXPECT_EQ(rig.clock.sleeps.size(), 0u);
}

// Output that notes when, on the fake clock, each write went out.
struct TimedOutput : platform::Output {
    explicit TimedOutput(testing_support::FakeClock& c) : clock(c) {}
    void write(std::string_view bytes) override {
        // The bytes are copied because a string_view owns nothing, and the caller's buffer may be
        // gone by the time the test looks.
        writes.push_back({clock.steady_ms, std::string(bytes)});
    }
    struct Write {
        std::int64_t at_ms;
        std::string bytes;
    };
    // A reference, so each write is stamped with the time at that moment. The clock must outlive
    // this output.
    testing_support::FakeClock& clock;
    std::vector<Write> writes;
};

struct Told {
    std::int64_t at_ms;
    std::string notice;
    // Compares moment and text together, so a right notice at the wrong time fails the test.
    // EXPECT_EQ on vectors of Told relies on it.
    bool operator==(const Told&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Told.
// Without it, a failure would print the raw bytes of the struct.
void PrintTo(const Told& told, std::ostream* os) {
    *os << told.at_ms << " ms: \"" << told.notice << '"';
}

// The time warnings a caller who comes with `time_left_ms` reads while sitting at a prompt, each
// with the moment it was shown, until the time is up.
std::vector<Told> warnings_read(std::int64_t time_left_ms) {
    Rig rig;
    TimedOutput output(rig.clock);
    // A terminal of its own, sharing the rig's console and carrier but writing to the timed
    // output. The limits therefore go on this term, not on rig.term.
    terminal::Terminal term{rig.console, output, rig.carrier};
    term.caller.time_deadline_ms = time_left_ms;
    terminal::start_limits(term, rig.clock);
    rig.console.silent_when_dry = true;
    EXPECT_EQ(terminal::read_key(term), Stop::time_up);
    EXPECT_EQ(rig.clock.steady_ms, time_left_ms) << "let go at the limit itself";
    std::vector<Told> told;
    for (const TimedOutput::Write& write : output.writes) {
        VirtualScreen s;
        s.feed(write.bytes);
        const std::string row = s.row_text(terminal::NOTICE_ROW);
        // Skips writes that draw no notice. The check also guards the next line: in an empty row
        // find_first_not_of gives npos, and substr would throw.
        if (!row.empty()) {
            told.push_back({write.at_ms, row.substr(row.find_first_not_of(' '))});
        }
    }
    return told;
}

struct TimeLeftCase {
    // Becomes the last part of the test's name, so it must be unique among the cases and hold no
    // spaces or punctuation.
    const char* name;
    std::int64_t time_left_ms;
    std::vector<Told> told;
};

class WarningsForTheTimeLeft : public ::testing::TestWithParam<TimeLeftCase> {};

// The first warning tells the time left rounded down to whole minutes ("1 minute" under two);
// the warnings at 5, 3, 2 and 1 minutes still ahead follow, none within a minute of another.
TEST_P(WarningsForTheTimeLeft, TellTheTimeAsItIs) {
    const std::vector<Told> told = warnings_read(GetParam().time_left_ms);
    EXPECT_EQ(told, GetParam().told);
    // Starts at the second warning, as each is compared with the one before; with a single warning
    // there is nothing to compare.
    for (std::size_t i = 1; i < told.size(); ++i) {
        EXPECT_GE(told[i].at_ms - told[i - 1].at_ms, MINUTE) << told[i].notice;
    }
}

// With 210000 ms left, 3.5 minutes round down to 3 at once. The 3-minute moment at 30000 then
// passes in silence, and the next warnings come at 210000 - 120000 = 90000 and 210000 - 60000 =
// 150000. Ten seconds still read as 1 minute, never 0.
INSTANTIATE_TEST_SUITE_P(
    Callers, WarningsForTheTimeLeft,
    ::testing::Values(TimeLeftCase{"SixMinutes",
                                   6 * MINUTE,
                                   {{1 * MINUTE, "You have 5 minutes left."},
                                    {3 * MINUTE, "You have 3 minutes left."},
                                    {4 * MINUTE, "You have 2 minutes left."},
                                    {5 * MINUTE, "You have 1 minute left."}}},
                      TimeLeftCase{"FiveMinutes",
                                   5 * MINUTE,
                                   {{0, "You have 5 minutes left."},
                                    {2 * MINUTE, "You have 3 minutes left."},
                                    {3 * MINUTE, "You have 2 minutes left."},
                                    {4 * MINUTE, "You have 1 minute left."}}},
                      TimeLeftCase{"FourMinutes",
                                   4 * MINUTE,
                                   {{0, "You have 4 minutes left."},
                                    {1 * MINUTE, "You have 3 minutes left."},
                                    {2 * MINUTE, "You have 2 minutes left."},
                                    {3 * MINUTE, "You have 1 minute left."}}},
                      TimeLeftCase{"ThreeAndAHalfMinutes",
                                   210000,
                                   {{0, "You have 3 minutes left."},
                                    {90000, "You have 2 minutes left."},
                                    {150000, "You have 1 minute left."}}},
                      TimeLeftCase{
                          "TwoAndAHalfMinutes",
                          150000,
                          {{0, "You have 2 minutes left."}, {90000, "You have 1 minute left."}}},
                      TimeLeftCase{"JustUnderTwoMinutes", 119000, {{0, "You have 1 minute left."}}},
                      TimeLeftCase{"SixtyOneSeconds", 61000, {{0, "You have 1 minute left."}}},
                      TimeLeftCase{"TenSeconds", 10000, {{0, "You have 1 minute left."}}}),
    [](const ::testing::TestParamInfo<TimeLeftCase>& info) { return info.param.name; });

// A run that was busy when a warning fell due (drawing, or the pager) tells the time as it is when
// it next waits, and the warnings still ahead keep to their moments.
TEST(TimeLeft, AWarningShownLateTellsTheTimeAsItIsThen) {
    Rig rig;
    TimedOutput output(rig.clock);
    terminal::Terminal term{rig.console, output, rig.carrier};
    term.caller.time_deadline_ms = 6 * MINUTE;
    terminal::start_limits(term, rig.clock);
    rig.console.silent_when_dry = true;
    // Moving the clock by hand stands for the busy time: no read was waiting, so no warning could
    // go out.
    rig.clock.steady_ms = 2 * MINUTE + 30000;  // 3.5 minutes left, the 5-minute moment long gone
    EXPECT_EQ(terminal::read_key(term), Stop::time_up);
    std::vector<std::string> notices;
    for (const TimedOutput::Write& write : output.writes) {
        VirtualScreen s;
        s.feed(write.bytes);
        // Every write is kept here, even one with an empty notice row, so the count of 3 also
        // shows that nothing else was written.
        notices.push_back(s.row_text(terminal::NOTICE_ROW));
    }
    // ASSERT rather than EXPECT, because front() on an empty vector is undefined; this ends the
    // test first.
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.front(), "                            You have 3 minutes left.");
    EXPECT_EQ(notices.size(), 3u) << "2 and 1 minutes follow; 3 minutes is not told twice";

    // Woken a moment late for its moment, a warning still tells that moment's minutes.
    EXPECT_EQ(terminal::minutes_to_tell(5 * MINUTE - 1), 4);
    Rig late;
    late.term.caller.time_deadline_ms = 6 * MINUTE;
    terminal::start_limits(late.term, late.clock);
    // Slightly less than 5 minutes are left now, which plain rounding down would tell as 4. Up to
    // this lateness the warning keeps the 5 of its moment.
    late.clock.steady_ms = MINUTE + terminal::WARNING_LATENESS_MS;
    EXPECT_TRUE(terminal::give_due_warning(late.term, late.clock.steady_ms));
    EXPECT_NE(late.written().find("You have 5 minutes left."), std::string::npos);
}

TEST(TimeLeft, TimeAlreadyUpStopsTheWaitBeforeAnyRead) {
    // A deadline of -1 lies before the clock's 0, so the time is up from the start.
    LimitRig rig(-1);
    // A key is ready to be read, yet the passed limit comes first and the key is not taken.
    rig.console.type("a");
    EXPECT_EQ(terminal::read_key(rig.term), Stop::time_up);
    EXPECT_EQ(rig.console.reads, 0);
}

TEST(TimeLeft, AKeyBeforeTheDeadlineIsTakenAndTheNoticeGoesWithIt) {
    LimitRig rig(6 * MINUTE);
    // Puts a prompt on the screen, so that the checks below can tell whether removing the notice
    // disturbs the text or the cursor.
    terminal::show_message(rig.term, terminal::PRESS_ANY_KEY, terminal::colour::CYAN,
                           "Press any key to continue");
    // A copy, since the screen has to be compared with its state before the notice.
    const VirtualScreen before = rig.screen();
    // The key comes 30 seconds after the 5-minute warning at 60000 and well before the next one at
    // 180000.
    rig.console.type_at(90000, "k");
    EXPECT_EQ(terminal::read_key(rig.term), platform::character_key('k'));
    const VirtualScreen& after = rig.screen();
    EXPECT_EQ(after.row_text(23), "") << "the notice is gone";
    EXPECT_EQ(after.row_text(24), before.row_text(24));
    EXPECT_EQ(after.cursor_column(), before.cursor_column());
    EXPECT_EQ(after.cursor_row(), before.cursor_row());
    // The screen no longer shows the notice, so only the full record of output can prove that it
    // was there.
    EXPECT_NE(rig.written().find("You have 5 minutes left."), std::string::npos);
    // The next warning is the one for 3 minutes.
    EXPECT_EQ(terminal::read_key(rig.term), Stop::time_up);
    EXPECT_EQ(rig.console.timeouts.back(), MINUTE);
    EXPECT_EQ(count_text(rig.written(), "5 minutes"), 1u);
}

TEST(IdleCaller, IsWarned30SecondsBeforeTheLimitThenLetGo) {
    LimitRig rig(std::nullopt, 60);
    EXPECT_EQ(terminal::read_key(rig.term), Stop::idle);
    // The first read waits 30 seconds for the warning, the second the remaining 30 for the limit.
    EXPECT_EQ(rig.console.timeouts, (std::vector<int>{30000, 30000}));
    EXPECT_EQ(rig.notice_row(),
              "              Are you still there? Press a key within 30 seconds.");
}

TEST(IdleCaller, EveryKeyStartsTheIdleTimeAgain) {
    LimitRig rig(std::nullopt, 60);
    rig.console.type_at(45000, "a");  // after the warning
    rig.console.type_at(70000, "b");  // before the next one
    EXPECT_EQ(terminal::read_key(rig.term), platform::character_key('a'));
    EXPECT_EQ(rig.notice_row(), "");
    EXPECT_EQ(terminal::read_key(rig.term), platform::character_key('b'));
    EXPECT_EQ(terminal::read_key(rig.term), Stop::idle);
    // The idle time counts from the last key at 70000, not from the start or from the warning.
    EXPECT_EQ(rig.clock.steady_ms, 70000 + 60000);
    // These are the timeouts asked for, not the time spent: the second read is cut short by "a" at
    // 45000 and the third by "b" at 70000. The last two run in full, to the warning at 100000 and
    // the limit at 130000.
    EXPECT_EQ(rig.console.timeouts, (std::vector<int>{30000, 30000, 30000, 30000, 30000}));
    EXPECT_EQ(count_text(rig.written(), "Are you still there?"), 2u);
}

TEST(IdleCaller, NoIdleTimeRunsWhileTheCallerWaitsOnAnother) {
    LimitRig rig(std::nullopt, 60);
    rig.console.type_at(500000, "a");  // long after the idle limit
    rig.clock.steady_ms = 10000;
    terminal::wait_on_another(rig.term, true);
    EXPECT_EQ(terminal::read_key(rig.term), platform::character_key('a'));
    EXPECT_EQ(rig.notice_row(), "") << "no warning either";
    // Had the idle time run on from the key at 500000, the limit would have passed at 560000 and
    // the next read would stop at once.
    rig.clock.steady_ms = 600000;
    terminal::wait_on_another(rig.term, false);
    EXPECT_EQ(terminal::read_key(rig.term), Stop::idle);
    EXPECT_EQ(rig.clock.steady_ms, 600000 + 60000) << "the idle time starts when the wait ends";
}

TEST(IdleCaller, TheWaitAfterAMessageIsAWaitToo) {
    LimitRig rig(std::nullopt, 60);
    EXPECT_EQ(terminal::wait_for_waiting_key(rig.term), Stop::idle);
    // This wait polls instead of reading: once until the warning at 30000 and once until the limit
    // at 60000.
    EXPECT_EQ(rig.console.polls, 2);
    LimitRig again(std::nullopt, 60);
    again.console.type_at(40000, "x");
    EXPECT_TRUE(terminal::wait_for_waiting_key(again.term).has_value());
    EXPECT_EQ(again.notice_row(), "") << "a key waiting is a key: the notice is taken away";
    // Reads straight from the console with no time to wait, so the key must still be there.
    EXPECT_EQ(again.console.read(0), platform::character_key('x'))
        << "and it is left for the next read";
}

TEST(Limits, BothKeptTheTimeLeftComesFirst) {
    // Whichever limit falls first ends the wait: here idle at 60000 comes before the deadline at
    // 90000, and below the deadline at 50000 comes before idle at 60000.
    LimitRig rig(90000, 60);
    EXPECT_EQ(terminal::read_key(rig.term), Stop::idle);
    LimitRig tight(50000, 60);
    EXPECT_EQ(terminal::read_key(tight.term), Stop::time_up);
    EXPECT_EQ(tight.clock.steady_ms, 50000);
}

TEST(Limits, WhereTheCarrierIsWatchedItIsStillLookedAtEvery100Ms) {
    LimitRig rig(1000);
    rig.term.mode = terminal::Mode{2};
    EXPECT_EQ(terminal::read_key(rig.term), Stop::time_up);
    // Round brackets make ten equal entries, where braces would make a list of two. Ten short
    // waits fill the 1000 ms to the deadline.
    EXPECT_EQ(rig.console.timeouts, std::vector<int>(10, terminal::CARRIER_POLL_MS));
    // One look at the carrier more than there are waits.
    EXPECT_EQ(rig.carrier.reads, 1 + 10);
}

TEST(Limits, WithoutLimitsAWaitNeverWakesUpAndNeverLooksAtTheClock) {
    Rig rig;
    terminal::start_limits(rig.term, rig.clock);
    rig.console.type("a");
    EXPECT_EQ(terminal::read_key(rig.term), platform::character_key('a'));
    // A timeout of -1 sets no end to the read, as there is no warning or limit to wake up for. The
    // braces matter: they make one entry holding -1, not a size.
    EXPECT_EQ(rig.console.timeouts, std::vector<int>{-1});
    EXPECT_FALSE(terminal::keeps_limits(rig.term));
}

TEST(Limits, TimeWarningTexts) {
    EXPECT_EQ(terminal::time_warning(5), "You have 5 minutes left.");
    // One minute takes the singular.
    EXPECT_EQ(terminal::time_warning(1), "You have 1 minute left.");
}

}  // namespace

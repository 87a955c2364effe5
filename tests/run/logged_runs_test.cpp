// The run's lines in the operator's log: its end with its standing, and the problems it met.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hall_of_fame/score_file.h"
#include "program_rig.h"
#include "run/program.h"

namespace {

using testing_support::ProgramRig;
using testing_support::remote_mode;
using testing_support::VirtualScreen;

const std::string LOG = "/var/log/tangoryl.log";

struct LoggedRun : ProgramRig {
    // Without a caller the log shows a dash for node and name, which the hang-up test below counts
    // on.
    explicit LoggedRun(terminal::Caller caller = {})
        : ProgramRig(remote_mode(2), std::move(caller)) {
        p.log.path = LOG;
        clock.now = 1797780601;  // 2026-12-20 15:30:01 UTC
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> bare;
        for (const std::string& line : files.appended) {
            // The search starts behind the path and its colon and space, at character 23, and the
            // cut falls after the field that follows. The tests can so compare from node= on.
            bare.push_back(line.substr(line.find(' ', LOG.size() + 2) + 1));
        }
        return bare;
    }
};

terminal::Caller sam() {
    terminal::Caller caller;
    caller.alias = "Sam Spade";
    caller.node = 2;
    return caller;
}

TEST(LoggedRuns, AnEntryInTheHallOfFameIsLoggedWithItsPlace) {
    LoggedRun rig(sam());
    // No SCORES.DAT exists yet, so the first line tells of the new file, and in that fresh table a
    // total of 500 takes place 1.
    rig.p.settings.total_score = 500;
    rig.p.settings.level = 3;
    rig.console.type(" ");
    ASSERT_TRUE(run::show_hall_of_fame(rig.p));
    run::log_run_end(rig.p, run::RunEnd::finished);
    ASSERT_EQ(rig.lines().size(), 2U);
    EXPECT_EQ(rig.lines()[0],
              "node=2 caller=\"Sam Spade\" mode=remote problem=\"SCORES.DAT: missing, made anew\"");
    EXPECT_EQ(rig.lines()[1],
              "node=2 caller=\"Sam Spade\" mode=remote end=normal total=500 level=3 place=1");
    // lines() has cut the prefix off, so it is checked here on the raw line.
    EXPECT_EQ(rig.files.appended[1].substr(0, LOG.size() + 2), LOG + ": ");
}

TEST(LoggedRuns, ASaveThatFailsIsLoggedBeforeTheEnd) {
    LoggedRun rig(sam());
    // The file is missing here too, yet the log must say that it cannot be created and not that it
    // was made anew. No cause is set in files.problem, so none follows in brackets.
    rig.files.fail_replace = true;
    rig.p.settings.total_score = 500;
    rig.console.type(" \r");
    ASSERT_TRUE(run::show_hall_of_fame(rig.p));
    run::log_run_end(rig.p, run::RunEnd::quit);
    ASSERT_EQ(rig.lines().size(), 2U);
    EXPECT_EQ(rig.lines()[0],
              "node=2 caller=\"Sam Spade\" mode=remote problem=\"SCORES.DAT: cannot create\"");
    EXPECT_NE(rig.lines()[1].find(" end=quit total=500 "), std::string::npos) << rig.lines()[1];
}

// A total the file does not keep is logged without a place, after the problem with its cause.
TEST(LoggedRuns, AnEntryThatIsNotKeptIsLoggedWithoutAPlaceAfterItsCause) {
    struct Case {
        const char* what;
        bool fail_replace;
        platform::LockStatus lock;
        const char* problem;
    };
    // Each case breaks one step and leaves the other in order: a lock that is held with a save
    // that fails, then a lock that cannot be used with a save that would succeed. Both have to end
    // in place=-.
    const Case cases[] = {
        {"the save fails", true, platform::LockStatus::held,
         "SCORES.DAT: cannot create (No space left on device)"},
        {"the lock file cannot be used", false, platform::LockStatus::unavailable,
         "SCORES.DAT: its lock file cannot be used (No space left on device); nothing saved"},
    };
    for (const Case& c : cases) {
        LoggedRun rig(sam());
        // A file that is there from the start keeps the line about a missing SCORES.DAT out of the
        // log, which leaves two lines: the problem and the end.
        rig.files.files["SCORES.DAT"] = std::string(280, '\0');
        rig.files.fail_replace = c.fail_replace;
        rig.files.lock_status = c.lock;
        rig.files.problem = "No space left on device";
        rig.p.settings.total_score = 500;
        rig.p.settings.level = 3;
        rig.console.type("  ");  // the notice's key, the Hall of Fame's
        ASSERT_TRUE(run::show_hall_of_fame(rig.p)) << c.what;
        run::log_run_end(rig.p, run::RunEnd::finished);
        ASSERT_EQ(rig.lines().size(), 2U) << c.what;
        EXPECT_EQ(
            rig.lines()[0],
            std::string("node=2 caller=\"Sam Spade\" mode=remote problem=\"") + c.problem + "\"")
            << c.what;
        EXPECT_EQ(rig.lines()[1],
                  "node=2 caller=\"Sam Spade\" mode=remote end=normal total=500 level=3 place=-")
            << c.what;
    }
}

// A caller let go at the time limit whose total the file cannot keep: the notice stands above
// the end line for a few seconds, as no key may be asked; with a file that serves, no pause.
TEST(LoggedRuns, NoticeAtTheTimeLimitStaysAFewSecondsWithoutAKey) {
    // The second pass is the comparison: the same caller and total with a lock that works, so the
    // pause and the text in row 23 can be put down to the notice.
    for (const bool lock_unusable : {true, false}) {
        LoggedRun rig(sam());
        rig.files.files["SCORES.DAT"] = std::string(280, '\0');
        if (lock_unusable) {
            rig.files.lock_status = platform::LockStatus::unavailable;
            rig.files.problem = "Permission denied";
        }
        rig.p.settings.players = 1;
        rig.p.settings.total_score = 500;
        rig.p.settings.level = 2;
        EXPECT_EQ(run::let_caller_go(rig.p, terminal::Stop::time_up), run::RunEnd::time_up);
        // No key was typed for this rig, and zero reads show that the console was not even asked
        // for one.
        EXPECT_EQ(rig.console.reads, 0) << lock_unusable;
        const VirtualScreen& shown = rig.view();
        EXPECT_EQ(shown.text(32, 24, 16), "Your time is up.") << lock_unusable;
        if (lock_unusable) {
            // The message has 41 characters and fills columns 20 to 60 of row 23, right above the
            // end line in row 24.
            EXPECT_EQ(shown.text(20, 23, 41), "Cannot lock SCORES.DAT: Permission denied");
            // One pause of exactly this length. The clock is a fake that notes its sleeps, so the
            // test itself does not wait.
            EXPECT_EQ(rig.clock.sleeps, std::vector<int>{hall_of_fame::UNREAD_NOTICE_MS});
        } else {
            EXPECT_TRUE(rig.clock.sleeps.empty());
            EXPECT_TRUE(shown.blank(1, 23, 80)) << shown.dump();
        }
    }
}

TEST(LoggedRuns, AHangUpBeforeTheHallOfFameLogsTheStandingThen) {
    LoggedRun rig;
    // The two keys run out with no player to add more, which the run takes for a lost line: exit
    // code 1 and end=hang-up. SCORES.DAT has not been read by then, so no line tells that it is
    // missing.
    rig.console.type(" n");
    EXPECT_EQ(run::run(rig.p), 1);
    ASSERT_EQ(rig.lines().size(), 1U);
    EXPECT_EQ(rig.lines()[0], "node=- caller=- mode=remote end=hang-up total=0 level=1 place=-");
}

// The door names the caller with the bytes of the BBS, code page 437; the log is UTF-8.
TEST(LoggedRuns, ACallThatStartsIsLoggedWithItsCallerInUtf8) {
    terminal::Caller caller;
    // In code page 437, 0x89 is ë and 0x94 is ö. A hex escape runs on for as long as hex digits
    // follow; here the space and the l end them, where a letter from a to f would be drawn into
    // the number.
    caller.alias = "Zo\x89 B\x94ll";
    caller.node = 7;
    LoggedRun rig(caller);
    run::log_run_start(rig.p);
    ASSERT_EQ(rig.lines().size(), 1U);
    EXPECT_EQ(rig.lines()[0], "node=7 caller=\"Zo\u00eb B\u00f6ll\" mode=remote start=call");
}

TEST(LoggedRuns, AStartThatTheMachineRefusesIsLoggedAsARefusal) {
    LoggedRun rig(sam());
    // One call writes two lines, the reason and then the end, and returns true when both are in
    // the log.
    EXPECT_TRUE(run::log_refused_start(rig.p, "TANGORYL_CHARSET must be utf-8"));
    ASSERT_EQ(rig.lines().size(), 2U);
    EXPECT_EQ(rig.lines()[0],
              "node=2 caller=\"Sam Spade\" mode=remote problem=\"TANGORYL_CHARSET must be utf-8\"");
    EXPECT_EQ(rig.lines()[1],
              "node=2 caller=\"Sam Spade\" mode=remote end=refused total=0 level=1 place=-");
    // When the log cannot be appended to, the call must return false and leave the log marked as
    // failed.
    rig.files.fail_append = true;
    EXPECT_FALSE(run::log_refused_start(rig.p, "again"));
    EXPECT_TRUE(rig.p.log.failed);
}

TEST(LoggedRuns, WithoutALogNothingIsWritten) {
    // The plain rig sets no log path. The run ends with exit code 1, just as the same two keys end
    // it with a log.
    ProgramRig rig;
    rig.console.type(" n");
    EXPECT_EQ(run::run(rig.p), 1);
    EXPECT_TRUE(rig.files.appended.empty());
}

}  // namespace

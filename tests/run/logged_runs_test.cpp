// The run's lines in the operator's log: its end with its standing, and the problems it met.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_rig.h"
#include "run/program.h"

namespace {

using testing_support::ProgramRig;
using testing_support::remote_mode;

const std::string LOG = "/var/log/tangoryl.log";

struct LoggedRun : ProgramRig {
    explicit LoggedRun(terminal::Caller caller = {})
        : ProgramRig(remote_mode(2), std::move(caller)) {
        p.log.path = LOG;
        clock.now = 1797780601;  // 2026-12-20 15:30:01 UTC
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> bare;
        for (const std::string& line : files.appended) {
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
    EXPECT_EQ(rig.files.appended[1].substr(0, LOG.size() + 2), LOG + ": ");
}

TEST(LoggedRuns, ASaveThatFailsIsLoggedBeforeTheEnd) {
    LoggedRun rig(sam());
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

TEST(LoggedRuns, AHangUpBeforeTheHallOfFameLogsTheStandingThen) {
    LoggedRun rig;
    rig.console.type(" n");
    EXPECT_EQ(run::run(rig.p), 1);
    ASSERT_EQ(rig.lines().size(), 1U);
    EXPECT_EQ(rig.lines()[0], "node=- caller=- mode=remote end=hang-up total=0 level=1 place=-");
}

// The door names the caller with the bytes of the BBS, code page 437; the log is UTF-8.
TEST(LoggedRuns, ACallThatStartsIsLoggedWithItsCallerInUtf8) {
    terminal::Caller caller;
    caller.alias = "Zo\x89 B\x94ll";
    caller.node = 7;
    LoggedRun rig(caller);
    run::log_run_start(rig.p);
    ASSERT_EQ(rig.lines().size(), 1U);
    EXPECT_EQ(rig.lines()[0], "node=7 caller=\"Zo\u00eb B\u00f6ll\" mode=remote start=call");
}

TEST(LoggedRuns, AStartThatTheMachineRefusesIsLoggedAsARefusal) {
    LoggedRun rig(sam());
    EXPECT_TRUE(run::log_refused_start(rig.p, "TANGORYL_CHARSET must be utf-8"));
    ASSERT_EQ(rig.lines().size(), 2U);
    EXPECT_EQ(rig.lines()[0],
              "node=2 caller=\"Sam Spade\" mode=remote problem=\"TANGORYL_CHARSET must be utf-8\"");
    EXPECT_EQ(rig.lines()[1],
              "node=2 caller=\"Sam Spade\" mode=remote end=refused total=0 level=1 place=-");
    rig.files.fail_append = true;
    EXPECT_FALSE(run::log_refused_start(rig.p, "again"));
    EXPECT_TRUE(rig.p.log.failed);
}

TEST(LoggedRuns, WithoutALogNothingIsWritten) {
    ProgramRig rig;
    rig.console.type(" n");
    EXPECT_EQ(run::run(rig.p), 1);
    EXPECT_TRUE(rig.files.appended.empty());
}

}  // namespace

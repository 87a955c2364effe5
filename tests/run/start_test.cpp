// The run's start: the meeting place opened only when matches or the node's watchers need it,
// and a run that cannot open it going on without them.
#include "run/start.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "fakes.h"
#include "nodes/watchers.h"
#include "program_rig.h"

namespace {

using testing_support::FakeMeetingPlace;
using testing_support::ProgramRig;

// Each row builds its own rig and hands meet_other_runs an opener that notes whether it was
// called, so a run that needs no place can be told from one that was refused it.
TEST(MeetOtherRuns, OpensThePlaceOnlyForMatchesOrWatchersAndGoesOnWithoutIt) {
    struct Case {
        const char* name;
        bool matches;
        std::optional<int> node;
        // What the opener does if it is called; in the first row it is not called, so the value
        // has no effect there.
        bool opens;
        bool asked;          // whether the place is opened at all
        bool plays_matches;  // the run's matches afterwards
        bool watched;
        bool logged;  // a line for the operator saying why there are no matches or watchers
    };
    const Case cases[] = {
        {"neither matches nor a node", false, std::nullopt, true, false, false, false, false},
        {"matches", true, std::nullopt, true, true, true, false, false},
        {"matches, the place refused", true, std::nullopt, false, true, false, false, true},
        {"a node", false, 4, true, true, false, true, false},
        {"a node, the place refused", false, 4, false, true, false, false, true},
        {"matches on a node", true, 4, true, true, true, true, false},
        {"matches on a node, the place refused", true, 4, false, true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        terminal::Caller caller;
        caller.node = c.node;
        ProgramRig rig({}, caller);
        rig.p.log.path = "/var/log/tangoryl.log";
        bool asked = false;
        // A bare pointer, because ownership moves into the result and then to place. It stays null
        // when the opener refuses or is not called, so the pointer comparisons below cover those
        // cases too.
        FakeMeetingPlace* opened = nullptr;
        const std::unique_ptr<platform::MeetingPlace> place =
            run::meet_other_runs(rig.p, c.matches, [&] {
                asked = true;
                platform::MeetingPlaceOpened result;
                if (c.opens) {
                    auto fake = std::make_unique<FakeMeetingPlace>();
                    opened = fake.get();
                    result.place = std::move(fake);
                } else {
                    result.problem = "meeting folder /run/tangoryl: not a folder.";
                }
                return result;
            });
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(place.get(), opened);
        EXPECT_EQ(rig.p.meeting_place, opened);
        EXPECT_EQ(rig.p.matches, c.plays_matches);
        EXPECT_EQ(rig.p.watchers != nullptr, c.watched);
        if (c.watched) {
            EXPECT_EQ(opened->names(), std::vector<std::string>{nodes::watch_name(*c.node)});
        }
        ASSERT_EQ(rig.files.appended.size(), c.logged ? 1u : 0u);
        if (c.logged) {
            // With a node, the final full stop of the problem gives way to "; node 4 runs
            // unwatched.", and a run that wanted both matches and watchers still logs a single
            // line.
            const std::string said =
                c.node ? "problem=\"meeting folder /run/tangoryl: not a folder; node 4 runs "
                         "unwatched.\""
                       : "problem=\"meeting folder /run/tangoryl: not a folder.\"";
            EXPECT_NE(rig.files.appended[0].find(said), std::string::npos) << rig.files.appended[0];
        }
        // The watchers listen through the place, and place, declared after rig, is destroyed
        // before it at the end of each pass. Letting the watchers go here ends them while the
        // place still exists.
        rig.p.watchers.reset();
    }
}

}  // namespace

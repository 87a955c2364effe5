// A match as one run plays it, with the test as the other run at the far end of the link: what
// the run takes from it, what ends the match and how, and what the run tells it.
#include "nodes/pairing.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes.h"
#include "terminal/limits.h"

namespace {

using game::Cell;
using game::Move;
using game::Side;
using nodes::MatchEnd;
using nodes::Pairing;
using terminal::Stop;
using testing_support::FakeMeetingPlace;
using testing_support::Rig;

// Blue (0,0) touches Red (1,0); Red (7,5) touches Blue (6,5).
const std::vector<std::string> BOARD = {"BR......", "........", "........",
                                        "........", "........", "......BR"};

// Rows are indexed first and columns second, while a Cell takes the column first. A '.' leaves the
// cell empty, 'B' is Blue, and any other character counts as Red.
game::Board board_of(const std::vector<std::string>& rows) {
    game::Board board;
    for (int row = 0; row < game::BOARD_ROWS; ++row) {
        for (int col = 0; col < game::BOARD_COLS; ++col) {
            const char c = rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
            if (c != '.') {
                board.set(Cell{col, row}, c == 'B' ? Side::blue : Side::red);
            }
        }
    }
    return board;
}

// The run plays `own_side`; `far` is the other run's end of the link.
struct PairingRig : Rig {
    // The place has to be listening before far connects, and accept then gives the end that meets
    // far. That end is moved into the pairing, so only the pairing can let it go.
    explicit PairingRig(Side own_side) {
        std::unique_ptr<platform::Listener> listener = place.listen("wait-test");
        far = place.connect("wait-test");
        std::unique_ptr<platform::Link> near = listener->accept();
        pairing = std::make_unique<Pairing>(std::move(near), own_side, board, chat, term);
    }

    // ASSERT_TRUE needs a function that returns void. When it fails it leaves only this function,
    // and the test that called it goes on.
    void hear(const std::string& lines) { ASSERT_TRUE(far->send(lines)); }
    // Everything the run has sent so far.
    std::string heard() {
        std::string bytes;
        far->receive(bytes, 65536);
        return bytes;
    }
    // An empty result means that the wait may go on; Stop::match_over means that the match has
    // ended.
    std::optional<Stop> take() { return pairing->take_news(term); }

    FakeMeetingPlace place;
    game::ChatState chat;
    game::Board board = board_of(BOARD);
    std::unique_ptr<platform::Link> far;
    // Declared last, so it is destroyed first, before the chat state and the board it was built
    // with.
    std::unique_ptr<Pairing> pairing;
};

TEST(Pairing, RedIsGreetedWithTheNameAndTheSeedAndTakesBluesMove) {
    PairingRig rig(Side::red);
    rig.pairing->greet(2, "Bob", std::nullopt);
    // The fields are the version 1, the node 2 and the name in hex: 42 6F 62 is Bob. Red passes no
    // seed, so no SEED line follows.
    EXPECT_EQ(rig.heard(), "HELLO 1 2 426F62\n");
    // Both lines come in one read and both have to be taken. The seed is above 2147483647, so it
    // would not fit a signed 32-bit number.
    rig.hear("HELLO 1 7 416E6E\nSEED 4000000000\n");
    EXPECT_EQ(rig.take(), std::nullopt);
    ASSERT_TRUE(rig.pairing->greeted());
    EXPECT_EQ(rig.pairing->other()->name, "Ann");
    EXPECT_EQ(rig.pairing->other()->node, 7);
    EXPECT_EQ(rig.pairing->seed(), 4000000000u);
    EXPECT_EQ(rig.pairing->side(), Side::blue) << "the other run plays Blue";

    rig.hear("MOVE 0 0 1 0\n");
    EXPECT_EQ(rig.take(), std::nullopt);
    // The move waits in the pairing until take_move collects it, and after that there is no news
    // left.
    EXPECT_TRUE(rig.pairing->news_for_waiter());
    EXPECT_EQ(rig.pairing->take_move(), (Move{{0, 0}, {1, 0}}));
    EXPECT_FALSE(rig.pairing->news_for_waiter());
}

TEST(Pairing, BlueSendsItsSeedAndItsOwnMoves) {
    PairingRig rig(Side::blue);
    rig.pairing->greet(7, "Ann", 12345u);
    // The run's own move passes the turn to Red. Without it the MOVE heard below would come on
    // Blue's turn and break the match.
    rig.pairing->tell_move(Move{{0, 0}, {1, 0}});
    EXPECT_EQ(rig.heard(), "HELLO 1 7 416E6E\nSEED 12345\nMOVE 0 0 1 0\n");
    // The greeting and the move arrive together, and one take accepts both. Red's (7,5) may jump
    // because it touches Blue's (6,5).
    rig.hear("HELLO 1 2 426F62\nMOVE 7 5 6 5\n");
    EXPECT_EQ(rig.take(), std::nullopt);
    EXPECT_EQ(rig.pairing->take_move(), (Move{{7, 5}, {6, 5}}));
}

TEST(Pairing, TheOtherSidesEndStopsTheWaitOnceAndSaysHow) {
    struct Case {
        const char* lines;  // after the greeting; empty: the other end closes
        MatchEnd end;
    };
    for (const Case& c : {Case{"QUIT\n", MatchEnd::quit}, Case{"BYE hang-up\n", MatchEnd::hang_up},
                          Case{"BYE time\n", MatchEnd::time_up}, Case{"BYE idle\n", MatchEnd::idle},
                          Case{"BYE gone\n", MatchEnd::gone}, Case{"", MatchEnd::gone}}) {
        SCOPED_TRACE(c.lines);
        PairingRig rig(Side::blue);
        rig.pairing->greet(7, "Ann", 1u);
        rig.hear("HELLO 1 2 426F62\n");
        // The greeting is taken by itself first, so the next take sees only the end of the match.
        ASSERT_EQ(rig.take(), std::nullopt);
        if (*c.lines == '\0') {
            // Closing the far end without a goodbye is reported just as BYE gone is.
            rig.far.reset();
        } else {
            rig.hear(c.lines);
        }
        // The first take after the end gives the stop and drops the link. The reason stays
        // readable in ended, while a second take gives nothing.
        EXPECT_EQ(rig.take(), Stop::match_over);
        EXPECT_EQ(rig.pairing->ended(), c.end);
        EXPECT_TRUE(rig.pairing->handles().empty()) << "the link is let go";
        EXPECT_EQ(rig.take(), std::nullopt) << "no later wait stops for it again";
    }
}

TEST(Pairing, AnythingAgainstTheRulesBreaksTheMatch) {
    for (const char* lines : {
             "HELLO 1 2 426F62\nMOVE 0 0 1 0\n",  // Blue's own piece, on Blue's turn
             "HELLO 1 2 426F62\nHELLO 1 2 426F62\n",
             "MOVE 7 5 6 5\n",              // before the greeting
             "HELLO 1 2 426F62\nSEED 5\n",  // Blue is sent no seed
             "HELLO 1 2 426F62\nmove 7 5 6 5\n",
             "HELLO 2 2 426F62\n",
         }) {
        SCOPED_TRACE(lines);
        // Blue has sent its seed but made no move, so a well-formed MOVE from Red is out of turn
        // as well.
        PairingRig rig(Side::blue);
        rig.pairing->greet(7, "Ann", 1u);
        rig.hear(lines);
        // A good HELLO ahead of the fault in the same bytes does not save the match: a single take
        // reads on to the fault and ends it.
        EXPECT_EQ(rig.take(), Stop::match_over);
        EXPECT_EQ(rig.pairing->ended(), MatchEnd::broken);
    }
}

TEST(Pairing, AnOversizedLineBreaksTheMatchBeforeItEnds) {
    PairingRig rig(Side::red);
    // The CHAT line has 305 bytes and no line end. The run may not wait for the rest, or the other
    // end could make it hold more and more.
    rig.hear("HELLO 1 7 416E6E\nSEED 1\nCHAT " + std::string(300, 'A'));
    EXPECT_EQ(rig.take(), Stop::match_over);
    EXPECT_EQ(rig.pairing->ended(), MatchEnd::broken);
}

TEST(Pairing, AfterTheGameTheOtherRunLeavingIsNoNews) {
    PairingRig rig(Side::blue);
    rig.pairing->greet(7, "Ann", 1u);
    rig.hear("HELLO 1 2 426F62\n");
    ASSERT_EQ(rig.take(), std::nullopt);
    // finish comes before the link closes. Without it the same closing would end the match as
    // gone, as in the test of the other side's ends.
    rig.pairing->finish();
    rig.far.reset();
    EXPECT_EQ(rig.take(), std::nullopt);
    EXPECT_EQ(rig.pairing->ended(), std::nullopt);
}

TEST(Pairing, ThisRunsEndIsToldOnceAndChatGoesAcross) {
    PairingRig rig(Side::red);
    rig.pairing->greet(2, "Bob", std::nullopt);
    // Byte 127 may not stand in a chat line, so it goes out as 3F, a question mark.
    rig.pairing->chat_line_entered("hi \x7f there");
    rig.pairing->say_goodbye(nodes::ByeReason::time_up);
    // Only the first goodbye is sent, so the reason told stays time. The chat line entered after
    // it is dropped.
    rig.pairing->say_goodbye(nodes::ByeReason::hang_up);
    rig.pairing->chat_line_entered("too late");
    EXPECT_EQ(rig.heard(), "HELLO 1 2 426F62\nCHAT 6869203F207468657265\nBYE time\n");
}

TEST(Pairing, TheTextsOfEachEnd) {
    EXPECT_EQ(nodes::match_end_text(MatchEnd::quit, "Ann"), "Ann has quit the game.");
    EXPECT_EQ(nodes::match_end_text(MatchEnd::hang_up, "Ann"), "Ann has hung up.");
    EXPECT_EQ(nodes::match_end_text(MatchEnd::time_up, "Ann"), "Ann's time is up.");
    EXPECT_EQ(nodes::match_end_text(MatchEnd::idle, "Ann"), "Ann was idle too long.");
    EXPECT_EQ(nodes::match_end_text(MatchEnd::gone, "Ann"), "Ann has left the game.");
    EXPECT_EQ(nodes::match_end_text(MatchEnd::broken, "Ann"),
              "Ann's node broke the rules of the match.");
}

// Blue waits for the joiner's greeting, the clock kept as a run keeps it.
struct GreetingRig : PairingRig {
    // Expects rather than asserts, because an ASSERT_ macro returns from its function and cannot
    // stand in a constructor.
    GreetingRig() : PairingRig(Side::blue) {
        // The limits are started before the deadline is set, both on the rig's clock, so a test
        // moves time on by changing steady_ms.
        terminal::start_limits(term, clock);
        EXPECT_TRUE(pairing->greet(7, "Ann", 1u));
        // The deadline is a point on the steady clock, not a length of time.
        pairing->await_greeting(clock.steady_ms + 5000);
    }
};

TEST(PairingGreeting, AJoinerWhoGreetsAndGoesInOneReadBeginsNoMatch) {
    GreetingRig rig;
    rig.hear("HELLO 1 2 426F62\n");
    // The greeting is already on its way when the link closes, so one take meets both. The closing
    // wins, and no match begins with a joiner who has left.
    rig.far.reset();
    EXPECT_EQ(rig.take(), Stop::match_over);
    EXPECT_EQ(rig.pairing->ended(), MatchEnd::gone);
}

TEST(PairingGreeting, ASilentJoinerIsLetGoAtTheDeadline) {
    GreetingRig rig;
    EXPECT_EQ(rig.pairing->due_ms(), rig.clock.steady_ms + 5000);
    // One millisecond before the deadline the wait still goes on.
    rig.clock.steady_ms += 4999;
    EXPECT_EQ(rig.take(), std::nullopt);
    // Part of a line is no greeting and does not move the deadline.
    rig.hear("HELLO 1 2 426F");  // slow: half a greeting
    EXPECT_EQ(rig.take(), std::nullopt);
    // The deadline itself already counts as late: at exactly 5000 ms the joiner is let go.
    rig.clock.steady_ms += 1;
    EXPECT_EQ(rig.take(), Stop::match_over);
    EXPECT_EQ(rig.pairing->ended(), MatchEnd::unanswered);
    EXPECT_EQ(rig.pairing->due_ms(), std::nullopt) << "nothing is due any more";
    EXPECT_TRUE(rig.pairing->handles().empty()) << "the link is let go";
}

TEST(PairingGreeting, AGreetingInTimeEndsTheWaitAndItsDeadline) {
    GreetingRig rig;
    rig.hear("HELLO 1 2 426F62\n");
    // Nothing stops the run here; the greeting shows as news for the waiter instead, and its
    // deadline is gone.
    EXPECT_EQ(rig.take(), std::nullopt);
    EXPECT_TRUE(rig.pairing->greeted());
    EXPECT_TRUE(rig.pairing->news_for_waiter());
    EXPECT_EQ(rig.pairing->due_ms(), std::nullopt);
}

TEST(PairingGreeting, AGreetingThatCannotBeSentEndsThePairing) {
    PairingRig rig(Side::red);
    rig.far.reset();
    // The link is closed before greet is called, so greet itself returns false and records the
    // end, with no take needed.
    EXPECT_FALSE(rig.pairing->greet(2, "Bob", std::nullopt));
    EXPECT_EQ(rig.pairing->ended(), MatchEnd::gone);
}

}  // namespace

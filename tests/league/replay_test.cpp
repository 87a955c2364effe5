/*
 * Checks what a run's answers prove when they are replayed from its seed. The first test compares
 * the validity, total and level that replay returns for answers ending in the first game, over
 * several seeds. The second asks accounts_for whether a claimed total and level agree with the
 * answers given.
 */
#include "league/replay.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using league::Answer;
using league::AnswerKind;

// Runs whose answers end before any game was played out: the whole runs are the proof in the
// run's tests, where the real program keeps its caller's answers.
TEST(Replay, AnswersThatEndInTheFirstGame) {
    struct Case {
        const char* name;
        std::vector<Answer> answers;
        league::Replayed replayed;
    };
    const Answer quit{AnswerKind::quit, {}};
    const Answer yes{AnswerKind::go_on, {}};
    const Answer no{AnswerKind::stop, {}};
    // A run starts at level 1 and an unfinished first game lowers it to 0. A refused run reports
    // the same zeros, so only valid tells the two apart.
    const Case cases[] = {
        {"cut short at the first jump: level 1 lowered", {}, {true, 0, 0}},
        {"quit at the first jump", {quit}, {true, 0, 0}},
        {"an answer after the quit", {quit, quit}, {false, 0, 0}},
        {"Yes where a jump is asked", {yes}, {false, 0, 0}},
        {"No where a jump is asked", {no}, {false, 0, 0}},
        {"a jump from a corner onto itself", {{AnswerKind::move, {{0, 0}, {0, 0}}}}, {false, 0, 0}},
        {"a jump off the board", {{AnswerKind::move, {{7, 5}, {8, 6}}}}, {false, 0, 0}},
        {"a kind of answer there is not", {{static_cast<AnswerKind>(7), {}}}, {false, 0, 0}},
    };
    for (const Case& c : cases) {
        // The outcome may not depend on the deal: the jumps in the cases are wrong on any board.
        for (const std::uint32_t seed : {0u, 1u, 12345u, 0xFFFFFFFFu}) {
            const league::Replayed replayed = league::replay(seed, c.answers);
            EXPECT_EQ(replayed.valid, c.replayed.valid) << c.name << ", seed " << seed;
            EXPECT_EQ(replayed.total, c.replayed.total) << c.name << ", seed " << seed;
            EXPECT_EQ(replayed.level, c.replayed.level) << c.name << ", seed " << seed;
        }
    }
}

TEST(Replay, ARunThatEnteredNothingNeedsNoAnswers) {
    // Without answers both level 1 and level 0 are accounted for, but a quit leaves only level 0.
    EXPECT_TRUE(league::accounts_for(99, 0, 1, {}));
    EXPECT_TRUE(league::accounts_for(99, 0, 0, {}));
    EXPECT_FALSE(league::accounts_for(99, 10, 1, {})) << "a total without the answers";
    const std::vector<Answer> quit{{AnswerKind::quit, {}}};
    EXPECT_TRUE(league::accounts_for(99, 0, 0, quit));
    EXPECT_FALSE(league::accounts_for(99, 0, 1, quit)) << "a quit lowers the level";
}

}  // namespace

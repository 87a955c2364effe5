/*
 * Checks the text describe gives each kind of answer: a move reads as its name and two cells, the
 * others as the name alone.
 */
#include "league/answers.h"

#include <gtest/gtest.h>

namespace {

using league::Answer;
using league::AnswerKind;

TEST(Answers, EachKindReadsByItsNameAndAMoveByItsCells) {
    struct Case {
        Answer answer;
        const char* text;
    };
    // The cast 9 matches no kind and must read as "unknown".
    const Case cases[] = {
        {{AnswerKind::move, {{0, 5}, {1, 4}}}, "move 0,5-1,4"},
        {{AnswerKind::move, {{7, 0}, {6, 1}}}, "move 7,0-6,1"},
        {{AnswerKind::go_on, {}}, "go_on"},
        {{AnswerKind::stop, {}}, "stop"},
        {{AnswerKind::quit, {}}, "quit"},
        {{static_cast<AnswerKind>(9), {}}, "unknown"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(league::describe(c.answer), c.text);
    }
}

}  // namespace

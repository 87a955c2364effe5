/*
 * Puts an answer into words: describe starts from the kind's name and adds the two squares when
 * the answer is a move.
 */
#include "league/answers.h"

namespace league {

const char* answer_kind_name(AnswerKind kind) {
    switch (kind) {
        case AnswerKind::move:
            return "move";
        case AnswerKind::go_on:
            return "go_on";
        case AnswerKind::stop:
            return "stop";
        case AnswerKind::quit:
            return "quit";
    }
    // Reached only by a value outside the enum; with no default case, compilers can warn about a
    // kind left out.
    return "unknown";
}

std::string describe(const Answer& answer) {
    std::string text = answer_kind_name(answer.kind);
    if (answer.kind == AnswerKind::move) {
        const game::Move& move = answer.move;
        text += ' ' + std::to_string(move.from.col) + ',' + std::to_string(move.from.row) + '-' +
                std::to_string(move.to.col) + ',' + std::to_string(move.to.row);
    }
    return text;
}

}  // namespace league

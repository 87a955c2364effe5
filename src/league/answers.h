// What the player of a one-player run answered, in order: the record a league replays.
#pragma once

#include <cstdint>
#include <string>

#include "game/board.h"

namespace league {

enum class AnswerKind : std::uint8_t { move = 0, go_on = 1, stop = 2, quit = 3 };

struct Answer {
    AnswerKind kind = AnswerKind::move;
    game::Move move{};  // for AnswerKind::move only: Blue's confirmed jump
    bool operator==(const Answer&) const = default;
};

// "move", "go_on", "stop" or "quit"; "unknown" for a value outside the four.
const char* answer_kind_name(AnswerKind kind);
// An answer for a reader: "move 2,3-3,4" (column,row from and to), or the kind's name.
std::string describe(const Answer& answer);

}  // namespace league

/*
 * Picks Red's jump by giving each legal one a partly random value and keeping the highest.
 */
#include "game/computer.h"

namespace game {
namespace {

int blurred_value(const Board& board, Cell target, int level, platform::Random& random) {
    int value = 0;
    for ([[maybe_unused]] const Cell cell : cells_converted(board, Side::red, target)) {
        if (value == 0) {
            value = 1;
        } else if (random.next() % 11 <= level) {
            // At level 3, remainders 0 to 3 of 11 count; from level 10 up, all do.
            ++value;
        }
    }
    return value;
}

}  // namespace

Move computer_move(const Board& board, int level, platform::Random& random) {
    int best_value = 0;
    Move best{};
    for (const Move candidate : legal_jumps(board, Side::red)) {
        const int value = blurred_value(board, candidate.to, level, random);
        // Strictly greater, so ties keep the earlier jump.
        if (value > best_value) {
            best_value = value;
            best = candidate;
        }
    }
    return best;
}

}  // namespace game

/*
 * Gives the other side; applied twice, it gives back the side it started from.
 */
#include "game/side.h"

namespace game {

Side opponent_of(Side side) {
    return side == Side::blue ? Side::red : Side::blue;
}

}  // namespace game

// The Hall of Fame screen that closes every run.
#pragma once

#include "hall_of_fame/scores.h"

namespace hall_of_fame {

// Brings SCORES.DAT up to date with the run's total and shows the ten places with the new entry
// blinking until a key is pressed. False when the line is gone.
[[nodiscard]] bool show_hall_of_fame(terminal::Terminal& t, platform::Files& files, Table& table,
                                     const Contender& run);

}  // namespace hall_of_fame

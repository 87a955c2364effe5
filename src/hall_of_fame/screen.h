// The Hall of Fame screen that closes every run.
#pragma once

#include "hall_of_fame/scores.h"

namespace hall_of_fame {

void show_hall_of_fame(terminal::Terminal& t, platform::Files& files, Table& table,
                       Contender& run);

}  // namespace hall_of_fame

// The Hall of Fame screen that closes every run.
#pragma once

#include "hall_of_fame/score_file.h"
#include "hall_of_fame/scores.h"
#include "platform/platform.h"
#include "terminal/keys.h"
#include "terminal/terminal.h"

namespace hall_of_fame {

// The whole screen: the heading of letter boxes, the frame and the ten places, the new entry's
// row blinking white on blue.
void draw_hall_of_fame(terminal::Terminal& t, const Table& table, Place new_entry);

// How the Hall of Fame ended for a run.
struct HallOfFameEnd {
    // The screen was seen, or the Stop of the wait for a key that ended it.
    terminal::Waited<> seen = terminal::Done{};
    FileOutcome file = FileOutcome::none;
};

// Brings SCORES.DAT up to date with the run's total (update_scores) and shows the ten places
// until a key is pressed.
[[nodiscard]] HallOfFameEnd show_hall_of_fame(terminal::Terminal& t, platform::Files& files,
                                              Table& table, const Contender& run);

}  // namespace hall_of_fame

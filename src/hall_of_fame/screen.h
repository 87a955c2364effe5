// The Hall of Fame screen that closes every run.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "hall_of_fame/score_file.h"
#include "hall_of_fame/scores.h"
#include "platform/platform.h"
#include "terminal/keys.h"
#include "terminal/terminal.h"

namespace hall_of_fame {

// The whole screen: the heading of letter boxes, the frame and the ten places, the new entry's
// row blinking white on blue.
void draw_hall_of_fame(terminal::Terminal& t, const Table& table, Place new_entry);

// A place of another ranking shown in the Hall of Fame's look: a name of up to 21 characters
// (code page 437), its score and level.
struct RankedEntry {
    std::string name;
    int score = 0;
    int level = 0;
};
// The Hall of Fame's screen with another subtitle of twelve letters (the league's table): the
// first ten entries, the `marked` one blinking white on blue, the places without one blank.
void draw_ranking(terminal::Terminal& t, std::string_view subtitle,
                  std::span<const RankedEntry> entries, Place marked);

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

// A run's part in its board's league: the league opened after the set-up, a one-player run's
// record number and deal, its signed record at the run's end, and the league table after the
// Hall of Fame.
#pragma once

#include <string>

#include "platform/platform.h"
#include "run/program_state.h"
#include "terminal/keys.h"

namespace run {

// Each of these returns a problem for the operator's log, empty when there is none.

// Where the run finds its board's league: `setting` is TANGORYL_LEAGUE_DIR (empty when not
// set), else "league" in `game_folder` (empty: the current folder). With a setting that cannot
// be used the run goes on without a league.
[[nodiscard]] std::string find_league(Program& p, platform::Folders& folders,
                                      const std::string& setting, const std::string& game_folder);

// Opens the league, if the board has one; with a league set up wrong the run plays as on a
// board without one. A one-player run then takes the board's next record number, deals from
// that number's seed and keeps its player's answers.
[[nodiscard]] std::string join_league(Program& p);

// From now on the run keeps its player's answers: Blue's jumps, the "Continue?" answers and a
// confirmed quit.
void keep_answers(Program& p);

// Writes the league run's signed record once: its total and answers when the run entered a
// total, otherwise a short one (total 0, no answers). Nothing for a run that is not a league
// run.
[[nodiscard]] std::string write_league_record(Program& p);

// The league table in the Hall of Fame's look until a key is pressed; nothing on a board without
// a league.
terminal::Waited<> show_league_table(Program& p);

}  // namespace run

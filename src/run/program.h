// The spine of a run: the command line, the main loop over games and levels, the Hall of Fame
// and the exit screen, and the one place that turns a run's end into its exit status.
#pragma once

#include <optional>
#include <string_view>

#include "game/game.h"
#include "game/standing.h"
#include "run/program_state.h"
#include "terminal/keys.h"
#include "terminal/terminal.h"

namespace run {

// The mode that a valid command line gives; nothing for a bad one.
std::optional<terminal::Mode> parse_command_line(int argc, const char* const argv[]);

// How a run ends: after the exit screen, its last game played to its end or quit; or stopped in a
// wait for a key, as its Stop says (`signalled`: by a signal other than a hang-up, which the
// console names).
enum class RunEnd { finished, quit, line_gone, time_up, idle, signalled };

RunEnd ended_by(terminal::Stop stop);
// The process's exit status for a run's end: 0 after the exit screen, 1 with the line gone, 2
// when the caller's time ran out, 3 when the caller was idle too long. A signalled run returns 1
// to main, which then ends the process by the signal itself, as it would have ended without the
// handler (platform::end_by_recorded_signal).
int exit_status(RunEnd end);

// Shows the bad-command-line message; returns the exit status, 1, to end the process with.
int usage_error(terminal::Terminal& t);
// The whole run after a valid command line; returns the exit status to end the process with,
// everything written handed to the device.
int run(Program& p);
// Seeding, set-up, the games, the Hall of Fame and the exit screen.
RunEnd play_run(Program& p);
// The end of a run stopped in a wait for a key. With the line gone nothing more is written. A
// caller whose time ran out or who was idle too long loses nothing earned: a one-player total
// goes into the Hall of Fame under the name the run knows, with no question and no key waited
// for; then the end line on row 24 says why the run ends.
RunEnd let_caller_go(Program& p, terminal::Stop stop);
// Flushes the output; returns the exit status of the run's end.
int end_run(Program& p, RunEnd end);
// Appends the run's end to the operator's log, after a line for a problem with SCORES.DAT.
void log_run_end(Program& p, RunEnd end);
// Appends a line for a problem the run met to the operator's log.
void log_problem(Program& p, std::string_view problem);
// The same for a problem that may be empty: nothing then.
void log_if_any(Program& p, std::string_view problem);
// Appends the line of a call that starts, with the caller the run knows, to the operator's log.
void log_run_start(Program& p);
// Logs a run that the machine refuses before the terminal is touched: its problem, then its
// end. True when both lines got there.
bool log_refused_start(Program& p, std::string_view problem);

// The games of the run with the level rule between them; the level is lowered after a lost
// one-player game and after a confirmed quit. A caller whose time runs out or who is idle too
// long leaves the level as a quit would in a game, and as a No would at "Continue? ". Returns how
// the last game stopped.
terminal::Waited<game::GameEnd> main_loop(Program& p);
// Whether another one-player game follows the one just played; adds Blue's won points to the
// total first.
terminal::Waited<bool> ask_continue(Program& p, const game::Standing& standing);
// Enters the run's total (update_scores), which the run then no longer holds, and shows the
// Hall of Fame until a key is pressed; then, on a board with a league, the league's table.
terminal::Waited<> show_hall_of_fame(Program& p);
terminal::Waited<> exit_screen(terminal::Terminal& t);

}  // namespace run

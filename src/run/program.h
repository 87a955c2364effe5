// The spine of a run: the command line, the main loop over games and levels, the Hall of Fame
// and the exit screen, and the one place that turns a run's end into its exit status.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "game/board_screen.h"
#include "game/game.h"
#include "game/settings.h"
#include "hall_of_fame/score_file.h"
#include "hall_of_fame/scores.h"
#include "nodes/neighbours.h"
#include "nodes/pairing.h"
#include "nodes/watchers.h"
#include "platform/platform.h"
#include "terminal/keys.h"
#include "terminal/terminal.h"

namespace program {

// The mode that a valid command line gives; nothing for a bad one.
std::optional<terminal::Mode> parse_command_line(int argc, const char* const argv[]);

// A one-player run's standing at its end, as the log tells it.
struct RunStanding {
    int total = 0;
    int level = 1;
    std::optional<int> place;
};

// Everything a run keeps for its whole life.
struct Program {
    // The caller as the door knows it; nothing known by default.
    Program(platform::Platform& machine, terminal::Mode mode, terminal::Caller caller = {});

    platform::Platform& platform;
    // The caller's screen, written to the machine's output and shown to those who watch the node.
    WatchedOutput watched_output;
    terminal::Terminal term;
    game::RunSettings settings;
    game::BoardScreen board_screen;
    // The game being played, or the last one.
    game::Game game;
    hall_of_fame::Table hall_of_fame;
    // What became of SCORES.DAT when the run's total was entered, for the run's log.
    hall_of_fame::FileOutcome scores_file = hall_of_fame::FileOutcome::none;
    // The run's total and level as they went to the Hall of Fame, and the place the entry took.
    std::optional<RunStanding> entered;
    // The operator's log; nothing when there is none.
    std::optional<std::string> log_path;
    // Where runs of this machine meet for a match, and watchers find the node; nothing when the
    // run meets no one.
    platform::MeetingPlace* meeting_place = nullptr;
    // What the run's waits listen to besides the caller.
    Neighbours neighbours;
    // Whether a caller who chooses two players may play a caller on another node.
    bool matches = false;
    // The match with a caller on another node, once one is on.
    std::unique_ptr<Pairing> pairing;
    // The operators watching the node; nothing while the run is not watched (start_watching).
    std::unique_ptr<Watchers> watchers;
};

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
int usage_error(Program& p);
// The whole run after a valid command line; returns the exit status to end the process with,
// everything written handed to the device.
int run(Program& p);
// The seed of a run: the time of day in seconds, with the process's number and a steady clock
// reading in nanoseconds mixed in, so that runs started in the same second play apart. With both
// 0 the seed is the time of day's low 32 bits.
unsigned run_seed(std::int64_t time_of_day, unsigned process_id, std::int64_t steady_ns);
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

// The games of the run with the level rule between them; the level is lowered after a lost
// one-player game and after a confirmed quit. A caller whose time runs out or who is idle too
// long leaves the level as a quit would in a game, and as a No would at "Continue? ". Returns how
// the last game stopped.
terminal::Waited<game::GameEnd> main_loop(Program& p);
// Whether another one-player game follows the one just played; adds Blue's won points to the
// total first.
terminal::Waited<bool> ask_continue(Program& p, const game::Match& match);
// Enters the run's total (update_scores), which the run then no longer holds, and shows the
// Hall of Fame until a key is pressed.
terminal::Waited<> show_hall_of_fame(Program& p);
terminal::Waited<> exit_screen(Program& p);

}  // namespace program

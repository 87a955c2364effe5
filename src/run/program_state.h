// The state of a run: the Program, everything a run keeps for its whole life, which the run's
// stages share.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "door/run_log.h"
#include "game/board_screen.h"
#include "game/game.h"
#include "game/settings.h"
#include "hall_of_fame/score_file.h"
#include "hall_of_fame/scores.h"
#include "league/answers.h"
#include "league/league_board.h"
#include "nodes/neighbours.h"
#include "nodes/pairing.h"
#include "nodes/watchers.h"
#include "platform/platform.h"
#include "terminal/terminal.h"

namespace run {

// A one-player run's standing at its end, as the log tells it.
struct RunStanding {
    int total = 0;
    int level = 1;
    std::optional<int> place;
};

// A one-player run on a board with a league: its record number, the seed its deals come from,
// and whether its record is written.
struct LeagueRun {
    std::uint64_t sequence = 0;
    std::uint32_t seed = 0;
    bool written = false;
};

// Everything a run keeps for its whole life.
struct Program {
    // The caller as the door knows it; nothing known by default.
    Program(platform::Platform& machine, terminal::Mode mode, terminal::Caller caller = {});

    platform::Platform& platform;
    // The caller's screen, written to the machine's output and shown to those who watch the node.
    nodes::WatchedOutput watched_output;
    terminal::Terminal term;
    game::RunSettings settings;
    game::BoardScreen board_screen;
    // The game being played, or the last one.
    game::Game game;
    hall_of_fame::Table hall_of_fame;
    // What became of SCORES.DAT when the run's total was entered, for the run's log.
    hall_of_fame::FileOutcome scores_file = hall_of_fame::FileOutcome::none;
    std::string scores_cause;  // why, as the machine said it; empty when it did not say
    // The run's total and level as they went to the Hall of Fame, and the place the entry took in
    // SCORES.DAT (none when the file does not keep it).
    std::optional<RunStanding> entered;
    // The board's league folder and the Folders that reach it, once find_league has found where
    // it would stand; nothing where the machine gives none. The league itself once join_league
    // has opened it, and this run's part in it when it is a league run.
    platform::Folders* folders = nullptr;
    std::optional<std::string> league_folder;
    std::optional<league::LeagueBoard> league;
    std::optional<LeagueRun> league_run;
    // What the player of a league run answered, in order, for the run's league record: kept only
    // in a one-player run on a board with a league (keep_answers), nothing otherwise.
    std::optional<std::vector<league::Answer>> answers;
    // Blue's jumps of the game in progress while the answers are kept.
    std::vector<game::Move> blue_jumps;
    // The operator's log; its path is nothing when there is none.
    door::RunLog log;
    // Where runs of this machine meet for a match, and watchers find the node; nothing when the
    // run meets no one.
    platform::MeetingPlace* meeting_place = nullptr;
    // What the run's waits listen to besides the caller.
    nodes::Neighbours neighbours;
    // Whether a caller who chooses two players may play a caller on another node.
    bool matches = false;
    // The match with a caller on another node, once one is on.
    std::unique_ptr<nodes::Pairing> pairing;
    // The operators watching the node; nothing while the run is not watched (start_watching).
    std::unique_ptr<nodes::Watchers> watchers;
};

}  // namespace run

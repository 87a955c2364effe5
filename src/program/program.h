// The spine of a run: command line, the main loop over games and levels, and the two orderly
// ends of a run (a bad command line and the exit screen).
#pragma once

#include <cstdint>

#include "game/game.h"
#include "hall_of_fame/scores.h"
#include "platform/platform.h"
#include "terminal/terminal.h"

namespace program {

struct CommandLine {
    bool valid = false;
    std::int16_t local_mode = 1;
    std::int16_t com_port = 0;  // 1-4 in remote mode
    std::int16_t com_base = 0;  // the I/O base address of that port's UART
};

CommandLine parse_command_line(int argc, const char* const argv[]);

// Everything a run keeps for its whole life.
struct Program {
    explicit Program(platform::Platform& machine);

    platform::Platform& platform;
    terminal::Terminal term;
    game::Game game;
    hall_of_fame::Table hall_of_fame;
    std::int16_t com_base = 0;
};

// Shows the bad-command-line message and ends the run with exit code 1.
[[noreturn]] void usage_error(terminal::Terminal& t);
// The run after a valid command line: seeding, set-up, the games, the Hall of Fame, the exit.
[[noreturn]] void run(Program& p, const CommandLine& command_line);
void main_loop(Program& p);
int ask_continue(Program& p);
void show_hall_of_fame(Program& p);
[[noreturn]] void exit_screen(Program& p);

}  // namespace program

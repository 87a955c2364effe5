/*
 * Wires a run's parts to one another, with one neighbours object serving both the terminal's news
 * and the game's chat.
 */
#include "run/program_state.h"

#include <utility>

#include "terminal/limits.h"

namespace run {

// Members initialise in the class's declaration order, so each must stay declared after those it
// is given.
Program::Program(platform::Platform& machine, terminal::Mode mode, terminal::Caller caller)
    : platform(machine),
      watched_output(machine.output),
      term(machine.console, watched_output, machine.carrier, mode),
      board_screen{term, machine.clock, machine.local_screen},
      game{settings, board_screen, machine.random, {}},
      neighbours(machine.console) {
    term.caller = std::move(caller);
    term.news = &neighbours;
    game.chat.hearer = &neighbours;
    terminal::start_limits(term, machine.clock);
}

}  // namespace run

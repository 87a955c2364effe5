// A whole program on the fakes, and a scripted player that answers whatever the screen asks.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fakes.h"
#include "game/board.h"
#include "game/settings.h"
#include "run/program.h"
#include "terminal/terminal.h"

namespace testing_support {

// How many times `needle` stands in `haystack`, overlapping ones included.
inline std::size_t count_of(const std::string& haystack, const std::string& needle) {
    std::size_t count = 0;
    for (std::size_t at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + 1)) {
        ++count;
    }
    return count;
}

struct ProgramRig : Rig {
    // Local mode, and a caller the run knows nothing of, unless told otherwise.
    explicit ProgramRig(terminal::Mode mode = {}, terminal::Caller caller = {})
        : p(platform, mode, std::move(caller)) {}

    run::Program p;

    // The screen as the program's output leaves it.
    VirtualScreen& view() {
        terminal::flush(p.term);
        return screen();
    }
    // Flushes the program's output and returns everything written so far.
    const std::string& written() {
        terminal::flush(p.term);
        return output.bytes();
    }
    // Everything the program has written, whether it has gone out yet or not.
    std::string sent() const { return output.bytes() + p.term.pending; }
};

// The mode of a remote caller on a port (1-4), as the command line gives it.
inline terminal::Mode remote_mode(int port) {
    return terminal::Mode{static_cast<std::int16_t>(port)};
}

// Answers whatever the screen asks once the typed script runs dry: a turn prompt with the first
// legal jump in board order, typed as cursor keys; "Continue? " from a list of answers; the Hall
// of Fame's name question; every "Press any key to continue" with a blank. A screen it does not
// know gets no key. It hangs up for good at the first screen that `hang_up_when` picks.
class ScriptedPlayer {
  public:
    explicit ScriptedPlayer(ProgramRig& rig);

    std::string continue_answers;  // one key per question; "n" once they run out
    std::string hall_of_fame_name = "\r";
    std::string before_next_move;  // typed once at the next turn prompt, before the move
    int quit_in_game = 0;          // "qy" at the first turn of this game (1 = the first)
    std::function<bool(const VirtualScreen&)> hang_up_when;
    // The signal that the console records at that screen instead of finding the line gone (0:
    // the line is gone).
    int signal_at_hang_up = 0;
    // The winner after each game, as the tally left it: nothing for a tie.
    std::vector<std::optional<game::Side>> winners;
    std::vector<int> blue_scores;  // Blue's score after each game
    int turns = 0;
    int questions = 0;
    bool hung_up = false;
    // Everything the program had written when the player hung up.
    std::string sent_at_hang_up;

  private:
    void arm();
    void answer();
    void record_result();
    ProgramRig& rig_;
    bool result_recorded_ = false;
    game::Move chosen_;
};

}  // namespace testing_support

// A whole program on the fakes, and a scripted player that answers whatever the screen asks.
#pragma once

#include <string>
#include <vector>

#include "fakes.h"
#include "program/program.h"
#include "terminal/terminal.h"

namespace testing_support {

struct ProgramRig : Rig {
    program::Program p{platform};

    // The screen as the program's output leaves it.
    VirtualScreen& view() {
        terminal::flush(p.term);
        return screen();
    }
};

// Answers whatever the screen asks once the typed script runs dry: a turn prompt with the first
// legal jump in board order, typed as cursor keys; "Continue? " from a list of answers; the Hall
// of Fame's name question; every "Press any key to continue" with a blank.
class ScriptedPlayer {
  public:
    explicit ScriptedPlayer(ProgramRig& rig);

    std::string continue_answers;  // one key per question; "n" once they run out
    std::string hall_of_fame_name = "\r";
    std::string before_next_move;  // typed once at the next turn prompt, before the move
    std::vector<int> winners;      // `winner` after each game, as the tally left it
    int turns = 0;
    int questions = 0;

  private:
    void arm();
    void answer();
    void record_result();
    ProgramRig& rig_;
    bool result_recorded_ = false;
};

}  // namespace testing_support

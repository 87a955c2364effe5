#include "program/program.h"

#include "game/board_screen.h"
#include "game/rules.h"
#include "hall_of_fame/screen.h"
#include "program/setup.h"
#include "terminal/keys.h"
#include "terminal/product.h"
#include "terminal/screen.h"

namespace program {
namespace {

struct Port {
    char digit;
    std::int16_t base;
};
constexpr Port PORTS[] = {{'1', 0x3F8}, {'2', 0x2F8}, {'3', 0x3E8}, {'4', 0x2E8}};

}  // namespace

CommandLine parse_command_line(int argc, const char* const argv[]) {
    CommandLine command_line;
    if (argc > 2) {
        return command_line;
    }
    if (argc < 2) {
        command_line.valid = true;
        return command_line;
    }
    const char* argument = argv[1];
    if (argument[0] != 'p' && argument[0] != 'P') {
        return command_line;
    }
    command_line.local_mode = 0;
    for (std::size_t i = 0; i < std::size(PORTS); ++i) {
        if (argument[1] == PORTS[i].digit) {
            command_line.valid = true;
            command_line.com_port = static_cast<std::int16_t>(i + 1);
            command_line.com_base = PORTS[i].base;
        }
    }
    return command_line;
}

Program::Program(platform::Platform& machine)
    : platform(machine),
      term(machine.console, machine.output, machine.carrier, machine.process),
      game(term, machine.random, machine.clock, machine.local_screen) {
    game.leave_run = [this] {
        show_hall_of_fame(*this);
        exit_screen(*this);
    };
}

void usage_error(terminal::Terminal& t) {
    terminal::new_lines(t, 3);
    terminal::put_text(t, 14, "Incorrect parameter specification");
    terminal::new_line(t);
    terminal::put_text(t, 7, "Please read SETUP.DOC for proper usage.");
    terminal::new_lines(t, 3);
    terminal::end_run(t, 1);
}

void run(Program& p, const CommandLine& command_line) {
    p.term.local_mode = command_line.local_mode != 0;
    p.game.local_mode = command_line.local_mode;
    p.game.com_port = command_line.com_port;
    p.com_base = command_line.com_base;

    p.platform.random.seed(static_cast<unsigned>(p.platform.clock.now_seconds() & 0xFFFF));
    intro_and_setup(p);
    p.game.level = 1;
    p.game.stop_playing = 0;
    terminal::set_color(p.term, 7, 0);
    terminal::clear_screen(p.term);
    main_loop(p);
    if (p.game.players == 1 && p.game.winner == game::PLAYER_RED) {
        --p.game.level;
    }
    show_hall_of_fame(p);
    exit_screen(p);
}

void main_loop(Program& p) {
    game::Game& g = p.game;
    while (g.stop_playing == 0) {
        if (g.total_score != 0) {
            game::clear_side_panels(g);
        }
        if (g.speed_mode == 0) {
            game::draw_board_screen(g);
        }
        game::setup_board(g);
        game::play_game(g);
        game::final_tally(g);
        if (ask_continue(p) == 0) {
            g.stop_playing = 1;
            terminal::press_any_key(p.term);
        } else if (g.winner == game::PLAYER_BLUE) {
            ++g.level;
        }
    }
}

int ask_continue(Program& p) {
    game::Game& g = p.game;
    if (g.players == 2 || g.winner == game::PLAYER_RED) {
        return 0;
    }
    if (g.winner == game::PLAYER_BLUE) {
        g.total_score = game::add_points(g.total_score, g.score[game::PLAYER_BLUE]);
    }
    terminal::put_text_at(p.term, 34, 24, 2, "Continue? ");
    const int answer = terminal::confirm_default_yes(p.term);
    terminal::put_text_at(p.term, 34, 24, 0, terminal::blanks(answer == 1 ? 14 : 15));
    return answer;
}

void show_hall_of_fame(Program& p) {
    hall_of_fame::Contender contender{p.game.players, p.game.total_score, p.game.level,
                                      p.game.player_name[game::PLAYER_BLUE]};
    hall_of_fame::show_hall_of_fame(p.term, p.platform.files, p.hall_of_fame, contender);
}

void exit_screen(Program& p) {
    terminal::set_color(p.term, 7, 0);
    terminal::clear_screen(p.term);
    show_version_screen(p);
    int row = 16;
    for (const std::string_view line : terminal::MAKERS_INFORMATION) {
        terminal::put_text_at(p.term, 17, row, row == 16 ? 15 : 8, line);
        ++row;
    }
    terminal::press_any_key(p.term);
    terminal::set_color(p.term, 7, 0);
    terminal::end_run(p.term, 0);
}

}  // namespace program

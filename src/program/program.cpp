/*
 * Drives one run from the command line to the exit code. parse_command_line yields the settings,
 * Program ties terminal, board screen and game to one platform, and run takes them through
 * seeding, set-up, the games, the Hall of Fame and the exit screen. A lost line travels back up as
 * a return value, so the process is left only through exit_with. The settings carry level and
 * total score from game to game, and main_loop leaves them as the Hall of Fame is to show them.
 */
#include "program/program.h"

#include <cstdlib>

#include "game/play.h"
#include "hall_of_fame/screen.h"
#include "program/setup.h"
#include "terminal/keys.h"
#include "terminal/palette.h"
#include "terminal/product.h"
#include "terminal/screen.h"

namespace program {
namespace {

namespace colour = terminal::colour;

// Indexed by port - 1, so port 1 is matched by '1'.
constexpr char PORT_DIGITS[] = "1234";

// Flushes first, because output still held by the terminal would be lost with the process. The
// abort keeps the noreturn promise.
[[noreturn]] void exit_with(Program& p, int code) {
    terminal::flush(p.term);
    p.platform.process.exit(code);
    std::abort();  // an exit that returned
}

}  // namespace

// No argument gives the default settings, and more than one gives nothing. "p3" or "P3" turns
// local mode off and sets com_port to 3.
std::optional<game::RunSettings> parse_command_line(int argc, const char* const argv[]) {
    game::RunSettings settings;
    if (argc > 2) {
        return std::nullopt;
    }
    if (argc < 2) {
        return settings;
    }
    const char* argument = argv[1];
    // An empty argument fails here on its terminator. A lone "p" passes, but its terminator
    // matches no digit below, so nothing past the end is read.
    if (argument[0] != 'p' && argument[0] != 'P') {
        return std::nullopt;
    }
    for (int port = 1; port <= 4; ++port) {
        if (argument[1] == PORT_DIGITS[port - 1]) {
            settings.local_mode = false;
            settings.com_port = static_cast<std::int16_t>(port);
            return settings;
        }
    }
    return std::nullopt;
}

Program::Program(platform::Platform& machine, const game::RunSettings& run_settings)
    : platform(machine),
      term(machine.console, machine.output, machine.carrier),
      settings(run_settings),
      board_screen{term, machine.clock, machine.local_screen},
      game{settings, board_screen, machine.random, {}} {
    // Taken once from the settings; a later change of local_mode would not reach the terminal by
    // itself.
    term.remote = !settings.local_mode;
}

void usage_error(Program& p) {
    terminal::Terminal& t = p.term;
    terminal::new_lines(t, 3);
    terminal::put_text(t, colour::YELLOW, "Incorrect parameter specification");
    terminal::new_line(t);
    terminal::put_text(t, colour::LIGHT_GREY, "Please read SETUP.DOC for proper usage.");
    terminal::new_lines(t, 3);
    exit_with(p, 1);
}

void run(Program& p) {
    end_run(p, play_run(p));
}

RunEnd play_run(Program& p) {
    // Only the low 16 bits of the time are kept, so there are 65536 seeds and they repeat after
    // about 18 hours. This must come before anything draws a number.
    p.platform.random.seed(static_cast<unsigned>(p.platform.clock.now_seconds() & 0xFFFF));
    if (!intro_and_setup(p)) {
        return RunEnd::line_gone;
    }
    p.settings.level = 1;
    terminal::set_color(p.term, colour::LIGHT_GREY, colour::BLACK);
    terminal::clear_screen(p.term);
    // The order matters: each step runs only if the line survived the one before. A quit game
    // still leads to the Hall of Fame and the exit screen.
    if (main_loop(p) == game::GameEnd::line_gone || !show_hall_of_fame(p) || !exit_screen(p)) {
        return RunEnd::line_gone;
    }
    return RunEnd::finished;
}

void end_run(Program& p, RunEnd end) {
    exit_with(p, end == RunEnd::finished ? 0 : 1);
}

// Plays games until one is quit, the line goes or no further game follows. Afterwards a quit or a
// loss to the computer has taken one level off: losing at level 4 leaves 3, while winning level 4
// and declining to go on leaves 4.
game::GameEnd main_loop(Program& p) {
    game::RunSettings& settings = p.settings;
    game::Game& g = p.game;
    for (;;) {
        if (settings.total_score != 0) {
            game::clear_side_panels(g.screen);
        }
        if (!g.screen.speed_mode) {
            game::draw_board_screen(g.screen, settings);
        }
        game::setup_board(g);
        const game::GameEnd end = game::play_game(g);
        if (end == game::GameEnd::quit) {
            // The level being played was not completed; quitting the very first game therefore
            // leaves level 0.
            --settings.level;
        }
        if (end != game::GameEnd::over) {
            return end;
        }
        game::final_tally(g);
        const std::optional<bool> another = ask_continue(p, g.match);
        if (!another) {
            return game::GameEnd::line_gone;
        }
        if (!*another) {
            break;
        }
        // Only a win by blue moves up. A game won by neither side is followed by another at the
        // same level.
        if (g.match.winner == game::PLAYER_BLUE) {
            ++settings.level;
        }
    }
    if (!terminal::press_any_key(p.term)) {
        return game::GameEnd::line_gone;
    }
    if (settings.players == 1 && g.match.winner == game::PLAYER_RED) {
        --settings.level;
    }
    return game::GameEnd::over;
}

// Gives false without asking when two play or red has won, and nothing when the line goes during
// the question. Blue's points are added before the question, so declining does not lose them.
std::optional<bool> ask_continue(Program& p, const game::Match& match) {
    game::RunSettings& settings = p.settings;
    if (settings.players == 2 || match.winner == game::PLAYER_RED) {
        return false;
    }
    if (match.winner == game::PLAYER_BLUE) {
        settings.total_score =
            game::add_points(settings.total_score, match.score[game::PLAYER_BLUE]);
    }
    terminal::put_text_at(p.term, 34, 24, colour::GREEN, "Continue? ");
    const std::optional<bool> answer = terminal::confirm_default_yes(p.term);
    if (answer) {
        terminal::put_text_at(p.term, 34, 24, colour::BLACK, terminal::blanks(*answer ? 14 : 15));
    }
    return answer;
}

// The contender is filled in before the reset, so the table gets the finished run's score and
// level. Only the blue player's name is entered. When the line is lost, the settings stay as they
// were.
bool show_hall_of_fame(Program& p) {
    game::RunSettings& settings = p.settings;
    const hall_of_fame::Contender contender{
        settings.players, settings.total_score, settings.level,
        hall_of_fame::HofName(settings.player_name[game::PLAYER_BLUE].text())};
    if (!hall_of_fame::show_hall_of_fame(p.term, p.platform.files, p.hall_of_fame, contender)
             .line_kept) {
        return false;
    }
    settings.total_score = 0;
    settings.level = 1;
    return true;
}

bool exit_screen(Program& p) {
    terminal::set_color(p.term, colour::LIGHT_GREY, colour::BLACK);
    terminal::clear_screen(p.term);
    show_version_screen(p);
    // The first line stands on row 16 in white, the others below it in dark grey.
    int row = 16;
    for (const std::string_view line : terminal::MAKERS_INFORMATION) {
        terminal::put_text_at(p.term, 17, row, row == 16 ? colour::WHITE : colour::DARK_GREY, line);
        ++row;
    }
    if (!terminal::press_any_key(p.term)) {
        return false;
    }
    terminal::set_color(p.term, colour::LIGHT_GREY, colour::BLACK);
    return true;
}

}  // namespace program

/*
 * Takes the player from the first prompt to the point where a game can start. intro_and_setup runs
 * the steps in order: start prompt, title screen with the offer of instructions, number of
 * players, names. The answers are left in p.game for the game to use. Text goes to fixed columns
 * and rows, so a changed wording can also mean changed coordinates. The title and version drawing
 * also serves the exit screen.
 */
#include "program/setup.h"

#include <cstring>

#include "program/instructions.h"
#include "program/program.h"
#include "terminal/keys.h"
#include "terminal/product.h"
#include "terminal/screen.h"

namespace program {
namespace {

// draw_title_boxes writes its borders out for eight boxes, so a title of another length needs new
// borders too.
constexpr std::string_view TITLE_LETTERS = "TANGORYL";
constexpr const char* DEFAULT_NAME[2] = {"Player 1", "Player 2"};
constexpr const char* COMPUTER_NAME = "Tangoryl";

// Reads a name at (column, row); an empty answer gives the default, printed where a typed
// name would have stood.
void ask_name(Program& p, game::PlayerName& name, const char* default_name, int column, int row) {
    terminal::set_color(p.term, 7, 0);
    terminal::read_line(p.term, name, game::NAME_LENGTH);
    // The cursor goes back to the start of the field because read_line has moved it. strcpy checks
    // no length, so a default must fit the name together with its terminator.
    if (name[0] == '\0') {
        terminal::goto_xy(p.term, column, row);
        std::strcpy(name, default_name);
        terminal::send(p.term, name);
        terminal::new_line(p.term);
    }
    // Ends the text inside the array whatever was read; the array therefore needs NAME_LENGTH + 1
    // places.
    name[game::NAME_LENGTH] = '\0';
}

}  // namespace

void start_prompt(Program& p) {
    terminal::Terminal& t = p.term;
    terminal::put_text_at(t, 13, 10, 3, "Activate ");
    terminal::put_text(t, 11, "[NUM LOCK]");
    terminal::put_text(t, 3, " key and press ");
    terminal::put_text(t, 11, "[SPACEBAR]");
    terminal::put_text(t, 3, " to begin.");
    // Slash or space goes on; which of them was pressed makes no difference.
    terminal::choose_key(t, "/ ");
}

void draw_title_boxes(Program& p) {
    terminal::Terminal& t = p.term;
    terminal::put_text_at(t, 17, 3, 8,
                          terminal::cp437("┌───┐ ┌───┐ ┌───┐ ┌───┐ ┌───┐ ┌───┐ ┌───┐ ┌───┐"));
    terminal::put_text_at(t, 17, 4, 8, terminal::cp437("│ "));
    // Each step prints a letter and five more characters, so letter i lands in column 19 + 6 x i:
    // 19 for the first, 61 for the last. The last one closes its box without opening another.
    for (std::size_t i = 0; i < TITLE_LETTERS.size(); ++i) {
        terminal::put_text(t, 11, TITLE_LETTERS.substr(i, 1));
        terminal::put_text(t, 8, terminal::cp437(i + 1 < TITLE_LETTERS.size() ? " │ │ " : " │"));
    }
    terminal::put_text_at(t, 17, 5, 8,
                          terminal::cp437("└───┘ └───┘ └───┘ └───┘ └───┘ └───┘ └───┘ └───┘"));
}

void show_version_screen(Program& p) {
    terminal::Terminal& t = p.term;
    draw_title_boxes(p);
    terminal::put_text_at(t, 17, 7, 8, "Version ");
    terminal::print(t, "%.2f", static_cast<double>(terminal::program_version));
    if (terminal::prerelease_mark) {
        terminal::put_text(t, 8, terminal::cp437("ß"));
    }
    terminal::put_text_at(t, 17, 9, 7, terminal::MAKERS_NOTICE);
}

void intro_and_setup(Program& p) {
    terminal::Terminal& t = p.term;
    game::Game& g = p.game;
    terminal::set_color(t, 7, 0);
    terminal::clear_screen(t);
    start_prompt(p);
    terminal::clear_screen(t);

    // The instructions take over the whole screen, so each return from them redraws the title and
    // asks again. Only a "no" leads on.
    for (;;) {
        terminal::clear_screen(t);
        show_version_screen(p);
        terminal::put_text_at(t, 17, 21, 2, "Do you need instructions? ");
        const int wants_instructions = terminal::confirm_default_no(t);
        // The question is 26 characters long; 30 blanks also cover the answer beside it.
        terminal::put_text_at(t, 17, 21, 0, terminal::blanks(30));
        if (wants_instructions == 0) {
            break;
        }
        instructions_menu(t, p.platform.files);
    }

    terminal::put_text_at(t, 17, 14, 3, "Number of players? ");
    terminal::put_text(t, 11, "(1/2) ");
    // Anything but '2' counts as one player, so players is 1 or 2 from here on.
    g.players = terminal::choose_key(t, "12") == '2' ? 2 : 1;
    terminal::put_int(t, 3, g.players);

    if (g.players == 1) {
        terminal::put_text_at(t, 17, 16, 9, "Player's name: ");
        // The prompt's 15 characters start in column 17, so the name begins in column 32. The
        // 19-character prompts below give 36 in the same way.
        terminal::goto_xy(t, 32, 16);
        // The computer takes red and the person blue, the sides on which scoring and levels in the
        // main loop depend.
        std::strcpy(g.player_name[game::PLAYER_RED], COMPUTER_NAME);
        ask_name(p, g.player_name[game::PLAYER_BLUE], DEFAULT_NAME[0], 32, 16);
        return;
    }
    terminal::put_text_at(t, 17, 16, 9, "Player one's name: ");
    terminal::goto_xy(t, 36, 16);
    ask_name(p, g.player_name[game::PLAYER_BLUE], DEFAULT_NAME[0], 36, 16);
    terminal::put_text_at(t, 17, 18, 12, "Player two's name: ");
    terminal::goto_xy(t, 36, 18);
    ask_name(p, g.player_name[game::PLAYER_RED], DEFAULT_NAME[1], 36, 18);
}

}  // namespace program

/*
 * Takes the caller from the start prompt to filled-in run settings: the number of players, then
 * blue's name for player one and red's for the second player or the computer. Every wait for a key
 * can be stopped, and the stop is handed up at once, so no later question is asked and the
 * settings may be only partly filled. A two-player run may pass through the lobby first; a match
 * made there ends the set-up before red's name is asked for.
 */
#include "run/setup.h"

#include <optional>
#include <string>

#include "door/door_settings.h"
#include "game/side_look.h"
#include "run/instructions.h"
#include "run/lobby.h"
#include "run/program_state.h"
#include "run/version_screen.h"
#include "terminal/keys.h"
#include "terminal/palette.h"
#include "terminal/product.h"
#include "terminal/screen.h"

namespace run {
namespace {

namespace colour = terminal::colour;

// Prompts start here, and the name columns below follow from it: "Player's name: " has 15
// characters, so its answer stands at 17 + 15 = 32, and "Player one's name: " has 19, giving 36.
// Changing a prompt or this column means changing those numbers too.
constexpr int SCREEN_LEFT = 17;

// Reads a name at (column, row); an empty answer gives the default, printed where a typed name
// would have stood.
terminal::Waited<> ask_name(terminal::Terminal& t, game::PlayerName& name,
                            std::string_view default_name, int column, int row) {
    // The caller must have put the cursor at (column, row) already: the position is used here only
    // to print the default. A stopped wait leaves the name as it was.
    terminal::set_color(t, colour::LIGHT_GREY, colour::BLACK);
    const terminal::Waited<std::string> typed =
        terminal::read_line(t, game::PlayerName::MAX_LENGTH);
    if (!typed) {
        return typed.stop();
    }
    name = game::PlayerName(*typed);
    // The cursor goes back to the answer's place, wherever read_line left it, and the line is then
    // ended after the default.
    if (typed->empty()) {
        terminal::goto_xy(t, column, row);
        name = game::PlayerName(default_name);
        terminal::send(t, name.text());
        terminal::new_line(t);
    }
    return terminal::Done{};
}

// The caller's alias as a player's name (caller_player_name): a control byte would act on the
// caller's terminal instead of showing, so it shows as '?'.
game::PlayerName name_of_alias(const std::string& alias) {
    std::string shown;
    for (const char c : alias) {
        // Plain char may be signed: without the cast a byte such as 0x81 would count as -127, fall
        // below 32 and turn into '?', losing accented letters.
        const auto byte = static_cast<unsigned char>(c);
        shown += byte < 32 || byte == 127 ? '?' : c;
    }
    return door::caller_player_name(shown);
}

// Player one's name: the caller's alias when the run knows it, printed where a typed name would
// have stood; otherwise asked for.
terminal::Waited<> name_player_one(Program& p, int column, int row) {
    game::PlayerName& name = p.settings.player_name[game::Side::blue];
    // This test must come before the alias is dereferenced below. Without a known name the
    // question falls to ask_name, which relies on the cursor set by intro_and_setup.
    if (!terminal::knows_name(p.term.caller)) {
        return ask_name(p.term, name, terminal::DEFAULT_PLAYER_NAMES[0], column, row);
    }
    name = name_of_alias(*p.term.caller.alias);
    terminal::set_color(p.term, colour::LIGHT_GREY, colour::BLACK);
    terminal::goto_xy(p.term, column, row);
    terminal::send(p.term, name.text());
    terminal::new_line(p.term);
    return terminal::Done{};
}

// The set-up screen as it stood before the lobby, for a second player at this keyboard.
void redraw_two_players(Program& p) {
    terminal::Terminal& t = p.term;
    terminal::set_color(t, colour::LIGHT_GREY, colour::BLACK);
    terminal::clear_screen(t);
    show_version_screen(t);
    terminal::put_text_at(t, SCREEN_LEFT, 14, colour::CYAN, "Number of players? ");
    terminal::put_text(t, colour::LIGHT_CYAN, "(1/2) ");
    // The answer is a fixed 2, as only a two-player set-up comes back from the lobby to this
    // screen.
    terminal::put_int(t, colour::CYAN, 2);
    terminal::put_text_at(t, SCREEN_LEFT, 16, game::look_of(game::Side::blue).colour,
                          "Player one's name: ");
    // Blue's name must be settled by now; it is printed from the settings and not asked for again.
    terminal::put_text_at(t, 36, 16, colour::LIGHT_GREY,
                          p.settings.player_name[game::Side::blue].text());
}

}  // namespace

terminal::Waited<> start_prompt(terminal::Terminal& t) {
    terminal::put_text_at(t, 13, 10, colour::CYAN, "Activate ");
    terminal::put_text(t, colour::LIGHT_CYAN, "[NUM LOCK]");
    terminal::put_text(t, colour::CYAN, " key and press ");
    terminal::put_text(t, colour::LIGHT_CYAN, "[SPACEBAR]");
    terminal::put_text(t, colour::CYAN, " to begin.");
    // A slash is taken as well as the space that the prompt names, and which of the two was
    // pressed is not passed on.
    const terminal::Waited<char> key = terminal::choose_key(t, "/ ");
    if (!key) {
        return key.stop();
    }
    return terminal::Done{};
}

terminal::Waited<> intro_and_setup(Program& p) {
    terminal::Terminal& t = p.term;
    game::RunSettings& settings = p.settings;
    terminal::set_color(t, colour::LIGHT_GREY, colour::BLACK);
    terminal::clear_screen(t);
    if (const terminal::Waited<> started = start_prompt(t); !started) {
        return started;
    }
    terminal::clear_screen(t);

    // Each pass redraws the version screen, so reading the instructions leads back to the same
    // question; only a No leaves the loop, with that screen still up for the questions that
    // follow.
    for (;;) {
        terminal::clear_screen(t);
        show_version_screen(t);
        terminal::put_text_at(t, SCREEN_LEFT, 21, colour::GREEN, "Do you need instructions? ");
        const terminal::Waited<bool> wants_instructions = terminal::confirm_default_no(t);
        if (!wants_instructions) {
            return wants_instructions.stop();
        }
        // The question takes 26 columns, so 30 blanks wipe it and leave four more for an answer
        // shown after it.
        terminal::put_text_at(t, SCREEN_LEFT, 21, colour::BLACK, terminal::blanks(30));
        if (!*wants_instructions) {
            break;
        }
        if (const terminal::Waited<> read = instructions_menu(t, p.platform.files); !read) {
            return read;
        }
    }

    terminal::put_text_at(t, SCREEN_LEFT, 14, colour::CYAN, "Number of players? ");
    terminal::put_text(t, colour::LIGHT_CYAN, "(1/2) ");
    const terminal::Waited<char> players = terminal::choose_key(t, "12");
    if (!players) {
        return players.stop();
    }
    settings.players = *players == '2' ? 2 : 1;
    terminal::put_int(t, colour::CYAN, settings.players);

    const auto& defaults = terminal::DEFAULT_PLAYER_NAMES;
    if (settings.players == 1) {
        terminal::put_text_at(t, SCREEN_LEFT, 16, game::look_of(game::Side::blue).colour,
                              "Player's name: ");
        terminal::goto_xy(t, 32, 16);
        // Red is named before the wait for blue's name, so the computer's name is set even if that
        // wait is stopped.
        settings.player_name[game::Side::red] = terminal::COMPUTER_NAME;
        return name_player_one(p, 32, 16);
    }
    terminal::put_text_at(t, SCREEN_LEFT, 16, game::look_of(game::Side::blue).colour,
                          "Player one's name: ");
    terminal::goto_xy(t, 36, 16);
    if (const terminal::Waited<> named = name_player_one(p, 36, 16); !named) {
        return named;
    }
    // Two tests of one result: an empty `matched` means that the wait was stopped, while a false
    // value inside it means no match, so the second player is at this keyboard and the screen has
    // to be put back for the next question.
    if (p.matches && p.meeting_place != nullptr) {
        const terminal::Waited<bool> matched = choose_opponent(p);
        if (!matched) {
            return matched.stop();
        }
        if (*matched) {
            return terminal::Done{};
        }
        redraw_two_players(p);
    }
    terminal::put_text_at(t, SCREEN_LEFT, 18, game::look_of(game::Side::red).colour,
                          "Player two's name: ");
    terminal::goto_xy(t, 36, 18);
    return ask_name(t, settings.player_name[game::Side::red], defaults[1], 36, 18);
}

}  // namespace run

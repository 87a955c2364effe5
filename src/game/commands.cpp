#include "game/commands.h"

#include <cstdint>
#include <string>

#include "terminal/keys.h"
#include "terminal/screen.h"

namespace game {
namespace {

constexpr int CHAT_X = 2;
constexpr int CHAT_TYPING_X = 3;
constexpr int CHAT_HEADER_ROW = 23;
constexpr int CHAT_ROW = 24;
constexpr int CHAT_FOREGROUND = 0;
constexpr int CHAT_BACKGROUND = 3;

constexpr int QUIT_X = 30;
constexpr int QUIT_Y = 24;
constexpr int QUIT_COLOUR = 2;
constexpr int QUIT_WIDTH = 25;  // the question and the longest answer

void blank_chat_row(Game& g, int row) {
    terminal::goto_xy(g.term, CHAT_X, row);
    terminal::print(g.term, "%78.78s", " ");
}

// Reads one chat line at the start of a row; true when it ends chat mode.
bool read_chat_line(Game& g, int row) {
    char line[CHAT_LINE_LENGTH + 1] = {};
    terminal::goto_xy(g.term, CHAT_TYPING_X, row);
    terminal::read_line(g.term, line, CHAT_LINE_LENGTH);
    return is_chat_exit(line) == 1;
}

}  // namespace

void show_key_help(Game& g, int player) {
    const bool blue = player == PLAYER_BLUE;
    const int c = blue ? 9 : 12;
    const int d = blue ? 1 : 4;
    const int keypad_x = blue ? 2 : 74;
    const int words_x = blue ? 9 : 67;
    terminal::Terminal& t = g.term;

    terminal::goto_xy(t, keypad_x, 19);
    terminal::put_text(t, c, "7 8 9");
    terminal::goto_xy(t, keypad_x, 20);
    terminal::put_text(t, c, "4 ");
    terminal::put_text(t, 8, terminal::cp437("■ "));
    terminal::put_text(t, c, "6");
    terminal::goto_xy(t, keypad_x, 21);
    terminal::put_text(t, c, "1 2 3");

    struct Word {
        int row;
        const char* first;
        const char* rest;
    };
    constexpr Word WORDS[] = {
        {19, "Q", "uit"}, {20, "R", "edraw"}, {21, "S", "peed"}, {22, "C", "hat"}};
    for (const Word& word : WORDS) {
        terminal::goto_xy(t, words_x, word.row);
        terminal::put_text(t, c, word.first);
        terminal::put_text(t, d, word.rest);
    }
}

void chat_mode(Game& g) {
    terminal::Terminal& t = g.term;
    terminal::set_color(t, CHAT_FOREGROUND, CHAT_BACKGROUND);
    terminal::goto_xy(t, CHAT_X, CHAT_HEADER_ROW);
    terminal::print(t, "%-78.78s", " Chat mode on. [*] to exit.");
    blank_chat_row(g, CHAT_ROW);
    for (;;) {
        terminal::set_color(t, CHAT_FOREGROUND, CHAT_BACKGROUND);
        if (read_chat_line(g, CHAT_ROW)) {
            break;
        }
        blank_chat_row(g, CHAT_HEADER_ROW);
        if (read_chat_line(g, CHAT_HEADER_ROW)) {
            break;
        }
        blank_chat_row(g, CHAT_ROW);
    }
    terminal::set_color(t, 0, 0);
    blank_chat_row(g, CHAT_HEADER_ROW);
    blank_chat_row(g, CHAT_ROW);
}

int is_chat_exit(const char* line) {
    return line != nullptr && line[0] == '*' ? 1 : 0;
}

void confirm_quit(Game& g) {
    terminal::put_text_at(g.term, QUIT_X, QUIT_Y, QUIT_COLOUR, "Quit. Are you sure? ");
    if (terminal::confirm_default_no(g.term) == 1) {
        g.level = static_cast<std::int16_t>(g.level - 1);
        if (g.leave_run) {
            g.leave_run();
        }
        // The way out never comes back; should it, the game in progress must not go on.
        terminal::end_run(g.term, 0);
    }
    terminal::put_text_at(g.term, QUIT_X, QUIT_Y, 0, terminal::blanks(QUIT_WIDTH));
}

}  // namespace game

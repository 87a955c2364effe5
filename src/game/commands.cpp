#include "game/commands.h"

#include <string>

#include "game/board.h"
#include "game/board_screen.h"
#include "game/side_look.h"
#include "terminal/keys.h"
#include "terminal/message_rows.h"
#include "terminal/palette.h"
#include "terminal/screen.h"

namespace game {
namespace {

namespace colour = terminal::colour;

using terminal::CHAT_HEADER;
using terminal::CHAT_LINE;
constexpr int CHAT_FOREGROUND = colour::BLACK;
constexpr int CHAT_BACKGROUND = colour::CYAN;

// Blanks a row of the chat band in the colour now set.
void blank_chat_row(terminal::Terminal& t, terminal::RowPlace row) {
    terminal::write_message(t, row, terminal::blanks(row.width));
}

// Reads one chat line at the start of a row, and hands it to those who hear it unless it ends
// chat mode: true when it does.
terminal::Waited<bool> read_chat_line(terminal::Terminal& t, ChatState& chat,
                                      terminal::RowPlace row) {
    chat.typing_row = row.row;
    terminal::goto_xy(t, terminal::CHAT_TYPING_COLUMN, row.row);
    const terminal::Waited<std::string> line = terminal::read_line(t, CHAT_LINE_LENGTH);
    if (!line) {
        return line.stop();
    }
    if (is_chat_exit(*line)) {
        return true;
    }
    if (chat.hearer != nullptr) {
        chat.hearer->chat_line_entered(*line);
    }
    return false;
}

// Chat mode is on for as long as it lives.
class ChatModeOn {
  public:
    explicit ChatModeOn(ChatState& chat) : chat_(chat) { chat_.on = true; }
    ~ChatModeOn() { chat_.on = false; }
    ChatModeOn(const ChatModeOn&) = delete;
    ChatModeOn& operator=(const ChatModeOn&) = delete;

  private:
    ChatState& chat_;
};

std::string chat_text(std::string_view line) {
    std::string text(line.substr(0, CHAT_LINE_LENGTH));
    for (char& c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127) {
            c = '?';
        }
    }
    return text;
}

}  // namespace

void show_key_help(terminal::Terminal& t, Side side) {
    const SideLook& look = look_of(side);
    const int c = look.colour;
    const int d = look.dark_colour;
    const int keypad_x = look.keypad_x;
    const int words_x = look.words_x;

    terminal::goto_xy(t, keypad_x, 19);
    terminal::put_text(t, c, "7 8 9");
    terminal::goto_xy(t, keypad_x, 20);
    terminal::put_text(t, c, "4 ");
    terminal::put_text(t, colour::DARK_GREY, terminal::cp437("■ "));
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

terminal::Waited<> chat_mode(terminal::Terminal& t, ChatState& chat) {
    const ChatModeOn on(chat);
    terminal::set_color(t, CHAT_FOREGROUND, CHAT_BACKGROUND);
    terminal::write_message(t, CHAT_HEADER,
                            terminal::format("%-78.78s", " Chat mode on. [*] to exit."));
    blank_chat_row(t, CHAT_LINE);
    for (;;) {
        terminal::set_color(t, CHAT_FOREGROUND, CHAT_BACKGROUND);
        terminal::Waited<bool> done = read_chat_line(t, chat, CHAT_LINE);
        if (!done) {
            return done.stop();
        }
        if (*done) {
            break;
        }
        blank_chat_row(t, CHAT_HEADER);
        done = read_chat_line(t, chat, CHAT_HEADER);
        if (!done) {
            return done.stop();
        }
        if (*done) {
            break;
        }
        blank_chat_row(t, CHAT_LINE);
    }
    terminal::set_color(t, colour::BLACK, colour::BLACK);
    blank_chat_row(t, CHAT_HEADER);
    blank_chat_row(t, CHAT_LINE);
    return terminal::Done{};
}

bool is_chat_exit(std::string_view line) {
    return !line.empty() && line.front() == '*';
}

void show_chat_line(terminal::Terminal& t, const ChatState& chat, std::string_view sender,
                    std::string_view line) {
    const std::string text = chat_text(
        sender.empty() ? std::string(line) : std::string(sender) + ": " + std::string(line));
    if (!chat.on) {
        terminal::show_notice(t, CHAT_FOREGROUND, CHAT_BACKGROUND, text);
        return;
    }
    const terminal::RowPlace row = chat.typing_row == CHAT_LINE.row ? CHAT_HEADER : CHAT_LINE;
    const int column = terminal::cursor_column(t);
    const int typing_row = terminal::cursor_row(t);
    const int foreground = t.foreground;
    const int background = t.background;
    terminal::set_color(t, CHAT_FOREGROUND, CHAT_BACKGROUND);
    blank_chat_row(t, row);
    terminal::goto_xy(t, terminal::CHAT_TYPING_COLUMN, row.row);
    terminal::send(t, text);
    terminal::goto_xy(t, column, typing_row);
    terminal::set_color(t, foreground, background);
}

terminal::Waited<bool> confirm_quit(terminal::Terminal& t) {
    terminal::show_message(t, terminal::QUIT_QUESTION, colour::GREEN, "Quit. Are you sure? ");
    const terminal::Waited<bool> yes = terminal::confirm_default_no(t);
    if (yes == false) {
        terminal::blank_message(t, terminal::QUIT_QUESTION);
    }
    return yes;
}

}  // namespace game

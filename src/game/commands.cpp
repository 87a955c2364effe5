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

terminal::RowPlace chat_row(int row) {
    return row == CHAT_HEADER.row ? CHAT_HEADER : CHAT_LINE;
}

int other_chat_row(int row) {
    return row == CHAT_HEADER.row ? CHAT_LINE.row : CHAT_HEADER.row;
}

// Writes a line on a row of the band in black on cyan, where a typed line stands.
void write_chat_row(terminal::Terminal& t, int row, std::string_view text) {
    terminal::set_color(t, CHAT_FOREGROUND, CHAT_BACKGROUND);
    blank_chat_row(t, chat_row(row));
    terminal::goto_xy(t, terminal::CHAT_TYPING_COLUMN, row);
    terminal::send(t, text);
}

// The row typed on is blanked at the first key when it still shows an older line.
class ChatTyping : public terminal::LineTyping {
  public:
    explicit ChatTyping(ChatState& chat) : chat_(chat) {}
    void before_typing(terminal::Terminal& t) override {
        if (!chat_.blank_pending) {
            return;
        }
        chat_.blank_pending = false;
        if (chat_.others_row == chat_.typing_row) {
            chat_.others_row = 0;
        }
        terminal::set_color(t, CHAT_FOREGROUND, CHAT_BACKGROUND);
        blank_chat_row(t, chat_row(chat_.typing_row));
        terminal::goto_xy(t, terminal::CHAT_TYPING_COLUMN, chat_.typing_row);
    }

  private:
    ChatState& chat_;
};

// Reads one chat line where the caller types, and hands it to those who hear it unless it ends
// chat mode: true when it does. Lines from the others may move the row typed on meanwhile.
terminal::Waited<bool> read_chat_line(terminal::Terminal& t, ChatState& chat) {
    terminal::goto_xy(t, terminal::CHAT_TYPING_COLUMN, chat.typing_row);
    ChatTyping typing(chat);
    const terminal::Waited<std::string> line = terminal::read_line(t, CHAT_LINE_LENGTH, &typing);
    if (!line) {
        return line.stop();
    }
    if (is_chat_exit(*line)) {
        return true;
    }
    chat.newest = *line;
    chat.newest_row = chat.typing_row;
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
        // Plain char may be signed; without the cast, bytes from 128 up would be negative, fall
        // below 32 and all show as '?'.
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
    // The middle row is sent in three parts to give the block its own colour; 2 + 2 + 1 columns
    // match the width of "7 8 9".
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
    // The first letter, in the brighter colour, is the key itself, so these words must keep in
    // step with COMMAND_KEYS.
    for (const Word& word : WORDS) {
        terminal::goto_xy(t, words_x, word.row);
        terminal::put_text(t, c, word.first);
        terminal::put_text(t, d, word.rest);
    }
}

terminal::Waited<> chat_mode(terminal::Terminal& t, ChatState& chat) {
    const ChatModeOn on(chat);
    // A line of the others standing on row 23 stays readable below the header.
    const bool standing = chat.during_game && chat.newest_row == CHAT_HEADER.row;
    chat.band_shown = true;
    chat.blank_pending = false;
    chat.typing_row = CHAT_LINE.row;
    terminal::set_color(t, CHAT_FOREGROUND, CHAT_BACKGROUND);
    terminal::write_message(t, CHAT_HEADER,
                            terminal::format("%-78.78s", " Chat mode on. [*] to exit."));
    blank_chat_row(t, CHAT_LINE);
    if (standing) {
        terminal::goto_xy(t, terminal::CHAT_TYPING_COLUMN, CHAT_LINE.row);
        terminal::send(t, chat.newest);
        chat.newest_row = CHAT_LINE.row;
        chat.others_row = CHAT_LINE.row;
        chat.typing_row = CHAT_HEADER.row;
        chat.blank_pending = true;
    } else {
        chat.newest_row = 0;
        chat.others_row = 0;
    }
    for (;;) {
        if (chat.typing_row == CHAT_LINE.row) {
            terminal::set_color(t, CHAT_FOREGROUND, CHAT_BACKGROUND);
        }
        const terminal::Waited<bool> done = read_chat_line(t, chat);
        if (!done) {
            return done.stop();
        }
        if (*done) {
            break;
        }
        // The next line goes on the other row, which is blanked for it now; a line of the others
        // there stays beside the caller's answer until the caller types again.
        chat.typing_row = other_chat_row(chat.typing_row);
        if (chat.others_row == chat.typing_row) {
            chat.blank_pending = true;
        } else {
            blank_chat_row(t, chat_row(chat.typing_row));
        }
    }
    terminal::set_color(t, colour::BLACK, colour::BLACK);
    blank_chat_row(t, CHAT_HEADER);
    blank_chat_row(t, CHAT_LINE);
    chat.band_shown = false;
    chat.blank_pending = false;
    chat.typing_row = CHAT_LINE.row;
    chat.newest_row = 0;
    chat.others_row = 0;
    return terminal::Done{};
}

bool is_chat_exit(std::string_view line) {
    return !line.empty() && line.front() == '*';
}

void show_chat_line(terminal::Terminal& t, ChatState& chat, std::string_view sender,
                    std::string_view line) {
    const std::string text = chat_text(
        sender.empty() ? std::string(line) : std::string(sender) + ": " + std::string(line));
    if (!chat.on && !chat.during_game) {
        terminal::show_notice(t, CHAT_FOREGROUND, CHAT_BACKGROUND, text);
        return;
    }
    terminal::write_under_notice(t, [&] {
        const int column = terminal::cursor_column(t);
        const int row = terminal::cursor_row(t);
        const int foreground = t.foreground;
        const int background = t.background;
        if (!chat.on) {
            write_chat_row(t, CHAT_HEADER.row, text);
            chat.newest_row = CHAT_HEADER.row;
            terminal::goto_xy(t, column, row);
        } else if (row == chat.typing_row && column == terminal::CHAT_TYPING_COLUMN) {
            // Nothing typed yet: the line takes the row typed on, which holds the older of the
            // two lines, and the caller goes on typing on the other row once a key is typed.
            write_chat_row(t, chat.typing_row, text);
            chat.newest_row = chat.typing_row;
            chat.typing_row = other_chat_row(chat.typing_row);
            chat.blank_pending = true;
            terminal::goto_xy(t, terminal::CHAT_TYPING_COLUMN, chat.typing_row);
        } else {
            // The caller's line being typed stays where it is.
            chat.newest_row = other_chat_row(chat.typing_row);
            write_chat_row(t, chat.newest_row, text);
            terminal::goto_xy(t, column, row);
        }
        chat.newest = text;
        chat.others_row = chat.on ? chat.newest_row : 0;
        terminal::set_color(t, foreground, background);
    });
}

void show_standing_chat_line(terminal::Terminal& t, const ChatState& chat) {
    if (chat.on || !chat.during_game || chat.newest_row != CHAT_HEADER.row) {
        return;
    }
    terminal::write_under_notice(t, [&] {
        const int column = terminal::cursor_column(t);
        const int row = terminal::cursor_row(t);
        const int foreground = t.foreground;
        const int background = t.background;
        write_chat_row(t, CHAT_HEADER.row, chat.newest);
        terminal::goto_xy(t, column, row);
        terminal::set_color(t, foreground, background);
    });
}

void keep_last_chat_line(terminal::Terminal& t, ChatState& chat) {
    if (!chat.band_shown) {
        return;
    }
    chat.band_shown = false;
    chat.blank_pending = false;
    terminal::write_under_notice(t, [&] {
        if (chat.newest_row != 0) {
            write_chat_row(t, CHAT_HEADER.row, chat.newest);
            chat.newest_row = CHAT_HEADER.row;
        } else {
            terminal::set_color(t, colour::BLACK, colour::BLACK);
            blank_chat_row(t, CHAT_HEADER);
        }
    });
}

terminal::Waited<bool> confirm_quit(terminal::Terminal& t) {
    terminal::show_message(t, terminal::QUIT_QUESTION, colour::GREEN, "Quit. Are you sure? ");
    const terminal::Waited<bool> yes = terminal::confirm_default_no(t);
    // Compares the answer itself: `!yes` would ask whether the wait was stopped, as in
    // read_chat_line. After a Yes the question stays on the screen.
    if (yes == false) {
        terminal::blank_message(t, terminal::QUIT_QUESTION);
    }
    return yes;
}

}  // namespace game

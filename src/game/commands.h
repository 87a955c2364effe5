// The commands a player gives during a turn that are carried out here: the key help, chat and the
// quit question (game/turn_keys.h holds the keys that stand for them).
#pragma once

#include <string_view>

#include "game/chat.h"
#include "game/side.h"
#include "terminal/keys.h"
#include "terminal/terminal.h"

namespace game {

inline constexpr int CHAT_LINE_LENGTH = 76;

void show_key_help(terminal::Terminal& t, Side side);
// Runs chat mode until a line that begins with "*".
terminal::Waited<> chat_mode(terminal::Terminal& t, ChatState& chat);
bool is_chat_exit(std::string_view line);
// Shows a chat line from the others (the operator, the other caller of a match) at once, named
// by its sender ("Bob: ...", "Sysop: ...") unless the sender is empty. At most CHAT_LINE_LENGTH
// characters are shown, and a byte that is no character shows as '?'.
// - In chat mode the rows of the band take turns, so that the last two lines stay readable: the
//   line takes the row of the older one. When the caller has typed nothing of a line yet, that
//   is the row typed on, and the caller types on the other row, blanked at the first key;
//   otherwise the caller's line stays and the line goes on the other row.
// - During a game it stands on row 23 until a newer line or chat mode comes, and keys leave it.
// - Elsewhere it is a notice, which the next key takes away.
// The cursor and colour go back to where they were, the caller's half-typed line included.
void show_chat_line(terminal::Terminal& t, ChatState& chat, std::string_view sender,
                    std::string_view line);
// Draws the line standing on row 23 during a game again, after the screen was drawn anew.
void show_standing_chat_line(terminal::Terminal& t, const ChatState& chat);
// When chat mode was left by a stop with its band still drawn, row 23 keeps the newest line,
// or is blanked when there is none, and row 24 is left for what comes next.
void keep_last_chat_line(terminal::Terminal& t, ChatState& chat);
// Asks whether to quit, and blanks the question again when the answer is No.
terminal::Waited<bool> confirm_quit(terminal::Terminal& t);

}  // namespace game

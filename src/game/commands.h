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
// Shows a chat line from the others (the operator, the other caller of a match) at once. In chat
// mode it stands on the row of the band that the caller is not typing on, as a typed line does,
// and the cursor and colour go back to the caller's half-typed line; otherwise it is a notice,
// which the next key takes away. At most CHAT_LINE_LENGTH characters are shown, and a byte that
// is no character shows as '?'. The line is named by its sender ("Bob: ...", "Sysop: ..."),
// unless the sender is empty.
void show_chat_line(terminal::Terminal& t, const ChatState& chat, std::string_view sender,
                    std::string_view line);
// Asks whether to quit, and blanks the question again when the answer is No.
terminal::Waited<bool> confirm_quit(terminal::Terminal& t);

}  // namespace game

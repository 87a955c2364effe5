// Chat during a game: chat mode as the caller's screen shows it, and who hears the lines the
// caller enters.
#pragma once

#include <string>
#include <string_view>

#include "terminal/terminal.h"

namespace game {

// Those who hear the lines the caller enters in chat mode: the other side of a match.
class ChatHearer {
  public:
    virtual ~ChatHearer() = default;
    virtual void chat_line_entered(std::string_view line) = 0;
};

// The chat as the caller's screen shows it, so that lines from the others can be put beside the
// line being typed and the last two lines stay readable: whether chat mode is on and its band is
// drawn, the row of the band the caller types on and whether that row still shows an older line
// until the first key typed; whether a game's board screen holds the message rows; the newest
// line shown and its row, and the row of a line of the others; and who hears the caller's lines,
// nobody when the caller chats with the operator at this terminal alone.
struct ChatState {
    bool on = false;
    bool band_shown = false;
    int typing_row = terminal::MESSAGE_ROW;
    bool blank_pending = false;
    bool during_game = false;
    std::string newest;
    int newest_row = 0;  // 0: no line is shown
    int others_row = 0;  // the row of the band showing a line of the others; 0: none
    ChatHearer* hearer = nullptr;
};

}  // namespace game

// Chat during a game: chat mode as the caller's screen shows it, and who hears the lines the
// caller enters.
#pragma once

#include <string_view>

#include "terminal/terminal.h"

namespace game {

// Those who hear the lines the caller enters in chat mode: the other side of a match.
class ChatHearer {
  public:
    virtual ~ChatHearer() = default;
    virtual void chat_line_entered(std::string_view line) = 0;
};

// Chat mode as the caller's screen shows it, so that lines from the others can be put beside the
// line being typed: whether it is on, and the row of the band the caller types on; and who hears
// the caller's lines, nobody when the caller chats with the operator at this terminal alone.
struct ChatState {
    bool on = false;
    int typing_row = terminal::MESSAGE_ROW;
    ChatHearer* hearer = nullptr;
};

}  // namespace game

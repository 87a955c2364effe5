// The commands a player gives during a turn besides moving: key help, chat and quit.
#pragma once

#include "game/game.h"

namespace game {

inline constexpr int CHAT_LINE_LENGTH = 76;

void show_key_help(Game& g, int player);
void chat_mode(Game& g);
int is_chat_exit(const char* line);
// Returns only when the answer is No.
void confirm_quit(Game& g);

}  // namespace game

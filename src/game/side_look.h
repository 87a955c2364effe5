// How each side looks on the board screen: its colours and glyph, its panel, its prompt and its
// key help, one row of a table for Blue and one for Red.
#pragma once

#include <string>
#include <string_view>

#include "game/side.h"

namespace game {

struct SideLook {
    // The side's name, prompts and cursor, and the keys of its key help; blinking, its score
    // when it wins or ties.
    int colour;
    // The background of its pieces and of its badge, the flash of a piece it converts, the frames
    // of the final count of its pieces, and the words of its key help.
    int dark_colour;
    char glyph;
    int glyph_colour;
    // The side's panel: the columns it blanks start at panel_x, its texts (name, score, share,
    // level) at text_x, flush left or flush right.
    int panel_x;
    int text_x;
    bool flush_right;
    // The badge under the name, with the side's glyph in it.
    int badge_x;
    std::string_view badge;
    // Where the final count's "Winner!" or "Tie" stands.
    int winner_x;
    int tie_x;
    // The turn's prompt, and the position the cursor is parked at beside it while a key is
    // awaited.
    int prompt_x;
    int park_x;
    // The key help: its keypad and its words.
    int keypad_x;
    int words_x;
};

const SideLook& look_of(Side side);

// A text of the side's panel: its first 11 characters, padded to 11 away from the side's edge.
std::string panel_text(Side side, std::string_view text);

}  // namespace game

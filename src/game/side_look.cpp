/*
 * Holds the fixed look of each side and fits panel texts to it. panel_text reads the alignment
 * from the same row that look_of hands out, so a text and the column it is drawn at stay in step.
 */
#include "game/side_look.h"

#include "terminal/palette.h"

namespace game {
namespace {

namespace colour = terminal::colour;

constexpr std::size_t PANEL_TEXT_WIDTH = 11;

// The rows must stand in the order of Side's values, since PerSide uses the side as its index.
constexpr PerSide<SideLook> LOOKS = {{{
    {
        .colour = colour::LIGHT_BLUE,
        .dark_colour = colour::BLUE,
        .glyph = '\xFE',
        .glyph_colour = colour::LIGHT_GREY,
        .panel_x = 1,
        .text_x = 3,
        .flush_right = false,
        .badge_x = 2,
        .badge = " \xFE Blue      ",
        .winner_x = 3,
        .tie_x = 3,
        .prompt_x = 2,
        .park_x = 13,
        .keypad_x = 2,
        .words_x = 9,
    },
    {
        .colour = colour::LIGHT_RED,
        .dark_colour = colour::RED,
        .glyph = '\xF9',
        .glyph_colour = colour::WHITE,
        .panel_x = 66,
        .text_x = 67,
        .flush_right = true,
        .badge_x = 66,
        .badge = "       Red \xF9 ",
        .winner_x = 71,
        .tie_x = 75,
        .prompt_x = 67,
        .park_x = 78,
        .keypad_x = 74,
        .words_x = 67,
    },
}}};

}  // namespace

const SideLook& look_of(Side side) {
    return LOOKS[side];
}

std::string panel_text(Side side, std::string_view text) {
    const std::string_view fitted = text.substr(0, PANEL_TEXT_WIDTH);
    std::string shown(PANEL_TEXT_WIDTH, ' ');
    // Flush right, a 3-character text starts at 11 - 3 = 8 and fills the last three places; a text
    // of 11 or more starts at 0 on either side.
    shown.replace(look_of(side).flush_right ? PANEL_TEXT_WIDTH - fitted.size() : 0, fitted.size(),
                  fitted);
    return shown;
}

}  // namespace game

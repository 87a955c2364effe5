// The product's own words: its name, version, maker and the names players get by default.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace terminal {

inline constexpr std::string_view PRODUCT_NAME = "Tangoryl";
// The name in the capitals that the title boxes and the board's heading spell out.
inline constexpr std::string_view TITLE_LETTERS = "TANGORYL";

// Always printed with "%.2f".
inline constexpr float program_version = 1.02f;
// The version as the commands print it after their name: program_version with "%.2f".
inline constexpr std::string_view VERSION_TEXT = "1.02";
// When set, the glyph 0xE1 follows the printed version.
inline constexpr bool prerelease_mark = false;

// One line, shown on the board screen, the version screen and the Hall of Fame.
inline constexpr std::string_view MAKERS_NOTICE = "Copyright (C) 1994 Quorin Software";

// The maker's information on the exit screen.
inline constexpr std::array<std::string_view, 6> MAKERS_INFORMATION = {
    "Thank you for playing Tangoryl!",
    "Tangoryl is made by Quorin Software, who also wrote its",
    "instructions: TANGORYL.DOC, SETUP.DOC, UPDATES.DOC, QUORIN.DOC.",
    "You may copy the program and its documents freely, as long",
    "as they stay together and unchanged, and no fee is charged.",
    "Tell us what you think: a note to your sysop reaches us.",
};

// The names of Blue and Red when their players give none, and the computer's, which plays Red.
inline constexpr std::array<std::string_view, 2> DEFAULT_PLAYER_NAMES = {"Player 1", "Player 2"};
inline constexpr std::string_view COMPUTER_NAME = "Tangoryl";

}  // namespace terminal

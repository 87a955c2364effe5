// The maker of the program, as its screens name it.
#pragma once

#include <array>
#include <string_view>

namespace terminal {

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

}  // namespace terminal

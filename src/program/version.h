// The program's version, as the screens print it.
#pragma once

#include <cstdint>

namespace program {

// Always printed with "%.2f".
inline constexpr float program_version = 1.02f;
// When set, the glyph 0xE1 follows the printed version.
inline constexpr std::int16_t prerelease_mark = 0;

}  // namespace program

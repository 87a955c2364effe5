// Code page 437, the character set of everything the program shows, and its Unicode equivalents.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The UTF-8 form of one code page 437 byte. Control bytes 0-31 and 127 stay as they are.
std::string_view cp437_glyph_utf8(unsigned char byte);

// Turns code page 437 text into UTF-8, keeping control bytes as controls.
std::string cp437_to_utf8(std::string_view text);

// Turns UTF-8 text into code page 437; characters without a code page 437 form become '?'.
// Lets the source spell box drawing as the characters themselves.
std::string utf8_to_cp437(std::string_view text);

}  // namespace platform

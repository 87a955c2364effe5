// Code page 437, the character set of everything the program shows, and its Unicode equivalents.
#pragma once

#include <cstdint>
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

// The code page 437 byte of a Unicode character, or -1 when code page 437 has none. Characters
// below 128 are their own byte; the pictures code page 437 shows for control bytes do not count,
// so no typed character ever becomes a control key.
int cp437_byte_of(std::uint32_t code_point);

// Turns what a UTF-8 terminal sends into code page 437, one read at a time: a character split
// between reads comes out whole with its last byte. Bytes below 128 (controls and escape
// sequences included) pass as they are; characters that code page 437 lacks and malformed bytes
// are dropped.
class Utf8Reader {
  public:
    std::string feed(std::string_view bytes);

  private:
    // Starts a character with `lead`, or passes or drops it.
    void start(unsigned char lead, std::string& out);

    std::uint32_t code_point_ = 0;
    int missing_ = 0;  // continuation bytes still to come
    // The range the next continuation byte must lie in; it is narrower after some leads, which
    // rules out overlong forms, surrogates and code points above U+10FFFF.
    unsigned char low_ = 0x80;
    unsigned char high_ = 0xBF;
};

}  // namespace platform

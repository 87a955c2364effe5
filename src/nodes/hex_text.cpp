/*
 * Writes text as upper-case hex digits and reads it back. Encoding takes any byte, but decoding
 * refuses control bytes and DEL, so only text without them survives the round trip.
 */
#include "nodes/hex_text.h"

namespace nodes {
namespace {

constexpr std::string_view HEX_DIGITS = "0123456789ABCDEF";

int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

}  // namespace

bool is_text_byte(unsigned char byte) {
    return byte >= 32 && byte != 127;
}

std::string hex_of(std::string_view text) {
    std::string hex;
    hex.reserve(text.size() * 2);
    for (const char c : text) {
        // Where char is signed, a byte such as 0xE9 is negative and would index outside the
        // digits.
        const auto byte = static_cast<unsigned char>(c);
        hex += HEX_DIGITS[byte / 16];
        hex += HEX_DIGITS[byte % 16];
    }
    return hex;
}

std::optional<std::string> text_of_hex(std::string_view hex, std::size_t most) {
    // An even length is what lets the loop read hex[i + 1].
    if (hex.size() % 2 != 0 || hex.size() > 2 * most) {
        return std::nullopt;
    }
    std::string text;
    text.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = hex_digit_value(hex[i]);
        const int low = hex_digit_value(hex[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        const auto byte = static_cast<unsigned char>(high * 16 + low);
        // "0A" is refused though both digits are good, so decoded text never holds a line feed.
        if (!is_text_byte(byte)) {
            return std::nullopt;
        }
        text += static_cast<char>(byte);
    }
    return text;
}

}  // namespace nodes

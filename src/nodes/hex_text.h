// Text carried as hex digits: in the lines that runs and watchers send each other, and in the
// names of the meeting place, neither of which could carry every byte of a name or a chat line
// as it is.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace nodes {

// A byte that stands for a character of code page 437: 32 and above, but not 127.
bool is_text_byte(unsigned char byte);
// Two upper-case hex digits for each byte.
std::string hex_of(std::string_view text);
// The text that hex digits (of either case) write; nothing for an odd number of digits, a
// character that is no digit, more than `most` bytes, or a byte that is no text byte.
std::optional<std::string> text_of_hex(std::string_view hex, std::size_t most);

}  // namespace nodes

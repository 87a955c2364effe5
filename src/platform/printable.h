// Outside text shown to the operator (a setting's value, a path): printable ASCII only, so that
// a stray control byte cannot upset the operator's terminal, and cut short.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Every byte outside printable ASCII becomes "?"; past `most` bytes the text is cut and "..."
// follows.
std::string printable(std::string_view text, std::size_t most);

}  // namespace platform

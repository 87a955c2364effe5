/*
 * Builds the display copy byte by byte, so the result holds at most `most` + 3 characters.
 */
#include "platform/printable.h"

namespace platform {

std::string printable(std::string_view text, std::size_t most) {
    std::string shown;
    for (const char c : text.substr(0, most)) {
        shown += c >= 0x20 && c < 0x7F ? c : '?';
    }
    if (text.size() > most) {
        shown += "...";
    }
    return shown;
}

}  // namespace platform

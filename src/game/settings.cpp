/*
 * Copies a name up to its first 0 byte, at most 11 characters.
 */
#include "game/settings.h"

#include <algorithm>

namespace game {

PlayerName::PlayerName(std::string_view text) {
    // With no 0 byte, find gives npos, the largest size, so it never wins.
    length_ = std::min({text.size(), text.find('\0'), std::size_t{MAX_LENGTH}});
    std::copy_n(text.begin(), length_, bytes_.begin());
}

}  // namespace game

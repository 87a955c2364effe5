// The settings and standing of a run, which every game of it reads: the players and their names,
// the level and the total so far.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "game/side.h"
#include "terminal/product.h"

namespace game {

// A player's name: at most 11 characters, kept with the 0 byte that ends it.
class PlayerName {
  public:
    static constexpr int MAX_LENGTH = 11;

    PlayerName() = default;
    // Keeps the first 11 characters.
    PlayerName(std::string_view text);  // NOLINT(google-explicit-constructor): a name is a text

    std::string_view text() const { return {bytes_.data(), length_}; }
    const char* c_str() const { return bytes_.data(); }

  private:
    std::array<char, MAX_LENGTH + 1> bytes_{};
    std::size_t length_ = 0;
};

struct RunSettings {
    std::int16_t players = 1;
    // Blue's, the first player and the human of a one-player game; then Red's.
    PerSide<PlayerName> player_name = {PlayerName(terminal::DEFAULT_PLAYER_NAMES[0]),
                                       PlayerName(terminal::DEFAULT_PLAYER_NAMES[1])};
    std::int16_t level = 1;
    // The one-player total over won games.
    std::int16_t total_score = 0;
};

}  // namespace game

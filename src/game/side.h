// The two sides of a game, Blue and Red, and a value kept for each of them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace game {

enum class Side : std::uint8_t { blue, red };

// Blue first: the order of the turns and of the final count.
inline constexpr std::array<Side, 2> SIDES = {Side::blue, Side::red};

// The sides by the names the program still reads them by.
inline constexpr Side PLAYER_BLUE = Side::blue;
inline constexpr Side PLAYER_RED = Side::red;

Side opponent_of(Side side);

// One value for each side, looked up by the side.
template <typename T>
struct PerSide {
    std::array<T, 2> values{};

    constexpr T& operator[](Side side) { return values[static_cast<std::size_t>(side)]; }
    constexpr const T& operator[](Side side) const {
        return values[static_cast<std::size_t>(side)];
    }
    // Blue's, then Red's.
    auto begin() const { return values.begin(); }
    auto end() const { return values.end(); }
    friend bool operator==(const PerSide&, const PerSide&) = default;
};

}  // namespace game

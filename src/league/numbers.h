// Whole decimal numbers of the league's text files: the text is the number and nothing else.
#pragma once

#include <charconv>
#include <optional>
#include <string_view>

namespace league {

// No sign but a minus, and that only where `Number` is signed.
template <typename Number>
std::optional<Number> parse_number(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace league

#include "platform/charset.h"

#include <array>
#include <cstdint>

namespace platform {
namespace {

// Bytes 128-255 of code page 437.
constexpr std::array<std::string_view, 128> HIGH_HALF = {
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00A0",
};

// Decodes one UTF-8 sequence at text[i], advancing i; malformed bytes decode as themselves.
std::uint32_t next_code_point(std::string_view text, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i++]);
    int extra = 0;
    std::uint32_t value = lead;
    if (lead >= 0xF0) {
        extra = 3;
        value = lead & 0x07u;
    } else if (lead >= 0xE0) {
        extra = 2;
        value = lead & 0x0Fu;
    } else if (lead >= 0xC0) {
        extra = 1;
        value = lead & 0x1Fu;
    } else {
        return lead;
    }
    for (int k = 0; k < extra && i < text.size(); ++k) {
        value = (value << 6) | (static_cast<unsigned char>(text[i++]) & 0x3Fu);
    }
    return value;
}

std::uint32_t code_point_of(std::string_view glyph) {
    std::size_t i = 0;
    return next_code_point(glyph, i);
}

}  // namespace

std::string_view cp437_glyph_utf8(unsigned char byte) {
    static const std::array<char, 128> LOW_HALF = [] {
        std::array<char, 128> low{};
        for (std::size_t i = 0; i < low.size(); ++i) {
            low[i] = static_cast<char>(i);
        }
        return low;
    }();
    if (byte < 128) {
        return std::string_view(&LOW_HALF[byte], 1);
    }
    return HIGH_HALF[byte - 128u];
}

std::string cp437_to_utf8(std::string_view text) {
    std::string result;
    result.reserve(text.size() * 2);
    for (const char c : text) {
        result += cp437_glyph_utf8(static_cast<unsigned char>(c));
    }
    return result;
}

std::string utf8_to_cp437(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::uint32_t code = next_code_point(text, i);
        if (code < 128) {
            result += static_cast<char>(code);
            continue;
        }
        char byte = '?';
        for (std::size_t k = 0; k < HIGH_HALF.size(); ++k) {
            if (code_point_of(HIGH_HALF[k]) == code) {
                byte = static_cast<char>(128 + k);
                break;
            }
        }
        result += byte;
    }
    return result;
}

}  // namespace platform

/*
 * Converts between code page 437 and UTF-8, through one table for bytes 128-255 and a copy of it
 * sorted by code point; bytes below 128 stand for themselves both ways. Whole strings go through
 * cp437_to_utf8 and utf8_to_cp437. Utf8Reader takes a stream in pieces instead, keeping a
 * half-read character in its members from one feed to the next. The two ways from UTF-8 differ on
 * a character the code page lacks: utf8_to_cp437 writes '?', the reader drops it.
 */
#include "platform/charset.h"

#include <algorithm>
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
constexpr std::uint32_t next_code_point(std::string_view text, std::size_t& i) {
    // The caller must see that i is inside the text. At least this byte is used up, which is what
    // brings the loop in utf8_to_cp437 to its end.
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
    // Each further byte adds six bits: for "é", C3 A9, the lead leaves 3, and 3 * 64 + 0x29 is
    // 0xE9. The test of i stops a sequence cut off by the end of the text, which gives the bits
    // read so far.
    for (int k = 0; k < extra && i < text.size(); ++k) {
        value = (value << 6) | (static_cast<unsigned char>(text[i++]) & 0x3Fu);
    }
    return value;
}

constexpr std::uint32_t code_point_of(std::string_view glyph) {
    std::size_t i = 0;
    return next_code_point(glyph, i);
}

struct CodePointByte {
    std::uint32_t code_point;
    std::uint8_t byte;
};

// Bytes 128-255 in the order of their code points, for a look-up by halves: text is turned into
// code page 437 every time it is drawn.
constexpr std::array<CodePointByte, 128> HIGH_HALF_BY_CODE_POINT = [] {
    std::array<CodePointByte, 128> table{};
    for (std::size_t k = 0; k < table.size(); ++k) {
        table[k] = {code_point_of(HIGH_HALF[k]), static_cast<std::uint8_t>(128 + k)};
    }
    // cp437_byte_of searches by halves, so the table must stay in ascending order of code point.
    std::sort(table.begin(), table.end(), [](const CodePointByte& a, const CodePointByte& b) {
        return a.code_point != b.code_point ? a.code_point < b.code_point : a.byte < b.byte;
    });
    return table;
}();

}  // namespace

std::string_view cp437_glyph_utf8(unsigned char byte) {
    // The view returned for a low byte points into this array, so it has to outlive the call;
    // being static, it is filled once, on first use.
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
    // Only a first guess at the size: accented letters take two bytes in UTF-8, but box-drawing
    // characters take three, and the string then grows.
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
        const int byte = cp437_byte_of(next_code_point(text, i));
        result += byte < 0 ? '?' : static_cast<char>(byte);
    }
    return result;
}

// Gives the byte, 0 to 255, or -1 for a character the code page lacks, so callers must test the
// sign before narrowing to char.
int cp437_byte_of(std::uint32_t code_point) {
    if (code_point < 128) {
        return static_cast<int>(code_point);
    }
    const auto* const found = std::lower_bound(
        HIGH_HALF_BY_CODE_POINT.begin(), HIGH_HALF_BY_CODE_POINT.end(), code_point,
        [](const CodePointByte& entry, std::uint32_t wanted) { return entry.code_point < wanted; });
    // The search stops at the first entry not below the wanted one, which may be a different
    // character: U+00C1 lands on U+00C4 and gives -1.
    if (found == HIGH_HALF_BY_CODE_POINT.end() || found->code_point != code_point) {
        return -1;
    }
    return found->byte;
}

// Traced for "█", E2 96 88: start keeps 2 and expects two bytes, the next makes 0x96, the last
// 0x2588, which is written as byte 219. The three bytes may come in separate feeds with the same
// result.
std::string Utf8Reader::feed(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (missing_ == 0) {
            start(byte, out);
            continue;
        }
        if (byte < low_ || byte > high_) {
            missing_ = 0;  // the character is broken off: drop it, and the byte starts afresh
            start(byte, out);
            continue;
        }
        code_point_ = (code_point_ << 6) | (byte & 0x3Fu);
        // Only the byte right after the lead can have a narrower range, so later ones go back to
        // the full 80-BF.
        low_ = 0x80;
        high_ = 0xBF;
        if (--missing_ == 0) {
            if (const int cp437 = cp437_byte_of(code_point_); cp437 >= 0) {
                out += static_cast<char>(cp437);
            }
        }
    }
    return out;
}

// Expects missing_ to be 0. A plain byte is written at once and leaves it so; a lead byte sets how
// many bytes are to follow and the range allowed for the first of them.
void Utf8Reader::start(unsigned char lead, std::string& out) {
    low_ = 0x80;
    high_ = 0xBF;
    if (lead < 0x80) {
        out += static_cast<char>(lead);
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        missing_ = 1;
        code_point_ = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        missing_ = 2;
        code_point_ = lead & 0x0Fu;
        if (lead == 0xE0) {
            low_ = 0xA0;  // no overlong forms
        } else if (lead == 0xED) {
            high_ = 0x9F;  // no surrogates
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        missing_ = 3;
        code_point_ = lead & 0x07u;
        if (lead == 0xF0) {
            // F0 90 80 80 is U+10000, the first character that needs four bytes; a lower second
            // byte would be an overlong form.
            low_ = 0x90;
        } else if (lead == 0xF4) {
            high_ = 0x8F;  // nothing above U+10FFFF
        }
    }
    // 0x80-0xC1 and 0xF5-0xFF never start a character: dropped.
}

}  // namespace platform

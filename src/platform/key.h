// A key as the program takes it: decoded once from what the terminal sent, into one small value.
#pragma once

#include <cstdint>
#include <iosfwd>

namespace platform {

// The cursor keys, which are also the keypad's keys with NUM LOCK off, Centre its middle key.
enum class CursorKey : std::uint8_t {
    home,
    up,
    page_up,
    left,
    centre,
    right,
    end,
    down,
    page_down
};

enum class KeyKind : std::uint8_t {
    character,  // the code page 437 byte it types, 1-255, other than those of the three below
    enter,
    backspace,
    escape,
    cursor,    // a CursorKey
    function,  // F1 to F12, by number
    other,     // another key of a PC keyboard, known only by its scan code
};

struct Key {
    KeyKind kind = KeyKind::character;
    // The character's byte, the CursorKey, the function key's number or the scan code.
    std::uint8_t code = 0;

    // True for the character key that types `c`.
    constexpr bool is(char c) const {
        return kind == KeyKind::character && code == static_cast<unsigned char>(c);
    }
    // True for a key that types a character of 32 or more, the characters a line holds.
    constexpr bool is_text() const { return kind == KeyKind::character && code >= 32; }

    friend bool operator==(Key, Key) = default;
};

// The key of a character: its byte 0-255, or a char holding that byte.
constexpr Key character_key(int byte) {
    return {KeyKind::character, static_cast<std::uint8_t>(byte)};
}
constexpr Key cursor_key(CursorKey name) {
    return {KeyKind::cursor, static_cast<std::uint8_t>(name)};
}
constexpr Key function_key(int number) {
    return {KeyKind::function, static_cast<std::uint8_t>(number)};
}

inline constexpr Key KEY_ENTER{KeyKind::enter, 0};
inline constexpr Key KEY_BACKSPACE{KeyKind::backspace, 0};
inline constexpr Key KEY_ESCAPE{KeyKind::escape, 0};

// The key of a byte a terminal sends on its own: 13 Enter, 8 Backspace, 27 Escape, any other its
// character.
constexpr Key key_of_byte(unsigned char byte) {
    switch (byte) {
        case 13:
            return KEY_ENTER;
        case 8:
            return KEY_BACKSPACE;
        case 27:
            return KEY_ESCAPE;
        default:
            return character_key(byte);
    }
}

// The key of a PC keyboard's scan code, which a terminal in "doorway" mode sends after a 0: the
// cursor keys and the keypad's middle by name, F1 to F12 by number, any other by its code.
Key key_of_scan_code(unsigned char scan_code);

// Names the key, for test failures and logs: 'a', 0x84, Enter, Up, F1, scan code 83.
std::ostream& operator<<(std::ostream& out, Key key);

}  // namespace platform

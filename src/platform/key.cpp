#include "platform/key.h"

#include <cstdio>
#include <iterator>
#include <ostream>

namespace platform {
namespace {

struct ScanName {
    unsigned char scan_code;
    CursorKey name;
};

constexpr ScanName CURSOR_SCAN_CODES[] = {
    {71, CursorKey::home}, {72, CursorKey::up},     {73, CursorKey::page_up},
    {75, CursorKey::left}, {76, CursorKey::centre}, {77, CursorKey::right},
    {79, CursorKey::end},  {80, CursorKey::down},   {81, CursorKey::page_down},
};

constexpr unsigned char SCAN_F1 = 59;    // to F10, 68
constexpr unsigned char SCAN_F11 = 133;  // and F12, 134

constexpr const char* CURSOR_NAMES[] = {"Home",  "Up",  "PgUp", "Left", "Centre",
                                        "Right", "End", "Down", "PgDn"};

}  // namespace

Key key_of_scan_code(unsigned char scan_code) {
    for (const ScanName& s : CURSOR_SCAN_CODES) {
        if (s.scan_code == scan_code) {
            return cursor_key(s.name);
        }
    }
    if (scan_code >= SCAN_F1 && scan_code < SCAN_F1 + 10) {
        return function_key(scan_code - SCAN_F1 + 1);
    }
    if (scan_code == SCAN_F11 || scan_code == SCAN_F11 + 1) {
        return function_key(scan_code - SCAN_F11 + 11);
    }
    return {KeyKind::other, scan_code};
}

std::ostream& operator<<(std::ostream& out, Key key) {
    switch (key.kind) {
        case KeyKind::character:
            if (key.code >= 32 && key.code < 127) {
                return out << '\'' << static_cast<char>(key.code) << '\'';
            } else {
                char hex[8];
                std::snprintf(hex, sizeof hex, "0x%02X", key.code);
                return out << hex;
            }
        case KeyKind::enter:
            return out << "Enter";
        case KeyKind::backspace:
            return out << "Backspace";
        case KeyKind::escape:
            return out << "Escape";
        case KeyKind::cursor:
            if (key.code < std::size(CURSOR_NAMES)) {
                return out << CURSOR_NAMES[key.code];
            }
            return out << "cursor key " << static_cast<int>(key.code);
        case KeyKind::function:
            return out << 'F' << static_cast<int>(key.code);
        case KeyKind::other:
            return out << "scan code " << static_cast<int>(key.code);
    }
    return out << "key " << static_cast<int>(key.kind) << '/' << static_cast<int>(key.code);
}

}  // namespace platform

#include "platform/key_decoder.h"

namespace platform {
namespace {

constexpr unsigned char ESC = 27;
constexpr unsigned char CR = 13;
constexpr unsigned char LF = 10;
constexpr unsigned char DEL = 127;
constexpr unsigned char BEL = 7;

// The cursor key named by a final byte that CSI and SS3 share.
std::optional<CursorKey> cursor_of_final(unsigned char final_byte) {
    switch (final_byte) {
        case 'A':
            return CursorKey::up;
        case 'B':
            return CursorKey::down;
        case 'C':
            return CursorKey::right;
        case 'D':
            return CursorKey::left;
        case 'H':
            return CursorKey::home;
        case 'F':
            return CursorKey::end;
        case 'E':
            return CursorKey::centre;
        default:
            return std::nullopt;
    }
}

// The cursor key of a CSI sequence with parameters and final byte; nothing when it is no key.
std::optional<CursorKey> cursor_of_csi(const std::string& parameters, unsigned char final_byte) {
    if (parameters.empty()) {
        switch (final_byte) {
            case 'G':
                return CursorKey::centre;
            case 'K':
                return CursorKey::end;  // SyncTERM
            case 'V':
                return CursorKey::page_up;  // SyncTERM
            case 'U':
                return CursorKey::page_down;  // SyncTERM
            default:
                return cursor_of_final(final_byte);
        }
    }
    if (final_byte != '~') {
        return std::nullopt;
    }
    if (parameters == "1" || parameters == "7") {
        return CursorKey::home;
    }
    if (parameters == "4" || parameters == "8") {
        return CursorKey::end;
    }
    if (parameters == "5") {
        return CursorKey::page_up;
    }
    if (parameters == "6") {
        return CursorKey::page_down;
    }
    return std::nullopt;
}

// The byte after ESC that begins a control string: OSC, DCS, APC, PM or SOS.
bool begins_control_string(unsigned char byte) {
    return byte == ']' || byte == 'P' || byte == '_' || byte == '^' || byte == 'X';
}

bool is_printable(unsigned char byte) {
    return byte >= 0x20 && byte <= 0x7E;
}

}  // namespace

std::vector<Key> KeyDecoder::feed(std::string_view raw) {
    std::vector<Key> keys;
    for (const char c : raw) {
        decode(static_cast<unsigned char>(c), keys);
    }
    return keys;
}

std::optional<Key> KeyDecoder::pause() {
    std::optional<Key> key;
    if (state_ == State::escape) {
        key = KEY_ESCAPE;
    }
    state_ = State::ground;
    parameters_.clear();
    overlong_ = false;
    string_bytes_ = 0;
    after_cr_ = false;
    return key;
}

void KeyDecoder::decode(unsigned char byte, std::vector<Key>& keys) {
    switch (state_) {
        case State::ground:
            ground(byte, keys);
            return;
        case State::escape:
            if (byte == '[') {
                state_ = State::csi;
                parameters_.clear();
                overlong_ = false;
            } else if (byte == 'O') {
                state_ = State::ss3;
            } else if (begins_control_string(byte)) {
                state_ = State::control_string;
                string_bytes_ = 0;
                bell_ends_string_ = byte == ']';
            } else if (is_printable(byte)) {
                state_ = State::ground;  // an Alt key or another unknown sequence
            } else {
                state_ = State::ground;
                keys.push_back(KEY_ESCAPE);
                ground(byte, keys);
            }
            return;
        case State::csi:
            if (byte >= 0x20 && byte <= 0x3F) {
                if (parameters_.size() < MAX_SEQUENCE_BYTES) {
                    parameters_ += static_cast<char>(byte);
                } else {
                    overlong_ = true;
                }
            } else if (byte >= 0x40 && byte <= 0x7E) {
                state_ = State::ground;
                finish_csi(byte, keys);
            } else {
                state_ = State::ground;
                ground(byte, keys);
            }
            return;
        case State::ss3:
            state_ = State::ground;
            if (is_printable(byte)) {
                finish_ss3(byte, keys);
            } else {
                ground(byte, keys);
            }
            return;
        case State::control_string:
            if (byte == ESC) {
                state_ = State::escape;  // ESC \ ends the string; anything else follows it
            } else if (byte == BEL && bell_ends_string_) {
                state_ = State::ground;
            } else if (string_bytes_ < MAX_STRING_BYTES) {
                ++string_bytes_;
            } else {
                state_ = State::ground;
                ground(byte, keys);
            }
            return;
        case State::doorway:
            state_ = State::ground;
            keys.push_back(key_of_scan_code(byte));
            return;
    }
}

void KeyDecoder::ground(unsigned char byte, std::vector<Key>& keys) {
    const bool line_end_tail = after_cr_ && (byte == LF || byte == 0);
    after_cr_ = byte == CR;
    if (line_end_tail) {
        return;
    }
    if (byte == ESC) {
        state_ = State::escape;
        return;
    }
    if (byte == 0) {
        state_ = State::doorway;
        return;
    }
    keys.push_back(byte == DEL ? KEY_BACKSPACE : key_of_byte(byte));
}

void KeyDecoder::finish_csi(unsigned char final_byte, std::vector<Key>& keys) {
    const std::optional<CursorKey> cursor =
        overlong_ ? std::nullopt : cursor_of_csi(parameters_, final_byte);
    parameters_.clear();
    overlong_ = false;
    if (cursor) {
        keys.push_back(cursor_key(*cursor));
    }
}

void KeyDecoder::finish_ss3(unsigned char final_byte, std::vector<Key>& keys) {
    if (final_byte >= 'p' && final_byte <= 'y') {
        keys.push_back(character_key(static_cast<unsigned char>('0' + (final_byte - 'p'))));
    } else if (final_byte == 'M') {
        keys.push_back(KEY_ENTER);  // the application keypad's Enter
    } else if (const std::optional<CursorKey> cursor = cursor_of_final(final_byte)) {
        keys.push_back(cursor_key(*cursor));
    }
}

}  // namespace platform

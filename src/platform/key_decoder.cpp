/*
 * Each byte runs through a state machine whose state outlives the call, so a sequence split
 * between two reads decodes like one that came whole. The ground state passes plain keys and joins
 * line ends; the other states gather a sequence and turn its final byte into a scan code, a plain
 * key or nothing. A byte that does not fit a sequence goes back through the ground handling in the
 * same step. A lone ESC looks like the start of a sequence until the caller reports a pause.
 */
#include "platform/key_decoder.h"

namespace platform {
namespace {

constexpr unsigned char ESC = 27;
constexpr unsigned char CR = 13;
constexpr unsigned char LF = 10;
constexpr unsigned char DEL = 127;
constexpr unsigned char BACKSPACE = 8;
constexpr unsigned char BEL = 7;

// The leading 0 marks the next byte as a scan code: Up becomes the two bytes 0 and 72.
void extended(std::string& keys, int scan_code) {
    keys += '\0';
    keys += static_cast<char>(scan_code);
}

// The scan code of a cursor key named by a final byte that CSI and SS3 share, or 0.
int scan_of_final(unsigned char final_byte) {
    switch (final_byte) {
        case 'A':
            return SCAN_UP;
        case 'B':
            return SCAN_DOWN;
        case 'C':
            return SCAN_RIGHT;
        case 'D':
            return SCAN_LEFT;
        case 'H':
            return SCAN_HOME;
        case 'F':
            return SCAN_END;
        case 'E':
            return SCAN_CENTRE;
        default:
            return 0;
    }
}

// The scan code of a CSI sequence with parameters and final byte, or 0 when it is no key.
int scan_of_csi(const std::string& parameters, unsigned char final_byte) {
    if (parameters.empty()) {
        switch (final_byte) {
            case 'G':
                return SCAN_CENTRE;
            case 'K':
                return SCAN_END;  // SyncTERM
            case 'V':
                return SCAN_PAGE_UP;  // SyncTERM
            case 'U':
                return SCAN_PAGE_DOWN;  // SyncTERM
            default:
                return scan_of_final(final_byte);
        }
    }
    // With parameters, only the ~ forms count as keys. ESC [ 5 ~ is Page Up, while ESC [ 1 ; 5 A,
    // an arrow with a modifier, yields nothing.
    if (final_byte != '~') {
        return 0;
    }
    // Terminals differ in the number they send for Home and End, so two are taken for each. The
    // whole parameter text must match.
    if (parameters == "1" || parameters == "7") {
        return SCAN_HOME;
    }
    if (parameters == "4" || parameters == "8") {
        return SCAN_END;
    }
    if (parameters == "5") {
        return SCAN_PAGE_UP;
    }
    if (parameters == "6") {
        return SCAN_PAGE_DOWN;
    }
    return 0;
}

// The byte after ESC that begins a control string: OSC, DCS, APC, PM or SOS.
bool begins_control_string(unsigned char byte) {
    return byte == ']' || byte == 'P' || byte == '_' || byte == '^' || byte == 'X';
}

bool is_printable(unsigned char byte) {
    return byte >= 0x20 && byte <= 0x7E;
}

}  // namespace

std::string KeyDecoder::feed(std::string_view raw) {
    std::string keys;
    for (const char c : raw) {
        decode(static_cast<unsigned char>(c), keys);
    }
    return keys;
}

std::string KeyDecoder::pause() {
    std::string keys;
    // Of the unfinished states only this one stands for a key. The fields are then all reset, so
    // an LF that comes after the pause is a key of its own.
    if (state_ == State::escape) {
        keys += static_cast<char>(ESC);
    }
    state_ = State::ground;
    parameters_.clear();
    overlong_ = false;
    string_bytes_ = 0;
    after_cr_ = false;
    return keys;
}

void KeyDecoder::decode(unsigned char byte, std::string& keys) {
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
                // The state must change before ground() runs, since ground() may set it again: in
                // ESC ESC the first gives 27 and the second opens a new sequence.
                state_ = State::ground;
                keys += static_cast<char>(ESC);
                ground(byte, keys);
            }
            return;
        case State::csi:
            if (byte >= 0x20 && byte <= 0x3F) {
                if (parameters_.size() < MAX_SEQUENCE_BYTES) {
                    parameters_ += static_cast<char>(byte);
                } else {
                    // The state stays csi, so the rest of the sequence is still swallowed up to
                    // its final byte.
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
                // Only a count is kept. The 4096th byte is still swallowed, and the next one is
                // decoded as a key.
                ++string_bytes_;
            } else {
                state_ = State::ground;
                ground(byte, keys);
            }
            return;
    }
}

void KeyDecoder::ground(unsigned char byte, std::string& keys) {
    // Worked out before after_cr_ is overwritten. CR LF gives one CR, and in CR LF LF the second
    // LF passes, because the first has already cleared the flag.
    const bool line_end_tail = after_cr_ && (byte == LF || byte == 0);
    after_cr_ = byte == CR;
    if (line_end_tail) {
        return;
    }
    if (byte == ESC) {
        state_ = State::escape;
        return;
    }
    keys += static_cast<char>(byte == DEL ? BACKSPACE : byte);
}

void KeyDecoder::finish_csi(unsigned char final_byte, std::string& keys) {
    // Parameters cut off at the limit could look like a known key, so an overlong sequence is
    // never looked up.
    const int scan = overlong_ ? 0 : scan_of_csi(parameters_, final_byte);
    parameters_.clear();
    overlong_ = false;
    if (scan != 0) {
        extended(keys, scan);
    }
}

void KeyDecoder::finish_ss3(unsigned char final_byte, std::string& keys) {
    // The ten letters map in order: 's' is three after 'p' and gives '3'.
    if (final_byte >= 'p' && final_byte <= 'y') {
        keys += static_cast<char>('0' + (final_byte - 'p'));  // application keypad digits
    } else if (final_byte == 'M') {
        // Added directly and not through ground(), so it opens no line end, and an LF right after
        // it is kept.
        keys += static_cast<char>(CR);  // application keypad Enter
    } else if (const int scan = scan_of_final(final_byte); scan != 0) {
        extended(keys, scan);
    }
}

}  // namespace platform

// Turns the bytes a terminal sends for its keys into the program's keys, once: cursor keys by
// name, the application keypad as digits, DEL as Backspace, telnet line ends as a single Enter, a
// "doorway" terminal's 0 and scan code as the key they stand for; other escape sequences and
// control strings are swallowed.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key.h"

namespace platform {

// How long a lone ESC waits for the rest of a sequence before it counts as the Escape key.
inline constexpr int ESCAPE_TIMEOUT_MS = 50;
// How soon after a CR a NUL or LF must arrive to be the rest of a telnet line end. A person
// cannot press another key this fast; a 300 bps line brings the next byte within 33 ms.
inline constexpr int LINE_END_WINDOW_MS = 40;
// The most parameter and intermediate bytes one CSI sequence may hold. A longer one is
// swallowed up to its final byte and yields no key, however long it runs.
inline constexpr std::size_t MAX_SEQUENCE_BYTES = 32;
// The most bytes a control string (OSC, DCS, APC, PM or SOS) may hold before its terminator.
// The decoder keeps none of them; past this many it gives the string up, and what follows
// counts as keys again, so that a string left open cannot eat a line that never pauses.
inline constexpr std::size_t MAX_STRING_BYTES = 4096;

// Rules beyond the plain table of sequences:
// - ESC followed by a printable byte other than [ and O (an Alt key, say ESC x) is an unknown
//   sequence and yields nothing. ESC followed by a control byte, DEL, ESC or a byte 128-255
//   yields the Escape key, and the byte that followed is decoded on its own.
// - Function keys and Alt keys sent as sequences are unknown sequences too: they yield nothing.
// - A control byte, DEL or a byte 128-255 inside a CSI or SS3 sequence abandons the sequence
//   and is decoded on its own, so a broken sequence never swallows an Enter.
// - ESC ] (OSC), ESC P (DCS), ESC _ (APC), ESC ^ (PM) and ESC X (SOS) begin a control string,
//   which yields no key: every byte up to its terminator is swallowed, control bytes included.
//   ESC \ (ST) ends any of them and BEL ends an OSC. Any other ESC also ends the string and
//   begins a sequence of its own, as at a terminal. A string longer than MAX_STRING_BYTES is
//   given up, and so is one still open at a pause(). Bytes 128-255 are code page 437
//   characters, never the 8-bit forms of these controls.
// - A NUL or LF is dropped as the rest of a telnet line end only when it comes right after a CR,
//   before any pause(). Any other NUL begins a key of a terminal in "doorway" mode, which sends
//   a PC keyboard's extended keys as 0 and the scan code: whatever byte follows is the scan code,
//   and the two are the one key of key_of_scan_code. A NUL still alone at a pause() is no key.
// - Every other byte is the key of key_of_byte: CR is Enter, BS Backspace, and a control byte
//   or a byte 128-255 the character it is.
// The decoder has no clock: bytes of successive feed() calls count as having arrived together,
// and whoever reads the line calls pause() when nothing has arrived for a while.
class KeyDecoder {
  public:
    // Decodes raw terminal bytes; returns the keys they complete.
    std::vector<Key> feed(std::string_view raw);
    // Nothing has arrived for ESCAPE_TIMEOUT_MS (while pending()) or LINE_END_WINDOW_MS (while
    // line_end_open()): a lone ESC becomes the Escape key, an unfinished longer sequence, control
    // string or doorway key is dropped, and a CR's line end is over. Returns the key this gives.
    std::optional<Key> pause();
    // True while a sequence, a control string or a doorway key has begun and is not finished.
    bool pending() const { return state_ != State::ground; }
    // True right after a CR, while a NUL or LF would still be the rest of its line end.
    bool line_end_open() const { return after_cr_; }

  private:
    enum class State { ground, escape, csi, ss3, control_string, doorway };
    void decode(unsigned char byte, std::vector<Key>& keys);
    void ground(unsigned char byte, std::vector<Key>& keys);
    void finish_csi(unsigned char final_byte, std::vector<Key>& keys);
    void finish_ss3(unsigned char final_byte, std::vector<Key>& keys);

    State state_ = State::ground;
    std::string parameters_;         // parameter and intermediate bytes of a CSI sequence, bounded
    bool overlong_ = false;          // the CSI sequence has more than MAX_SEQUENCE_BYTES of them
    std::size_t string_bytes_ = 0;   // bytes of the control string so far
    bool bell_ends_string_ = false;  // the control string is an OSC
    bool after_cr_ = false;
};

}  // namespace platform

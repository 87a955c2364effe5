// Key input wrapped in the carrier watch: single keys, key choices with the keypad mapping,
// the Yes/No answers, "Press any key to continue" and the line editor.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "terminal/terminal.h"

namespace terminal {

inline constexpr int KEY_ENTER = 13;
inline constexpr int KEY_BACKSPACE = 8;
inline constexpr int KEY_CTRL_N = 14;
inline constexpr int KEY_CTRL_X = 24;

// How often a wait for a key looks at the carrier, in milliseconds, on a line with modem status.
inline constexpr int CARRIER_POLL_MS = 100;
// Reads of a missing carrier before the caller counts as gone.
inline constexpr int CARRIER_READS = 501;

// The digit that an extended key's scan code stands for on the keypad, or 0 for none.
char keypad_digit(int scan_code);

// Every wait for a key ends with what was typed, or with nothing when the line is gone: the
// remote caller hung up, or the input ended. No key comes after that; the run is over and ends
// with exit code 1, which is its own business, not the wait's.

bool carrier_present(Terminal& t);
// True while the carrier is present, in local mode or on a line without modem status.
[[nodiscard]] bool watch_carrier(Terminal& t);
// One key read: carrier watch, one byte, carrier watch.
[[nodiscard]] std::optional<int> read_key(Terminal& t);
[[nodiscard]] bool wait_key(Terminal& t);
[[nodiscard]] std::optional<int> choose_key(Terminal& t, std::string_view keys);
// Yes or No; Enter answers Yes.
[[nodiscard]] std::optional<bool> confirm_default_yes(Terminal& t);
// Yes or No; Enter answers No.
[[nodiscard]] std::optional<bool> confirm_default_no(Terminal& t);
[[nodiscard]] bool press_any_key(Terminal& t);
// A line of at most max_length characters, typed and edited where the cursor stands.
[[nodiscard]] std::optional<std::string> read_line(Terminal& t, int max_length);

// Waits, with the carrier watch running, until a key is waiting; the key is not taken.
[[nodiscard]] bool wait_for_waiting_key(Terminal& t);
// Reports at once whether a key is waiting, without taking it and without the carrier watch.
bool key_waiting(Terminal& t);

}  // namespace terminal

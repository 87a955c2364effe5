// Key input wrapped in the carrier watch: single keys, key choices with the keypad mapping,
// the Yes/No answers, "Press any key to continue" and the line editor.
#pragma once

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

int carrier_present(Terminal& t);
// Returns while the carrier is present, in local mode or on a line without modem status;
// otherwise ends the run with code 1.
void watch_carrier(Terminal& t);
// One key read: carrier watch, one byte, carrier watch.
int read_key(Terminal& t);
void wait_key(Terminal& t);
int choose_key(Terminal& t, std::string_view keys);
int confirm_default_yes(Terminal& t);
int confirm_default_no(Terminal& t);
void press_any_key(Terminal& t);
// buffer holds max_length + 1 bytes.
void read_line(Terminal& t, char* buffer, int max_length);

// Waits, with the carrier watch running, until a key is waiting; the key is not taken.
void wait_for_waiting_key(Terminal& t);
// Reports at once whether a key is waiting, without taking it and without the carrier watch.
bool key_waiting(Terminal& t);

}  // namespace terminal

// The ANSI attribute sequence of a PC colour pair, shared by the screen output and the
// operator's status line.
#pragma once

#include <string>

namespace platform {

// Foreground 0-15, plus 16 for blinking; background 0-7. Empty when a colour is out of range.
// The form is ESC [, "0;" (reset) or "5;" (blink), "1;" for the bright half, the foreground
// code with its semicolon, the background code and "m".
std::string colour_sequence(int foreground, int background);

}  // namespace platform

// Key input wrapped in the carrier watch: single keys, key choices with the keypad mapping,
// the Yes/No answers, "Press any key to continue" and the line editor. Keys come typed from the
// console (platform/key.h); no wait hands on a byte of a key or a stand-in for anything else.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/key.h"
#include "terminal/message_rows.h"
#include "terminal/terminal.h"
#include "terminal/waited.h"

namespace terminal {

using platform::Key;

// The line editor's control keys besides Enter and Backspace.
inline constexpr Key KEY_CTRL_N = platform::character_key(14);
inline constexpr Key KEY_CTRL_X = platform::character_key(24);

// How often a wait for a key looks at the carrier, in milliseconds, on a line with modem status.
inline constexpr int CARRIER_POLL_MS = 100;
// Reads of a missing carrier before the caller counts as gone.
inline constexpr int CARRIER_READS = 501;

// The digit that a cursor key stands for on the keypad; nothing for any other key, the keypad's
// middle included.
std::optional<char> keypad_digit(Key key);

// What read_key_or_news ends with when news stands that its waiter takes itself (the other side's
// move): no key, and nothing the wait has taken.
struct News {
    friend bool operator==(News, News) = default;
};
using KeyOrNews = std::variant<Key, News>;

// Every wait for a key ends with what was typed, or with the Stop that ended it.

// The Stop of a signal that asked the run to end, once one has: line_gone for a hang-up,
// signalled for any other.
std::optional<Stop> signal_stop(const Terminal& t);

bool carrier_present(Terminal& t);
// True while the carrier is present, in local mode or on a line without modem status.
[[nodiscard]] bool watch_carrier(Terminal& t);
// One key read: carrier watch, one key, carrier watch.
Waited<Key> read_key(Terminal& t);
// read_key, which also ends with News as soon as news stands for its waiter.
Waited<KeyOrNews> read_key_or_news(Terminal& t);
Waited<> wait_key(Terminal& t);
// Waits for a key of the list `keys` and returns its character. A cursor key counts as the digit
// it stands for on the keypad; Enter gives the first character of the list, unless that is "/".
Waited<char> choose_key(Terminal& t, std::string_view keys);
// As choose_key, but ends with nothing when news stands that its waiter takes itself.
Waited<std::optional<char>> choose_key_or_news(Terminal& t, std::string_view keys);
// Yes or No; Enter answers Yes.
Waited<bool> confirm_default_yes(Terminal& t);
// Yes or No; Enter answers No.
Waited<bool> confirm_default_no(Terminal& t);
Waited<> press_any_key(Terminal& t);
// Blanks a place and writes a line in a colour in the middle of it with "Press any key to
// continue" after it, waits for a key and blanks the place again. The line is cut to leave room.
Waited<> press_any_key_after(Terminal& t, RowPlace place, int colour, std::string_view line);

// Told by read_line before a key changes or ends the line: before a character is echoed and
// before Enter is taken, so that the place typed on can be made ready first.
class LineTyping {
  public:
    virtual ~LineTyping() = default;
    virtual void before_typing(Terminal& t) = 0;
};

// A line of at most max_length characters, typed and edited where the cursor stands.
Waited<std::string> read_line(Terminal& t, int max_length, LineTyping* typing = nullptr);

// Waits, with the carrier watch running, until a key is waiting, or news stands for the waiter
// of read_key_or_news; the key is not taken.
Waited<> wait_for_waiting_key(Terminal& t);
// Reports at once whether a key is waiting, without taking it and without the carrier watch.
bool key_waiting(Terminal& t);
// key_waiting for a loop that looks before every byte it prints: only a look that is `due` must
// ask the line; the others may answer from what the console already holds.
bool key_waiting(Terminal& t, bool due);

}  // namespace terminal

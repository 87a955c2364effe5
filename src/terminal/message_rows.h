// The message rows at the foot of the screen: the named places of the prompts and messages on
// row 24 and of the notices on row 23, what each blanks, and notices drawn over a row and taken
// away again with the row, the cursor and the colour as they were.
#pragma once

#include <functional>
#include <string_view>

#include "terminal/terminal.h"

namespace terminal {

// Where a prompt or message on a message row starts, and the columns its blanking covers.
struct RowPlace {
    int column;
    int row;
    int width;
};

// "Press any key to continue".
inline constexpr RowPlace PRESS_ANY_KEY{28, MESSAGE_ROW, 25};
// "Continue? " and its answer; after a Yes, one column fewer is blanked.
inline constexpr RowPlace CONTINUE_QUESTION{34, MESSAGE_ROW, 15};
inline constexpr int CONTINUE_YES_WIDTH = 14;
// "Quit. Are you sure? " and the longest answer.
inline constexpr RowPlace QUIT_QUESTION{30, MESSAGE_ROW, 25};
// "Speed mode ON" or "OFF", blanked by writing the message again in black.
inline constexpr RowPlace SPEED_MESSAGE{33, MESSAGE_ROW, 0};
// The chat band: a header or typed line on row 23, a typed line on row 24.
inline constexpr RowPlace CHAT_HEADER{2, NOTICE_ROW, 78};
inline constexpr RowPlace CHAT_LINE{2, MESSAGE_ROW, 78};
inline constexpr int CHAT_TYPING_COLUMN = 3;
// The messages of SCORES.DAT ("Initializing", "Cannot create", "Cannot read"), blanked by a save
// in their words only, columns 28 to 53.
inline constexpr RowPlace FILE_MESSAGE{23, MESSAGE_ROW, 0};
inline constexpr RowPlace FILE_MESSAGE_WORDS{28, MESSAGE_ROW, 26};
// A file message moved up above the prompt of a key wait, when a run's entry is not kept.
inline constexpr RowPlace ENTRY_NOT_KEPT{23, NOTICE_ROW, 0};
// The same with the machine's cause after its words, in the middle of row 23.
inline constexpr RowPlace FAULT_NOTICE{2, NOTICE_ROW, 78};
// The Hall of Fame's question for a name, the room for the name after it included.
inline constexpr RowPlace HOF_NAME_QUESTION{16, MESSAGE_ROW, 49};
inline constexpr int HOF_NAME_COLUMN = 54;

// The lobby's note under its choices, such as a caller who is no longer waiting to be joined.
inline constexpr RowPlace LOBBY_NOTE{17, MESSAGE_ROW, 62};

// The line that tells the caller how the other side ended a match, with the prompt for a key
// after it, in the middle of row 24, which is blanked for it first: row 23 keeps the last chat
// line above it.
inline constexpr RowPlace MATCH_OVER_LINE{1, MESSAGE_ROW, 79};

// The instructions menu's note on aborting a document, which goes with the menu's screen.
inline constexpr RowPlace MENU_NOTE{2, NOTICE_ROW, 0};

// The line that ends a run whose caller's time ran out or who was idle too long: row 24 blanked,
// the line in the middle of it.
inline constexpr RowPlace END_LINE{1, MESSAGE_ROW, 79};

// Writes text at a place in a colour on black.
void show_message(Terminal& t, RowPlace place, int colour, std::string_view text);
// Writes text at a place in the colour now set.
void write_message(Terminal& t, RowPlace place, std::string_view text);
// Blanks the place's width in black, or `width` columns from the place.
void blank_message(Terminal& t, RowPlace place);
void blank_message(Terminal& t, RowPlace place, int width);

// Writes text in the middle of a place's width, cut to that width, in a colour on black.
void show_centred(Terminal& t, RowPlace place, int colour, std::string_view text);

// Blanks row 24 and writes a line in the middle of it, then leaves the colour light grey on black.
void show_end_line(Terminal& t, int colour, std::string_view text);

// Draws a notice in the middle of row 23 over whatever stands there, in a colour on black or on
// a background, then puts the cursor and colour back where they were. The notice keeps the cells
// it covers as the screen's model has them. A notice already shown is taken away first.
void show_notice(Terminal& t, int colour, std::string_view text);
void show_notice(Terminal& t, int colour, int background, std::string_view text);
// Takes the notice away: what stood under it is written again, and the cursor and colour go
// back where they were; a cell written or erased since the notice was drawn is written again as
// it now stands. Nothing when no notice is shown.
void take_notice_away(Terminal& t);
bool notice_shown(const Terminal& t);
// Runs `write` as if no notice were shown, and then draws the notice shown before, if any, again
// over what it left; the cursor and colour stand as `write` left them.
void write_under_notice(Terminal& t, const std::function<void()>& write);

}  // namespace terminal

/*
 * Puts short texts on fixed places of the screen, and lays a notice over row 23 that can be lifted
 * again without losing what is beneath it. Showing a notice saves the covered cells, the cursor
 * and the colours in t.notice, then clears the screen model's change record. Lifting it uses that
 * record to choose, cell by cell, between the saved content and what the program has written
 * since. To draw beneath a standing notice, the program passes its writing as a function, which
 * runs while the notice is briefly off the screen.
 */
#include "terminal/message_rows.h"

#include <algorithm>
#include <array>
#include <string>

#include "terminal/palette.h"
#include "terminal/screen.h"

namespace terminal {
namespace {

void restore_cursor_and_colour(Terminal& t, const Notice& n) {
    goto_xy(t, n.cursor_column, n.cursor_row);
    set_color(t, n.foreground, n.background);
}

using NoticeCells = std::array<ScreenModel::Cell, SCREEN_COLUMNS>;

// Writes cells of row 23 from a column, each stretch of one colour in it.
void write_cells(Terminal& t, int column, int width, const NoticeCells& cells) {
    // Each pass sends one stretch of equal colours, so cells coloured A A B take two sends. The
    // first cell always matches itself, so next ends beyond k and the loop moves on. Cursor and
    // colour are left changed; the callers put them back.
    int k = 0;
    while (k < width) {
        const ScreenModel::Cell first = cells[static_cast<std::size_t>(k)];
        std::string text;
        int next = k;
        for (; next < width; ++next) {
            const ScreenModel::Cell& c = cells[static_cast<std::size_t>(next)];
            if (c.foreground != first.foreground || c.background != first.background) {
                break;
            }
            text += static_cast<char>(c.glyph);
        }
        goto_xy(t, column + k, NOTICE_ROW);
        set_color(t, first.foreground, first.background);
        send(t, text);
        k = next;
    }
}

}  // namespace

void show_message(Terminal& t, RowPlace place, int colour, std::string_view text) {
    put_text_at(t, place.column, place.row, colour, text);
}

void write_message(Terminal& t, RowPlace place, std::string_view text) {
    goto_xy(t, place.column, place.row);
    send(t, text);
}

void blank_message(Terminal& t, RowPlace place) {
    blank_message(t, place, place.width);
}

void blank_message(Terminal& t, RowPlace place, int width) {
    put_text_at(t, place.column, place.row, colour::BLACK, blanks(width));
}

// Text longer than the place is cut at its end. An odd spare column falls to the right: 5
// characters in a width of 10 start 2 columns in.
void show_centred(Terminal& t, RowPlace place, int colour, std::string_view text) {
    const int width = std::min(static_cast<int>(text.size()), place.width);
    put_text_at(t, place.column + (place.width - width) / 2, place.row, colour,
                text.substr(0, static_cast<std::size_t>(width)));
}

void show_end_line(Terminal& t, int colour, std::string_view text) {
    // The whole place is blanked first, so that a shorter line leaves nothing of a longer one
    // beside it.
    blank_message(t, END_LINE);
    const int width = std::min(static_cast<int>(text.size()), END_LINE.width);
    const int column = END_LINE.column + (END_LINE.width - width) / 2;
    put_text_at(t, column, MESSAGE_ROW, colour, text.substr(0, static_cast<std::size_t>(width)));
    set_color(t, colour::LIGHT_GREY, colour::BLACK);
}

void show_notice(Terminal& t, int colour, std::string_view text) {
    show_notice(t, colour, colour::BLACK, text);
}

void show_notice(Terminal& t, int colour, int background, std::string_view text) {
    // An older notice must go first, or its text would be saved as the content under the new one.
    take_notice_away(t);
    const int width = std::min(static_cast<int>(text.size()), SCREEN_COLUMNS);
    Notice n;
    // Columns count from 1: on 80 columns, a text of 24 characters starts at (80 - 24) / 2 + 1 =
    // 29.
    n.column = (SCREEN_COLUMNS - width) / 2 + 1;
    n.width = width;
    for (int k = 0; k < width; ++k) {
        n.under[static_cast<std::size_t>(k)] = t.screen.cell(n.column + k, NOTICE_ROW);
    }
    n.cursor_column = cursor_column(t);
    n.cursor_row = cursor_row(t);
    n.foreground = t.foreground;
    n.background = t.background;
    goto_xy(t, n.column, NOTICE_ROW);
    set_color(t, colour, background);
    send(t, text.substr(0, static_cast<std::size_t>(width)));
    // From here on, what changes under the notice is the program's own writing.
    t.screen.forget_changes();
    restore_cursor_and_colour(t, n);
    t.notice = n;
}

void take_notice_away(Terminal& t) {
    if (!t.notice) {
        return;
    }
    const Notice n = *t.notice;
    t.notice.reset();
    const ScreenModel::Changes& changes = t.screen.changes();
    NoticeCells cells{};
    for (int k = 0; k < n.width; ++k) {
        const int column = n.column + k;
        // A cell written since the notice was drawn keeps its newer content; an untouched one
        // still shows the notice and gets its saved cell back.
        cells[static_cast<std::size_t>(k)] = changes.changed(column, NOTICE_ROW)
                                                 ? t.screen.cell(column, NOTICE_ROW)
                                                 : n.under[static_cast<std::size_t>(k)];
    }
    write_cells(t, n.column, n.width, cells);
    restore_cursor_and_colour(t, n);
}

void write_under_notice(Terminal& t, const std::function<void()>& write) {
    if (!t.notice) {
        write();
        return;
    }
    Notice n = *t.notice;
    // The notice's cells are copied while still on the screen, since the text itself is not kept
    // in Notice.
    NoticeCells shown{};
    for (int k = 0; k < n.width; ++k) {
        shown[static_cast<std::size_t>(k)] = t.screen.cell(n.column + k, NOTICE_ROW);
    }
    // The program may have moved the cursor since the notice was drawn: `write` finds it where
    // it stands now.
    Notice now = n;
    now.cursor_column = cursor_column(t);
    now.cursor_row = cursor_row(t);
    now.foreground = t.foreground;
    now.background = t.background;
    take_notice_away(t);
    // Taking the notice away moved the cursor and colours back to those saved with it, so the
    // current ones are set again before writing.
    restore_cursor_and_colour(t, now);
    write();
    // What now stands in the row, new writing included, becomes the content to restore later.
    for (int k = 0; k < n.width; ++k) {
        n.under[static_cast<std::size_t>(k)] = t.screen.cell(n.column + k, NOTICE_ROW);
    }
    n.cursor_column = cursor_column(t);
    n.cursor_row = cursor_row(t);
    n.foreground = t.foreground;
    n.background = t.background;
    write_cells(t, n.column, n.width, shown);
    // Redrawing the notice must not count as the program's writing, or lifting it would leave its
    // text standing.
    t.screen.forget_changes();
    restore_cursor_and_colour(t, n);
    t.notice = n;
}

bool notice_shown(const Terminal& t) {
    return t.notice.has_value();
}

}  // namespace terminal

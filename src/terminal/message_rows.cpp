#include "terminal/message_rows.h"

#include <algorithm>
#include <string>

#include "terminal/palette.h"
#include "terminal/screen.h"

namespace terminal {
namespace {

RowCell& cell_at(Terminal& t, int column, int row) {
    return t.message_rows
        .cells[static_cast<std::size_t>(row - NOTICE_ROW)][static_cast<std::size_t>(column - 1)];
}

void restore_cursor_and_colour(Terminal& t, const Notice& n) {
    goto_xy(t, n.cursor_column, n.cursor_row);
    set_color(t, n.foreground, n.background);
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

void show_centred(Terminal& t, RowPlace place, int colour, std::string_view text) {
    const int width = std::min(static_cast<int>(text.size()), place.width);
    put_text_at(t, place.column + (place.width - width) / 2, place.row, colour,
                text.substr(0, static_cast<std::size_t>(width)));
}

void show_end_line(Terminal& t, int colour, std::string_view text) {
    blank_message(t, END_LINE);
    const int width = std::min(static_cast<int>(text.size()), END_LINE.width);
    const int column = END_LINE.column + (END_LINE.width - width) / 2;
    put_text_at(t, column, MESSAGE_ROW, colour, text.substr(0, static_cast<std::size_t>(width)));
    set_color(t, colour::LIGHT_GREY, colour::BLACK);
}

const RowCell& message_row_cell(const Terminal& t, int column, int row) {
    return t.message_rows
        .cells[static_cast<std::size_t>(row - NOTICE_ROW)][static_cast<std::size_t>(column - 1)];
}

void show_notice(Terminal& t, int colour, std::string_view text) {
    show_notice(t, colour, colour::BLACK, text);
}

void show_notice(Terminal& t, int colour, int background, std::string_view text) {
    take_notice_away(t);
    const int width = std::min(static_cast<int>(text.size()), SCREEN_COLUMNS);
    Notice n;
    n.column = (SCREEN_COLUMNS - width) / 2 + 1;
    n.width = width;
    n.cursor_column = t.cursor.column;
    n.cursor_row = t.cursor.row;
    n.foreground = t.foreground;
    n.background = t.background;
    t.message_rows.drawing_notice = true;
    goto_xy(t, n.column, NOTICE_ROW);
    set_color(t, colour, background);
    send(t, text.substr(0, static_cast<std::size_t>(width)));
    t.message_rows.drawing_notice = false;
    restore_cursor_and_colour(t, n);
    t.message_rows.notice = n;
}

void take_notice_away(Terminal& t) {
    if (!t.message_rows.notice) {
        return;
    }
    const Notice n = *t.message_rows.notice;
    t.message_rows.notice.reset();
    // Each stretch of one colour is written again in it.
    int column = n.column;
    const int end = n.column + n.width;
    while (column < end) {
        const RowCell first = cell_at(t, column, NOTICE_ROW);
        std::string text;
        int next = column;
        for (; next < end; ++next) {
            const RowCell& c = cell_at(t, next, NOTICE_ROW);
            if (c.foreground != first.foreground || c.background != first.background) {
                break;
            }
            text += static_cast<char>(c.glyph);
        }
        goto_xy(t, column, NOTICE_ROW);
        set_color(t, first.foreground, first.background);
        send(t, text);
        column = next;
    }
    restore_cursor_and_colour(t, n);
}

bool notice_shown(const Terminal& t) {
    return t.message_rows.notice.has_value();
}

}  // namespace terminal

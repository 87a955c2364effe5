#include "hall_of_fame/screen.h"

#include <string>

#include "terminal/keys.h"
#include "terminal/product.h"
#include "terminal/screen.h"

namespace hall_of_fame {
namespace {

constexpr int FRAME_COLOUR = 8;
constexpr int FRAME_LEFT = 19;
constexpr int BOXES_LEFT = 5;
constexpr const char* TITLE_LETTERS = "TANGORYL";
constexpr const char* SUBTITLE_LETTERS = "HALL OF FAME";

std::string frame_line(const char* left, const char* fill, const char* right) {
    std::string line = left;
    for (int k = 0; k < 41; ++k) {
        line += fill;
    }
    return terminal::cp437(line + right);
}

void draw_box_edges(terminal::Terminal& t, int row, bool top) {
    const char* line =
        top ? "┌───┐ ┌───┐ ┌─┴─┐ ┌───┐ ┌───┐ ┌───┐ ┌───┐ ┌───┐ ┌───┐ ┌─┴─┐ ┌───┐ ┌───┐"
            : "└───┘ └───┘ └─┬─┘ └───┘ └───┘ └───┘ └───┘ └───┘ └───┘ └─┬─┘ └───┘ └───┘";
    terminal::put_text_at(t, BOXES_LEFT, row, FRAME_COLOUR, terminal::cp437(line));
}

// Boxes 3 to 10 of the first row hold the program's name; boxes 1, 2, 11 and 12 stay empty.
void draw_title_letters(terminal::Terminal& t, int row) {
    const std::string between = terminal::cp437(" │ │ ");
    terminal::put_text_at(t, BOXES_LEFT, row, FRAME_COLOUR, terminal::cp437("│   │ │   │ │ "));
    for (const char* letter = TITLE_LETTERS; *letter != '\0'; ++letter) {
        terminal::put_text(t, 15, std::string(1, *letter));
        terminal::put_text(t, FRAME_COLOUR, between);
    }
    terminal::put_text(t, FRAME_COLOUR, terminal::cp437("  │ │   │"));
}

void draw_subtitle_letters(terminal::Terminal& t, int row) {
    const std::string between = terminal::cp437(" │ │ ");
    terminal::put_text_at(t, BOXES_LEFT, row, FRAME_COLOUR, terminal::cp437("│ "));
    for (const char* letter = SUBTITLE_LETTERS; *letter != '\0'; ++letter) {
        terminal::put_text(t, 14, std::string(1, *letter));
        const bool last = letter[1] == '\0';
        terminal::put_text(t, FRAME_COLOUR, last ? terminal::cp437(" │") : between);
    }
}

// A name as the screen shows it: control bytes, which only a damaged or crafted file can hold,
// would act on the caller's terminal instead of showing, so they show as '?'.
std::string shown_name(const char* name) {
    std::string shown;
    for (const char* c = name; *c != '\0'; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        shown += byte < 32 || byte == 127 ? '?' : *c;
    }
    return shown;
}

void draw_place_row(terminal::Terminal& t, const Table& table, int p, int new_entry) {
    const int i = p - 1;
    const int row = p == 1 ? 9 : 9 + p;
    const std::string text = terminal::format(" %2.1i  %-11.11s         %6.1i     %2.1i ", p,
                                              shown_name(table.hof_name[i]).c_str(),
                                              table.hof_score[i], table.hof_level[i]);
    terminal::put_text_at(t, FRAME_LEFT, row, FRAME_COLOUR, terminal::cp437("│ "));
    if (i == new_entry) {
        terminal::set_color(t, 31, 1);
        terminal::send(t, text);
    } else {
        terminal::put_text(t, p == 1 ? 9 : 3, text);
    }
    terminal::put_text(t, FRAME_COLOUR, terminal::cp437(" │"));
}

}  // namespace

bool show_hall_of_fame(terminal::Terminal& t, platform::Files& files, Table& table,
                       const Contender& run) {
    using namespace terminal;
    const std::optional<int> place = update_scores(t, files, table, run);
    if (!place) {
        return false;
    }

    set_color(t, FRAME_COLOUR, 0);
    clear_screen(t);
    const std::string side = frame_line("│", " ", "│");
    put_text_at(t, FRAME_LEFT, 1, FRAME_COLOUR, frame_line("┌", "─", "┐"));
    draw_box_edges(t, 2, true);
    draw_title_letters(t, 3);
    draw_box_edges(t, 4, false);
    draw_box_edges(t, 5, true);
    draw_subtitle_letters(t, 6);
    draw_box_edges(t, 7, false);
    put_text_at(t, FRAME_LEFT, 8, FRAME_COLOUR, side);

    for (int p = 1; p <= HOF_PLACES; ++p) {
        draw_place_row(t, table, p, *place);
    }

    put_text_at(t, FRAME_LEFT, 10, FRAME_COLOUR, side);
    put_text_at(t, FRAME_LEFT, 20, FRAME_COLOUR, side);
    put_text_at(t, FRAME_LEFT, 21, FRAME_COLOUR, frame_line("└", "─", "┘"));
    put_text_at(t, 22, 22, FRAME_COLOUR, MAKERS_NOTICE);

    return press_any_key(t);
}

}  // namespace hall_of_fame

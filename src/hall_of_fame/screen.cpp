#include "hall_of_fame/screen.h"

#include <span>
#include <string>
#include <string_view>

#include "hall_of_fame/score_file.h"
#include "terminal/boxes.h"
#include "terminal/keys.h"
#include "terminal/palette.h"
#include "terminal/product.h"
#include "terminal/screen.h"

namespace hall_of_fame {
namespace {

namespace colour = terminal::colour;
using terminal::BoxEdge;

// Two rows of twelve letter boxes from column 5; the frame below hangs from the middle columns of
// boxes 3 and 10, columns 19 and 61, where the boxes' edges carry joints.
constexpr int FRAME_COLOUR = colour::DARK_GREY;
constexpr int BOXES_LEFT = 5;
constexpr int BOXES_PER_ROW = 12;
constexpr int FRAME_LEFT = 19;
// The middles of neighbouring boxes are (61 - 19) / 7 = 6 columns apart, and the right edge falls
// on 19 + 41 + 1 = 61, below box 10.
constexpr int FRAME_INSIDE = 41;
constexpr std::string_view SUBTITLE_LETTERS = "HALL OF FAME";

void draw_box_edges(terminal::Terminal& t, int row, BoxEdge edge) {
    terminal::put_text_at(t, BOXES_LEFT, row, FRAME_COLOUR,
                          terminal::box_edges(BOXES_PER_ROW, edge, {3, 10}));
}

// A name as the screen shows it: control bytes, which only a damaged or crafted file can hold,
// would act on the caller's terminal instead of showing, so they show as '?'.
std::string shown_text(std::string_view name) {
    std::string shown;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        shown += byte < 32 || byte == 127 ? '?' : c;
    }
    return shown;
}

std::string shown_name(const HofName& name) {
    return shown_text(name.text());
}

// A place's row inside the frame; the marked one blinks white on blue.
void put_row(terminal::Terminal& t, int row, const std::string& text, int colour_of_text,
             bool marked) {
    terminal::put_text_at(t, FRAME_LEFT, row, FRAME_COLOUR, terminal::cp437("│ "));
    if (marked) {
        terminal::set_color(t, colour_of_text, colour::BLUE);
        terminal::send(t, text);
    } else {
        terminal::put_text(t, colour_of_text, text);
    }
    terminal::put_text(t, FRAME_COLOUR, terminal::cp437(" │"));
}

void draw_place_row(terminal::Terminal& t, const Table& table, int p, Place new_entry) {
    const int i = p - 1;
    const int row = p == 1 ? 9 : 9 + p;
    const std::string text = terminal::format(" %2.1i  %-11.11s         %6.1i     %2.1i ", p,
                                              shown_name(table.hof_name[i]).c_str(),
                                              table.hof_score[i], table.hof_level[i]);
    const bool marked = new_entry == i;
    put_row(t, row, text,
            marked   ? colour::WHITE + colour::BLINK
            : p == 1 ? colour::LIGHT_BLUE
                     : colour::CYAN,
            marked);
}

// The screen down to the places: the heading of letter boxes, the subtitle's twelve letters
// under the title, the top of the frame.
void draw_ranking_frame(terminal::Terminal& t, std::string_view subtitle) {
    using namespace terminal;
    set_color(t, FRAME_COLOUR, colour::BLACK);
    clear_screen(t);
    const std::string side = frame_line("│", " ", FRAME_INSIDE, "│");
    put_text_at(t, FRAME_LEFT, 1, FRAME_COLOUR, frame_line("┌", "─", FRAME_INSIDE, "┐"));
    draw_box_edges(t, 2, BoxEdge::top);
    draw_boxed_letters(t, BOXES_LEFT, 3, FRAME_COLOUR, colour::WHITE, TITLE_LETTERS, 2, 2);
    draw_box_edges(t, 4, BoxEdge::bottom);
    draw_box_edges(t, 5, BoxEdge::top);
    draw_boxed_letters(t, BOXES_LEFT, 6, FRAME_COLOUR, colour::YELLOW, subtitle);
    draw_box_edges(t, 7, BoxEdge::bottom);
    put_text_at(t, FRAME_LEFT, 8, FRAME_COLOUR, side);
}

// The frame's rows between and under the places, its bottom and the makers' notice.
void draw_ranking_foot(terminal::Terminal& t) {
    using namespace terminal;
    const std::string side = frame_line("│", " ", FRAME_INSIDE, "│");
    put_text_at(t, FRAME_LEFT, 10, FRAME_COLOUR, side);
    put_text_at(t, FRAME_LEFT, 20, FRAME_COLOUR, side);
    put_text_at(t, FRAME_LEFT, 21, FRAME_COLOUR, frame_line("└", "─", FRAME_INSIDE, "┘"));
    put_text_at(t, 22, 22, FRAME_COLOUR, MAKERS_NOTICE);
}

}  // namespace

void draw_hall_of_fame(terminal::Terminal& t, const Table& table, Place new_entry) {
    draw_ranking_frame(t, SUBTITLE_LETTERS);
    for (int p = 1; p <= HOF_PLACES; ++p) {
        draw_place_row(t, table, p, new_entry);
    }
    draw_ranking_foot(t);
}

void draw_ranking(terminal::Terminal& t, std::string_view subtitle,
                  std::span<const RankedEntry> entries, Place marked) {
    draw_ranking_frame(t, subtitle);
    const std::string blank = terminal::frame_line("│", " ", FRAME_INSIDE, "│");
    for (int p = 1; p <= HOF_PLACES; ++p) {
        const int row = p == 1 ? 9 : 9 + p;
        const auto i = static_cast<std::size_t>(p - 1);
        if (i >= entries.size()) {
            terminal::put_text_at(t, FRAME_LEFT, row, FRAME_COLOUR, blank);
            continue;
        }
        const RankedEntry& entry = entries[i];
        // A name as long as alias@TAG: the columns of score and level move right to make room.
        const std::string text =
            terminal::format(" %2.1i  %-21.21s %6.1i   %2.1i ", p, shown_text(entry.name).c_str(),
                             entry.score, entry.level);
        put_row(t, row, text,
                marked == p - 1 ? colour::WHITE + colour::BLINK
                : p == 1        ? colour::LIGHT_BLUE
                                : colour::CYAN,
                marked == p - 1);
    }
    draw_ranking_foot(t);
}

HallOfFameEnd show_hall_of_fame(terminal::Terminal& t, platform::Files& files, Table& table,
                                const Contender& run) {
    const ScoresUpdate update = update_scores(t, files, table, run);
    // The place has two layers: a Stop outside returns before anything is drawn, while an empty
    // Place inside still leads to the screen.
    if (!update.place) {
        return {update.place.stop(), update.file};
    }
    draw_hall_of_fame(t, table, *update.place);
    return {terminal::press_any_key(t), update.file};
}

}  // namespace hall_of_fame

/*
 * Draws the title in boxed letters, with the version and the makers' notice below it. Nothing here
 * clears the screen, so the caller does that first, as intro_and_setup does.
 */
#include "run/version_screen.h"

#include "terminal/boxes.h"
#include "terminal/palette.h"
#include "terminal/product.h"
#include "terminal/screen.h"

namespace run {
namespace {

namespace colour = terminal::colour;

// The boxes, version and notice share this left edge.
constexpr int SCREEN_LEFT = 17;

}  // namespace

void draw_title_boxes(terminal::Terminal& t) {
    // Both edges take their box count from the title itself, so they keep matching the letters if
    // it changes.
    const int boxes = static_cast<int>(terminal::TITLE_LETTERS.size());
    terminal::put_text_at(t, SCREEN_LEFT, 3, colour::DARK_GREY,
                          terminal::box_edges(boxes, terminal::BoxEdge::top));
    terminal::draw_boxed_letters(t, SCREEN_LEFT, 4, colour::DARK_GREY, colour::LIGHT_CYAN,
                                 terminal::TITLE_LETTERS);
    terminal::put_text_at(t, SCREEN_LEFT, 5, colour::DARK_GREY,
                          terminal::box_edges(boxes, terminal::BoxEdge::bottom));
}

void show_version_screen(terminal::Terminal& t) {
    draw_title_boxes(t);
    terminal::put_text_at(t, SCREEN_LEFT, 7, colour::DARK_GREY, "Version ");
    // Two decimals: 1.5 would show as 1.50.
    terminal::print(t, "%.2f", static_cast<double>(terminal::program_version));
    if (terminal::prerelease_mark) {
        terminal::put_text(t, colour::DARK_GREY, terminal::cp437("ß"));
    }
    terminal::put_text_at(t, SCREEN_LEFT, 9, colour::LIGHT_GREY, terminal::MAKERS_NOTICE);
}

}  // namespace run

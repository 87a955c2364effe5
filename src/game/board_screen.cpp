/*
 * Draws one game's board, side panels and results at fixed columns and rows of the caller's
 * terminal. The static screen is laid down first, then pieces and cell frames are painted over it
 * at positions from cell_x and cell_y. Boards, jumps and tallies arrive already computed and are
 * only read here, so the display follows the rules without deciding anything. The speed_mode flag
 * in BoardScreen runs through it all: it swaps a cell's box for a single marker and drops the
 * pauses. A highlight stays on a cell until its frame is drawn again in GRID_COLOUR.
 */
#include "game/board_screen.h"

#include <string>

#include "game/side_look.h"
#include "terminal/boxes.h"
#include "terminal/product.h"
#include "terminal/screen.h"

namespace game {
namespace {

using terminal::cp437;
namespace colour = terminal::colour;

// In speed mode a cell shows its frame as one character under the piece.
constexpr char GRID_MARKER = '\xC4';
// Stands in the middle of the box's bottom edge; GRID_MARKER is the plain line of that edge in
// code page 437, so drawing it there puts the edge back.
constexpr char HIGHLIGHT_MARKER = '\xDC';

// The board's frame stands from column 15 and row 2; inside it, one band of three rows for each
// row of cells, the boxes of the cells from column 17.
constexpr int BOARD_LEFT = 15;
constexpr int BOARD_TOP = 2;
constexpr int FIRST_BAND_ROW = BOARD_TOP + 1;
// With six rows of cells the bands fill screen rows 3 to 20 and the bottom edge falls on 3 + 3 * 6
// = 21. The middle row of each band must agree with cell_y, which gives 4 for row 0 and 19 for row
// 5, so these constants and cell_y have to move together.
constexpr int BOARD_BOTTOM = FIRST_BAND_ROW + 3 * BOARD_ROWS;
// Between the frame's corners: a blank, six columns for each cell.
constexpr int FRAME_INSIDE = 1 + 6 * BOARD_COLS;

void put_piece(BoardScreen& screen, Cell cell, int foreground, int background, char glyph) {
    // Cells off the board are dropped, so a stray position cannot write over the frame or the
    // panels.
    if (!on_board(cell)) {
        return;
    }
    terminal::set_color(screen.term, foreground, background);
    terminal::goto_xy(screen.term, cell_x(cell.col), cell_y(cell.row));
    terminal::send(screen.term, std::string_view(&glyph, 1));
}

// One row of cells: the tops, the middles and the bottoms of eight boxes between the board's
// sides, each sent with its line end.
void draw_bands(BoardScreen& screen) {
    static const std::string side = cp437("│ ");
    static const std::string end = cp437(" │\n");
    // The three lines are the same for every band and are built once, on the first call.
    static const std::string lines[3] = {
        side + terminal::box_edges(BOARD_COLS, terminal::BoxEdge::top) + end,
        side + terminal::empty_boxes(BOARD_COLS) + end,
        side + terminal::box_edges(BOARD_COLS, terminal::BoxEdge::bottom) + end,
    };
    terminal::set_color(screen.term, GRID_COLOUR, colour::BLACK);
    for (int band_top = FIRST_BAND_ROW; band_top < BOARD_BOTTOM; band_top += 3) {
        for (int k = 0; k < 3; ++k) {
            terminal::goto_xy(screen.term, BOARD_LEFT, band_top + k);
            terminal::send(screen.term, lines[k]);
        }
    }
}

// The board's heading: the letters of the name over the columns of the cells.
std::string heading() {
    std::string text;
    for (const char letter : terminal::TITLE_LETTERS) {
        // Five blanks and a letter make the six-column pitch of the cells. Since draw_board_screen
        // starts the heading at column 19, which is cell_x(0), the second letter lands on 25,
        // cell_x(1).
        text += text.empty() ? "" : "     ";
        text += letter;
    }
    return text;
}

// A player's share of the board, one digit after the point and a percent sign.
std::string share_text(const Board& board, Side side) {
    // The double keeps the division from being an integer one, which would give 0 for less than a
    // full board. 17 pieces of 48 give 35.4%, and 24 give 50.0%. Empty cells count in the whole,
    // so the two shares need not add up to 100.
    const float share = static_cast<float>(board.count(side) / double{BOARD_CELLS} * 100.0);
    std::string text = terminal::format("%.1f%%", static_cast<double>(share));
    if (text.size() > 11) {
        text.resize(11);
    }
    return text;
}

// A text of the side's panel on `row`.
void put_panel_text(terminal::Terminal& t, Side side, int row, int colour, std::string_view text) {
    terminal::put_text_at(t, look_of(side).text_x, row, colour, panel_text(side, text));
}

// A score as the final count prints it: four digits at least, in the side's panel on row 9.
void show_tally_score(BoardScreen& screen, Side side, int colour, std::int16_t score) {
    put_panel_text(screen.term, side, 9, colour, terminal::format("%.4i", score));
}

// A side's score, blinking in its colour, when it wins or ties.
int won_colour(Side side) {
    return colour::BLINK + look_of(side).colour;
}

}  // namespace

// Blanks only the centre of the cell; its frame or marker stays as it was.
void erase_cell(BoardScreen& screen, Cell cell) {
    put_piece(screen, cell, colour::BLACK, colour::BLACK, ' ');
}

void draw_piece(BoardScreen& screen, Cell cell, Side side) {
    const SideLook& look = look_of(side);
    put_piece(screen, cell, look.glyph_colour, look.dark_colour, look.glyph);
}

// Draws around the piece without touching it: for column 3, row 2 the centre is at (37, 10), so
// the box covers columns 35 to 39 and rows 9 to 11. Drawing in GRID_COLOUR is how callers take a
// highlight away.
void draw_cell_frame(BoardScreen& screen, Cell cell, int colour) {
    if (!on_board(cell)) {
        return;
    }
    static const std::string top = cp437("┌───┐");
    static const std::string frame_side = cp437("│");
    static const std::string bottom = cp437("└───┘");
    const int x = cell_x(cell.col);
    const int y = cell_y(cell.row);
    terminal::Terminal& t = screen.term;
    terminal::set_color(t, colour, colour::BLACK);
    if (!screen.speed_mode) {
        terminal::goto_xy(t, x - 2, y - 1);
        terminal::send(t, top);
        terminal::goto_xy(t, x - 2, y);
        terminal::send(t, frame_side);
        terminal::goto_xy(t, x + 2, y);
        terminal::send(t, frame_side);
        terminal::goto_xy(t, x - 2, y + 1);
        terminal::send(t, bottom);
    } else {
        // The marker changes shape as well as colour, so whatever is not GRID_COLOUR shows as a
        // highlight.
        const char marker = colour == GRID_COLOUR ? GRID_MARKER : HIGHLIGHT_MARKER;
        terminal::goto_xy(t, x, y + 1);
        terminal::send(t, std::string_view(&marker, 1));
    }
}

void show_score_panel(BoardScreen& screen, const RunSettings& settings, const Standing& standing) {
    terminal::Terminal& t = screen.term;
    // The human's total, over Blue's name; the computer's level, under Red's share.
    if (settings.total_score != 0) {
        put_panel_text(t, Side::blue, 3, colour::LIGHT_CYAN,
                       terminal::format("%i", settings.total_score));
    }
    for (const Side side : SIDES) {
        put_panel_text(t, side, 9, colour::LIGHT_GREY,
                       terminal::format("%i", standing.score[side]));
    }
    for (const Side side : SIDES) {
        put_panel_text(t, side, 11, colour::LIGHT_GREY, share_text(standing.board, side));
    }
    if (settings.players == 1) {
        put_panel_text(t, Side::red, 13, look_of(Side::red).colour,
                       terminal::format("Level: %i", settings.level));
    }
}

void clear_side_panels(BoardScreen& screen) {
    terminal::Terminal& t = screen.term;
    const std::string panel = terminal::blanks(14);
    terminal::set_color(t, colour::BLACK, colour::BLACK);
    for (int row = 2; row <= terminal::MESSAGE_ROW; ++row) {
        // Rows 5 and 7 hold the names and badges, which draw_board_screen writes and
        // show_score_panel does not; blanking them would lose them until the whole screen is drawn
        // again.
        if (row == 5 || row == 7) {
            continue;
        }
        for (const Side side : SIDES) {
            terminal::goto_xy(t, look_of(side).panel_x, row);
            terminal::send(t, panel);
        }
    }
}

// Draws what stays the same during a game, with every cell empty; pieces and scores have to be
// added afterwards, as redraw_board_screen does.
void draw_board_screen(BoardScreen& screen, const RunSettings& settings) {
    terminal::Terminal& t = screen.term;
    static const std::string title = heading();
    terminal::put_text_at(t, 19, 1, colour::LIGHT_GREY, title);
    static const std::string frame_top = terminal::frame_line("┌", "─", FRAME_INSIDE, "┐");
    static const std::string frame_bottom = terminal::frame_line("└", "─", FRAME_INSIDE, "┘");
    terminal::put_text_at(t, BOARD_LEFT, BOARD_TOP, GRID_COLOUR, frame_top);
    draw_bands(screen);
    terminal::put_text_at(t, BOARD_LEFT, BOARD_BOTTOM, GRID_COLOUR, frame_bottom);
    terminal::put_text_at(t, 22, 22, GRID_COLOUR, terminal::MAKERS_NOTICE);

    for (const Side side : SIDES) {
        const SideLook& look = look_of(side);
        terminal::set_color(t, look.colour, colour::BLACK);
        terminal::goto_xy(t, look.text_x, 5);
        terminal::send(t, panel_text(side, settings.player_name[side].text()));
    }
    for (const Side side : SIDES) {
        const SideLook& look = look_of(side);
        terminal::set_color(t, colour::LIGHT_GREY, look.dark_colour);
        terminal::goto_xy(t, look.badge_x, 7);
        terminal::send(t, look.badge);
    }

    show_status_line(screen);
}

void redraw_board_screen(BoardScreen& screen, const RunSettings& settings,
                         const Standing& standing) {
    terminal::set_color(screen.term, colour::LIGHT_GREY, colour::BLACK);
    terminal::clear_screen(screen.term);
    draw_board_screen(screen, settings);
    // Pieces must follow draw_board_screen, whose bands send empty boxes across every cell. A chat
    // line standing on row 23 is not brought back here; show_standing_chat_line does that.
    for (const Cell cell : board_order()) {
        if (const std::optional<Side> piece = standing.board.at(cell)) {
            draw_piece(screen, cell, *piece);
        }
    }
    show_score_panel(screen, settings, standing);
}

void show_status_line(BoardScreen& screen) {
    const terminal::Mode mode = screen.term.mode;
    // Formatted rather than joined: g++ 12 sees an overlapping copy in " " + name (-Wrestrict)
    // when it inlines the join in a Release build.
    const std::string text =
        mode.remote()
            ? terminal::format(" Monitoring COM port %i ", mode.com_port)
            : terminal::format(" %s in local mode ", std::string(terminal::PRODUCT_NAME).c_str());
    // Written to the local screen and not through the terminal, so it is no part of the output
    // sent to the caller.
    screen.local_screen.write_at(28, 25, colour::BLACK, colour::BLUE, text);
}

// Follows the order of the deal, not of the board, so the pieces appear by turns, Red first.
void show_deal(BoardScreen& screen, const std::vector<Placement>& placements) {
    for (const Placement& placement : placements) {
        draw_piece(screen, placement.cell, placement.side);
    }
}

// Works from the converted list alone, so it can run after apply_jump has already changed the
// board. The source is cleared first, which also removes its CHOSEN_COLOUR frame.
void show_jump(BoardScreen& screen, const Jump& jump, Side side) {
    const Cell target = jump.move.to;
    erase_cell(screen, jump.move.from);
    draw_cell_frame(screen, jump.move.from, GRID_COLOUR);
    if (!on_board(target)) {
        return;
    }
    const int flash_colour = look_of(side).dark_colour;
    for (const Cell cell : jump.converted) {
        // The target is passed over because its own highlight should last until the end. With
        // three converted pieces, two frames flash while all three pieces are redrawn.
        if (!screen.speed_mode && cell != target) {
            draw_cell_frame(screen, cell, flash_colour);
        }
        draw_piece(screen, cell, side);
    }
    // A second pass, so that the flashing frames stay until the last piece has changed.
    for (const Cell cell : jump.converted) {
        if (!screen.speed_mode && cell != target) {
            draw_cell_frame(screen, cell, GRID_COLOUR);
        }
    }
    // Done in speed mode too, since the target's marker was highlighted there as well.
    draw_cell_frame(screen, target, GRID_COLOUR);
}

// Three pauses of 20 steps, 200 ms each, make 600 ms in all. Both highlights and the piece on the
// source are left standing; show_jump for the same move clears them.
void show_computer_move(BoardScreen& screen, Move move) {
    pause_unless_speed(screen, 20);
    draw_cell_frame(screen, move.from, CHOSEN_COLOUR);
    pause_unless_speed(screen, 20);
    draw_cell_frame(screen, move.to, TARGET_COLOUR);
    pause_unless_speed(screen, 20);
    draw_piece(screen, move.to, Side::red);
}

void show_tally(BoardScreen& screen, const Tally& tally) {
    for (const Side side : SIDES) {
        const int count_colour = look_of(side).dark_colour;
        // Each piece carries the running score, so the panel climbs as the pieces vanish: from 10
        // at level 2, three pieces show 0012, 0014 and 0016.
        for (const CountedPiece& piece : tally.counted[side]) {
            if (!screen.speed_mode) {
                draw_cell_frame(screen, piece.cell, count_colour);
            }
            erase_cell(screen, piece.cell);
            if (!screen.speed_mode) {
                show_tally_score(screen, side, colour::LIGHT_GREY, piece.score);
            }
        }
    }
    // The running scores were skipped in speed mode, so each final score is printed once here.
    if (screen.speed_mode) {
        for (const Side side : SIDES) {
            show_tally_score(screen, side, colour::LIGHT_GREY, tally.score[side]);
        }
    }
    terminal::Terminal& t = screen.term;
    if (const std::optional<Side> winner = tally.winner) {
        // Only the winner's score is printed again, now blinking; the loser's stays as it last
        // stood.
        show_tally_score(screen, *winner, won_colour(*winner), tally.score[*winner]);
        terminal::put_text_at(t, look_of(*winner).winner_x, 15, colour::BLINK + colour::WHITE,
                              "Winner!");
        return;
    }
    for (const Side side : SIDES) {
        show_tally_score(screen, side, won_colour(side), tally.score[side]);
    }
    for (const Side side : SIDES) {
        terminal::put_text_at(t, look_of(side).tie_x, 15, colour::WHITE, "Tie");
    }
}

// In speed mode this skips the flush in busy_delay along with the sleep.
void pause_unless_speed(BoardScreen& screen, int steps) {
    if (!screen.speed_mode) {
        busy_delay(screen, steps);
    }
}

void busy_delay(BoardScreen& screen, int steps) {
    // Flushing comes before the sleep so that what was just drawn is seen during the pause, not
    // after it. With zero or negative steps only the flush happens.
    terminal::flush(screen.term);
    if (steps > 0) {
        screen.clock.sleep_ms(steps * PAUSE_STEP_MS);
    }
}

}  // namespace game

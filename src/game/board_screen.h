// The board screen: its frame and panels, the contents of one cell, the local status line, and
// the deal, jumps and final count drawn from what the rules computed.
#pragma once

#include <cstdint>
#include <vector>

#include "game/board.h"
#include "game/settings.h"
#include "game/standing.h"
#include "platform/platform.h"
#include "terminal/palette.h"
#include "terminal/terminal.h"

namespace game {

// The colours that a cell's frame shows.
inline constexpr int GRID_COLOUR = terminal::colour::DARK_GREY;  // undoes any highlight
inline constexpr int CHOSEN_COLOUR = terminal::colour::WHITE;    // the piece chosen to jump
inline constexpr int TARGET_COLOUR = terminal::colour::YELLOW;   // the jump's target

// How long one step of the computer's pauses lasts.
inline constexpr int PAUSE_STEP_MS = 10;

struct BoardScreen {
    terminal::Terminal& term;
    platform::Clock& clock;
    platform::LocalScreen& local_screen;
    // No pauses, and a one-character marker under a cell instead of its frame.
    bool speed_mode = false;
};

inline constexpr int cell_x(int col) {
    return 19 + 6 * col;
}
inline constexpr int cell_y(int row) {
    return 4 + 3 * row;
}

void erase_cell(BoardScreen& screen, Cell cell);
void draw_piece(BoardScreen& screen, Cell cell, Side side);
void draw_cell_frame(BoardScreen& screen, Cell cell, int colour);

void show_score_panel(BoardScreen& screen, const RunSettings& settings, const Standing& standing);
void clear_side_panels(BoardScreen& screen);
void draw_board_screen(BoardScreen& screen, const RunSettings& settings);
void redraw_board_screen(BoardScreen& screen, const RunSettings& settings,
                         const Standing& standing);
// The operator's status line: the mode of the run, as the terminal keeps it.
void show_status_line(BoardScreen& screen);

// Each piece as it is placed.
void show_deal(BoardScreen& screen, const std::vector<Placement>& placements);
// The emptied source, then each converted piece flashing in the mover's colour as it changes,
// then every frame back to the grid.
void show_jump(BoardScreen& screen, const Jump& jump, Side side);
// The computer's choice with short pauses: the source framed, the target framed, Red's piece on it.
void show_computer_move(BoardScreen& screen, Move move);
// Every piece counted off the board into its owner's score, then the winner.
void show_tally(BoardScreen& screen, const Tally& tally);

void pause_unless_speed(BoardScreen& screen, int steps);
// Flushes the output, then sleeps steps x PAUSE_STEP_MS.
void busy_delay(BoardScreen& screen, int steps);

}  // namespace game

/*
 * Holds the rules on a board indexed by column, then row, and draws each change as it is made. A
 * cell's neighbourhood from block_of underlies conversion, the adjacency test and the end of the
 * game. setup_board fills the board, play_game alternates the sides from Blue on through
 * apply_jump, and final_tally adds the remaining pieces to the scores and sets the winner. The
 * state is shared through Game: the move phases leave from, to and move_done there for apply_jump
 * and the loop.
 */
#include "game/rules.h"

#include "game/board_screen.h"
#include "game/turns.h"
#include "terminal/screen.h"

namespace game {
namespace {

bool is_opponent(std::int16_t cell, int player) {
    return cell != player && cell != CELL_EMPTY;
}

void draw_piece_of(Game& g, int player, int col, int row) {
    if (player == PLAYER_RED) {
        draw_red_piece(g, col, row);
    } else {
        draw_blue_piece(g, col, row);
    }
}

// A score as the tally prints it: four digits at least, in the player's panel on row 9.
void show_tally_score(Game& g, int player, int colour) {
    // Blue's score is padded on the right from column 3, Red's on the left to end in column 77.
    // The padding to 11 characters also wipes what a longer text left there.
    if (player == PLAYER_BLUE) {
        terminal::put_text_at(g.term, 3, 9, colour,
                              terminal::format("%-11.4i", g.score[PLAYER_BLUE]));
    } else {
        terminal::put_text_at(g.term, 67, 9, colour,
                              terminal::format("%11.4i", g.score[PLAYER_RED]));
    }
}

// Counts one player's pieces into their score, frame by frame, as the tally shows it.
void count_into_score(Game& g, int player, int frame_colour) {
    for (int row = 0; row < BOARD_ROWS; ++row) {
        for (int col = 0; col < BOARD_COLS; ++col) {
            if (g.board[col][row] != player) {
                continue;
            }
            if (g.speed_mode == 0) {
                draw_cell_frame(g, col, row, frame_colour);
            }
            // Only the screen is emptied; `g.board` keeps its pieces through the count.
            erase_cell(g, col, row);
            // Each piece left is worth the level: five pieces at level 3 add 15.
            g.score[player] = add_points(g.score[player], g.level);
            if (g.speed_mode == 0) {
                show_tally_score(g, player, 7);
            }
        }
    }
}

}  // namespace

// Returns the cell and its neighbours, row by row, without those off the board: nine in the
// middle, four for a corner such as (0, 0).
std::vector<Cell> block_of(int col, int row) {
    std::vector<Cell> cells;
    cells.reserve(9);
    for (int r = row - 1; r <= row + 1; ++r) {
        for (int c = col - 1; c <= col + 1; ++c) {
            if (on_board(c, r)) {
                cells.push_back({c, r});
            }
        }
    }
    return cells;
}

// Includes the target itself when an opposing piece stands on it. It reads the board as it is now,
// so it must run before any conversion is written.
std::vector<Cell> cells_converted(const Game& g, int player, int to_col, int to_row) {
    std::vector<Cell> cells;
    for (const Cell cell : block_of(to_col, to_row)) {
        if (is_opponent(g.board[cell.col][cell.row], player)) {
            cells.push_back(cell);
        }
    }
    return cells;
}

void setup_board(Game& g) {
    g.score[PLAYER_BLUE] = 0;
    g.score[PLAYER_RED] = 0;
    g.cursor_col = 0;
    g.cursor_row = 0;
    g.winner = NO_WINNER;
    g.stop_playing = 0;
    for (auto& column : g.board) {
        for (std::int16_t& cell : column) {
            cell = CELL_EMPTY;
        }
    }
    for (int piece = 0; piece < BOARD_COLS * BOARD_ROWS; ++piece) {
        // Red gets the even pieces and Blue the odd ones, which shares an even number of cells
        // equally.
        const std::int16_t player = piece % 2 == 0 ? PLAYER_RED : PLAYER_BLUE;
        int col = 0;
        int row = 0;
        // Draws again until a free cell comes up. There are as many pieces as cells, so before
        // each placement at least one is free. The column is drawn before the row; swapping them
        // would give another deal from the same random sequence.
        do {
            col = g.random.next() % BOARD_COLS;
            row = g.random.next() % BOARD_ROWS;
        } while (g.board[col][row] != CELL_EMPTY);
        g.board[col][row] = player;
        draw_piece_of(g, player, col, row);
    }
}

// Works for an empty cell as well, since only the cells around it and the given player are
// compared.
int has_adjacent_opponent(const Game& g, int col, int row, int player) {
    for (const Cell cell : block_of(col, row)) {
        if (is_opponent(g.board[cell.col][cell.row], player)) {
            return 1;
        }
    }
    return 0;
}

// Over when no two opposing pieces touch, diagonally included; an empty board counts as over too.
// The first touching pair found settles it. The block contains the piece itself, which never
// differs from itself.
int game_is_over(const Game& g) {
    for (int row = 0; row < BOARD_ROWS; ++row) {
        for (int col = 0; col < BOARD_COLS; ++col) {
            const std::int16_t here = g.board[col][row];
            if (here == CELL_EMPTY) {
                continue;
            }
            for (const Cell cell : block_of(col, row)) {
                const std::int16_t there = g.board[cell.col][cell.row];
                if (there != CELL_EMPTY && there != here) {
                    return 0;
                }
            }
        }
    }
    return 1;
}

void apply_jump(Game& g, int player) {
    erase_cell(g, g.from_col, g.from_row);
    draw_cell_frame(g, g.from_col, g.from_row, 8);
    if (on_board(g.from_col, g.from_row)) {
        g.board[g.from_col][g.from_row] = CELL_EMPTY;
    }
    // The source has been emptied by now; without a target on the board nothing is converted or
    // scored.
    if (!on_board(g.to_col, g.to_row)) {
        return;
    }

    const Cell target{g.to_col, g.to_row};
    const std::vector<Cell> converted = cells_converted(g, player, target.col, target.row);
    const int flash_colour = player == PLAYER_RED ? 4 : 1;
    for (const Cell cell : converted) {
        // A conversion earns twice the level: four pieces at level 3 give 24 points, against 12
        // for the same four in the final count.
        g.score[player] = add_points(g.score[player], 2 * g.level);
        if (g.speed_mode == 0 && cell != target) {
            draw_cell_frame(g, cell.col, cell.row, flash_colour);
        }
        draw_piece_of(g, player, cell.col, cell.row);
    }
    for (const Cell cell : converted) {
        // The board is written only in this second pass, after all the flash frames and new pieces
        // have been drawn.
        g.board[cell.col][cell.row] = static_cast<std::int16_t>(player);
        if (g.speed_mode == 0 && cell != target) {
            draw_cell_frame(g, cell.col, cell.row, 8);
        }
    }
    draw_cell_frame(g, target.col, target.row, 8);
}

int play_game(Game& g) {
    int mover = PLAYER_BLUE;
    for (;;) {
        const int over = game_is_over(g);
        if (over != 0) {
            return over;
        }
        show_score_panel(g);
        // Cleared for each turn; a value left from the last one would end the loop after a single
        // pass, even with no jump completed.
        g.move_done = 0;
        // Both phases repeat, choice of piece included, until a jump is completed.
        do {
            move_phase(g, mover);
            jump_phase(g, mover);
        } while (g.move_done == 0);
        apply_jump(g, mover);
        mover = mover == PLAYER_BLUE ? PLAYER_RED : PLAYER_BLUE;
    }
}

void final_tally(Game& g) {
    show_score_panel(g);
    count_into_score(g, PLAYER_BLUE, 1);
    count_into_score(g, PLAYER_RED, 4);
    // In speed mode count_into_score prints nothing, so the totals are shown here.
    if (g.speed_mode != 0) {
        show_tally_score(g, PLAYER_BLUE, 7);
        show_tally_score(g, PLAYER_RED, 7);
    }
    // Compared only after both counts, because the pieces left can turn the result round.
    if (g.score[PLAYER_BLUE] > g.score[PLAYER_RED]) {
        show_tally_score(g, PLAYER_BLUE, 25);
        g.winner = PLAYER_BLUE;
        terminal::put_text_at(g.term, 3, 15, 31, "Winner!");
    } else if (g.score[PLAYER_RED] > g.score[PLAYER_BLUE]) {
        show_tally_score(g, PLAYER_RED, 28);
        g.winner = PLAYER_RED;
        terminal::put_text_at(g.term, 71, 15, 31, "Winner!");
    } else {
        show_tally_score(g, PLAYER_BLUE, 25);
        show_tally_score(g, PLAYER_RED, 28);
        g.winner = NO_WINNER;
        terminal::put_text_at(g.term, 3, 15, 15, "Tie");
        terminal::put_text_at(g.term, 75, 15, 15, "Tie");
    }
}

}  // namespace game

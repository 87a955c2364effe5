// The state of a run that the game works on: the board, the scores, the players, the turn in
// progress, and the platform pieces the game draws and draws lots with.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/platform.h"
#include "terminal/terminal.h"

namespace game {

inline constexpr int BOARD_COLS = 8;
inline constexpr int BOARD_ROWS = 6;
inline constexpr std::int16_t PLAYER_BLUE = 0;
inline constexpr std::int16_t PLAYER_RED = 1;
inline constexpr std::int16_t CELL_EMPTY = 2;
inline constexpr std::int16_t NO_WINNER = 2;  // a tie, or a game still being played

// A player's name: at most 11 characters and a 0 byte.
inline constexpr int NAME_LENGTH = 11;
using PlayerName = char[NAME_LENGTH + 1];

// Scores and totals are 16-bit; they stop at the top instead of wrapping to negative values.
inline constexpr std::int16_t SCORE_MAX = 32767;
std::int16_t add_points(std::int16_t score, int points);

struct Game {
    Game(terminal::Terminal& term_, platform::Random& random_, platform::Clock& clock_,
         platform::LocalScreen& local_screen_)
        : term(term_), random(random_), clock(clock_), local_screen(local_screen_) {}

    terminal::Terminal& term;
    platform::Random& random;
    platform::Clock& clock;
    platform::LocalScreen& local_screen;

    // What a confirmed quit does: the Hall of Fame and the exit screen. It never returns.
    std::function<void()> leave_run;

    // Stored column by column: board[col][row].
    std::int16_t board[BOARD_COLS][BOARD_ROWS] = {};
    std::int16_t score[2] = {0, 0};
    std::int16_t total_score = 0;
    std::int16_t level = 1;
    std::int16_t players = 1;
    std::int16_t winner = NO_WINNER;
    std::int16_t cursor_col = 0;
    std::int16_t cursor_row = 0;
    std::int16_t from_col = 0;
    std::int16_t from_row = 0;
    std::int16_t to_col = 0;
    std::int16_t to_row = 0;
    std::int16_t move_done = 0;
    std::int16_t stop_playing = 0;
    std::int16_t speed_mode = 0;
    // From the command line: local mode, or the serial port (1-4) of a remote caller.
    std::int16_t local_mode = 1;
    std::int16_t com_port = 0;
    PlayerName player_name[2] = {"Player 1", "Player 2"};
};

bool on_board(int col, int row);

}  // namespace game

// Time of the game's own work for one computer move and one jump, with every byte it draws
// produced and counted but sent nowhere, and the computer's pauses taking no time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "game/board_screen.h"
#include "game/computer.h"
#include "game/rules.h"
#include "support/null_platform.h"

namespace {

using game::BOARD_COLS;
using game::BOARD_ROWS;

// A board as six rows of eight letters, row 0 first: 'B' Blue, 'R' Red, '.' empty.
using BoardRows = std::array<std::string_view, BOARD_ROWS>;

struct Position {
    std::int16_t cells[BOARD_COLS][BOARD_ROWS];
};

struct GameOnNullMachine {
    bench::NullMachine machine;
    game::Game g{machine.term, machine.random, machine.clock, machine.local_screen};

    GameOnNullMachine() { machine.random.seed(1); }

    void set(const Position& p) { std::memcpy(g.board, p.cells, sizeof g.board); }
    // Bytes the game has produced so far, sent or still collected.
    double bytes() const {
        return static_cast<double>(machine.output.bytes_written + machine.term.pending.size());
    }
};

Position position_of(const BoardRows& rows) {
    Position p{};
    for (int row = 0; row < BOARD_ROWS; ++row) {
        for (int col = 0; col < BOARD_COLS; ++col) {
            const char c = rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
            p.cells[col][row] = c == 'B'   ? game::PLAYER_BLUE
                                : c == 'R' ? game::PLAYER_RED
                                           : game::CELL_EMPTY;
        }
    }
    return p;
}

// The full board of a game's start, dealt by the program's generator from seed 1.
Position dealt_position() {
    GameOnNullMachine rig;
    game::setup_board(rig.g);
    Position p{};
    std::memcpy(p.cells, rig.g.board, sizeof p.cells);
    return p;
}

// A game some turns in: pieces of both colours in contact across the board, some cells empty.
const BoardRows MIDGAME = {"BBR.RRB.", "RB.BRR..", "..BRB.RB", "RRB..BBR", ".BRRB.R.", "BR..RBBR"};

// Blue at (3, 2) jumps onto Red at (4, 3): Red pieces at (5, 2), (3, 4) and (5, 4) around the
// target are converted with it, four pieces in all.
const BoardRows FOUR_CONVERTED = {"........", "........", "...BBR..",
                                  "....R...", "...RBR..", "........"};

void computer_move(benchmark::State& state, const Position& position, int level) {
    GameOnNullMachine rig;
    rig.g.level = static_cast<std::int16_t>(level);
    for (auto _ : state) {
        rig.set(position);
        game::computer_move(rig.g);
        benchmark::DoNotOptimize(rig.g.to_col);
    }
    state.counters["bytes"] = benchmark::Counter(rig.bytes(), benchmark::Counter::kAvgIterations);
}

struct Jump {
    int from_col, from_row, to_col, to_row;
};

// Red pieces in the block of (col, row): what a Blue jump onto it converts.
int red_around(const Position& p, int col, int row) {
    int count = 0;
    for (const game::Cell cell : game::block_of(col, row)) {
        count += p.cells[cell.col][cell.row] == game::PLAYER_RED ? 1 : 0;
    }
    return count;
}

// The legal jump of Blue that converts the most pieces, the first in board order among equals.
Jump best_blue_jump(const Position& p) {
    Jump best{0, 0, 0, 0};
    int most = 0;
    for (int row = 0; row < BOARD_ROWS; ++row) {
        for (int col = 0; col < BOARD_COLS; ++col) {
            if (p.cells[col][row] != game::PLAYER_BLUE) {
                continue;
            }
            for (const game::Cell target : game::block_of(col, row)) {
                if (p.cells[target.col][target.row] != game::PLAYER_RED) {
                    continue;
                }
                const int converted = red_around(p, target.col, target.row);
                if (converted > most) {
                    most = converted;
                    best = {col, row, target.col, target.row};
                }
            }
        }
    }
    return best;
}

void apply_jump(benchmark::State& state, const Position& position, int speed_mode) {
    GameOnNullMachine rig;
    rig.g.speed_mode = static_cast<std::int16_t>(speed_mode);
    const Jump jump = best_blue_jump(position);
    for (auto _ : state) {
        rig.set(position);
        rig.g.from_col = static_cast<std::int16_t>(jump.from_col);
        rig.g.from_row = static_cast<std::int16_t>(jump.from_row);
        rig.g.to_col = static_cast<std::int16_t>(jump.to_col);
        rig.g.to_row = static_cast<std::int16_t>(jump.to_row);
        game::apply_jump(rig.g, game::PLAYER_BLUE);
        benchmark::DoNotOptimize(rig.g.score[0]);
    }
    state.counters["bytes"] = benchmark::Counter(rig.bytes(), benchmark::Counter::kAvgIterations);
}

void redraw_board_screen(benchmark::State& state, const Position& position) {
    GameOnNullMachine rig;
    rig.set(position);
    for (auto _ : state) {
        game::redraw_board_screen(rig.g);
    }
    state.counters["bytes"] = benchmark::Counter(rig.bytes(), benchmark::Counter::kAvgIterations);
}

}  // namespace

// The positions are made here, not at start-up, so that no game code runs before main.
int main(int argc, char** argv) {
    const Position dealt = dealt_position();
    const Position midgame = position_of(MIDGAME);
    const Position four_converted = position_of(FOUR_CONVERTED);
    benchmark::RegisterBenchmark("computer_move/dealt/level_1", computer_move, dealt, 1);
    benchmark::RegisterBenchmark("computer_move/dealt/level_10", computer_move, dealt, 10);
    benchmark::RegisterBenchmark("computer_move/midgame/level_1", computer_move, midgame, 1);
    benchmark::RegisterBenchmark("computer_move/midgame/level_10", computer_move, midgame, 10);
    benchmark::RegisterBenchmark("apply_jump/four_converted", apply_jump, four_converted, 0);
    benchmark::RegisterBenchmark("apply_jump/four_converted/speed_mode", apply_jump, four_converted,
                                 1);
    benchmark::RegisterBenchmark("apply_jump/dealt/best_jump", apply_jump, dealt, 0);
    benchmark::RegisterBenchmark("redraw_board_screen/dealt", redraw_board_screen, dealt);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

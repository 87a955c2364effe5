// Time of the game's own work: the computer's choice of a jump and a jump's rule, each on board
// values alone, and the drawing of the computer's choice, of a jump and of a whole redraw, with
// every byte produced and counted but sent nowhere, and the computer's pauses taking no time.
#include <benchmark/benchmark.h>

#include <array>
#include <optional>
#include <string_view>

#include "game/board.h"
#include "game/board_screen.h"
#include "game/computer.h"
#include "game/settings.h"
#include "game/standing.h"
#include "support/null_platform.h"

namespace {

using game::Board;
using game::BOARD_COLS;
using game::BOARD_ROWS;

// A board as six rows of eight letters, row 0 first: 'B' Blue, 'R' Red, '.' empty.
using BoardRows = std::array<std::string_view, BOARD_ROWS>;

Board board_of(const BoardRows& rows) {
    Board board;
    for (int row = 0; row < BOARD_ROWS; ++row) {
        for (int col = 0; col < BOARD_COLS; ++col) {
            const char c = rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
            board.set({col, row}, c == 'B'   ? std::optional(game::Side::blue)
                                  : c == 'R' ? std::optional(game::Side::red)
                                             : std::nullopt);
        }
    }
    return board;
}

// The full board of a game's start, dealt by the program's generator from seed 1.
Board dealt_board() {
    platform::LcgRandom random;
    random.seed(1);
    return game::deal_board(random).board;
}

// A game some turns in: pieces of both colours in contact across the board, some cells empty.
const BoardRows MIDGAME = {"BBR.RRB.", "RB.BRR..", "..BRB.RB", "RRB..BBR", ".BRRB.R.", "BR..RBBR"};

// Blue at (3, 2) jumps onto Red at (4, 3): Red pieces at (5, 2), (3, 4) and (5, 4) around the
// target are converted with it, four pieces in all.
const BoardRows FOUR_CONVERTED = {"........", "........", "...BBR..",
                                  "....R...", "...RBR..", "........"};

// The board screen on a machine that counts the output and drops it.
struct ScreenOnNullMachine {
    bench::NullMachine machine;
    game::BoardScreen screen{machine.term, machine.clock, machine.local_screen};

    // Bytes the drawing has produced so far, sent or still collected.
    double bytes() const {
        return static_cast<double>(machine.output.bytes_written + machine.term.pending.size());
    }
};

// The rules write nothing. Every benchmark has the counter: the CSV output needs the same
// columns in every row.
void no_output(benchmark::State& state) {
    state.counters["bytes"] = benchmark::Counter(0);
}

void computer_move(benchmark::State& state, const Board& board, int level) {
    platform::LcgRandom random;
    random.seed(1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(game::computer_move(board, level, random));
    }
    no_output(state);
}

void show_computer_move(benchmark::State& state, const Board& board) {
    platform::LcgRandom random;
    random.seed(1);
    const game::Move move = game::computer_move(board, 10, random);
    ScreenOnNullMachine rig;
    for (auto _ : state) {
        game::show_computer_move(rig.screen, move);
    }
    state.counters["bytes"] = benchmark::Counter(rig.bytes(), benchmark::Counter::kAvgIterations);
}

// The legal jump of Blue that converts the most pieces, the first in scan order among equals.
game::Move best_blue_jump(const Board& board) {
    game::Move best{};
    std::size_t most = 0;
    for (const game::Move move : game::legal_jumps(board, game::Side::blue)) {
        const std::size_t converted =
            game::cells_converted(board, game::Side::blue, move.to).size();
        if (converted > most) {
            most = converted;
            best = move;
        }
    }
    return best;
}

void apply_jump(benchmark::State& state, const Board& board) {
    const game::Move move = best_blue_jump(board);
    for (auto _ : state) {
        Board after = board;
        benchmark::DoNotOptimize(game::apply_jump(after, move, game::Side::blue, 1));
    }
    no_output(state);
}

void show_jump(benchmark::State& state, const Board& board, bool speed_mode) {
    Board after = board;
    const game::Jump jump = game::apply_jump(after, best_blue_jump(board), game::Side::blue, 1);
    ScreenOnNullMachine rig;
    rig.screen.speed_mode = speed_mode;
    for (auto _ : state) {
        game::show_jump(rig.screen, jump, game::Side::blue);
    }
    state.counters["bytes"] = benchmark::Counter(rig.bytes(), benchmark::Counter::kAvgIterations);
}

void redraw_board_screen(benchmark::State& state, const Board& board) {
    ScreenOnNullMachine rig;
    const game::RunSettings settings;
    game::Standing standing;
    standing.board = board;
    for (auto _ : state) {
        game::redraw_board_screen(rig.screen, settings, standing);
    }
    state.counters["bytes"] = benchmark::Counter(rig.bytes(), benchmark::Counter::kAvgIterations);
}

}  // namespace

// The boards are made here, not at start-up, so that no game code runs before main.
int main(int argc, char** argv) {
    const Board dealt = dealt_board();
    const Board midgame = board_of(MIDGAME);
    const Board four_converted = board_of(FOUR_CONVERTED);
    benchmark::RegisterBenchmark("computer_move/dealt/level_1", computer_move, dealt, 1);
    benchmark::RegisterBenchmark("computer_move/dealt/level_10", computer_move, dealt, 10);
    benchmark::RegisterBenchmark("computer_move/midgame/level_1", computer_move, midgame, 1);
    benchmark::RegisterBenchmark("computer_move/midgame/level_10", computer_move, midgame, 10);
    benchmark::RegisterBenchmark("show_computer_move/dealt", show_computer_move, dealt);
    benchmark::RegisterBenchmark("show_computer_move/midgame", show_computer_move, midgame);
    benchmark::RegisterBenchmark("apply_jump/four_converted", apply_jump, four_converted);
    benchmark::RegisterBenchmark("apply_jump/dealt/best_jump", apply_jump, dealt);
    benchmark::RegisterBenchmark("show_jump/four_converted", show_jump, four_converted, false);
    benchmark::RegisterBenchmark("show_jump/four_converted/speed_mode", show_jump, four_converted,
                                 true);
    benchmark::RegisterBenchmark("show_jump/dealt/best_jump", show_jump, dealt, false);
    benchmark::RegisterBenchmark("redraw_board_screen/dealt", redraw_board_screen, dealt);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

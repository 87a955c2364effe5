// Bytes on the wire for what a caller sees most: the board screen, a cursor step, a jump and a
// page of instructions, and the time each takes on a slow line. The screens come from the real
// program on a line; the jumps, which depend on the board, from the game code on fixed boards.
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>

#include "drive.h"
#include "game/board.h"
#include "game/board_screen.h"
#include "measurements.h"
#include "support/null_platform.h"

namespace bench {
namespace {

// White on black, then a clear of the whole screen. The board's byte count starts at the last
// place this sequence occurs in the output.
constexpr std::string_view BOARD_START = "\x1b[0;37;40m\x1b[2J";
constexpr std::string_view MENU_PROMPT = "[1-4,Q] ";
constexpr int SPEEDS[] = {2400, 9600, 33600};

// One line of the table. A single measurement puts the same number in both fields; only the cursor
// steps give a real range.
struct Row {
    std::string what;
    std::size_t bytes_min = 0;
    std::size_t bytes_max = 0;
};

// Equal ends print as one number, others as "min-max". The times use the maximum alone: at 10 bits
// a byte, 480 bytes take 2.000 s at 2400 and 0.500 s at 9600.
void print_row(const Row& row) {
    const std::string bytes = row.bytes_min == row.bytes_max ? std::to_string(row.bytes_max)
                                                             : std::to_string(row.bytes_min) + "-" +
                                                                   std::to_string(row.bytes_max);
    std::printf("%-44s %9s", row.what.c_str(), bytes.c_str());
    for (const int speed : SPEEDS) {
        std::printf(" %9s",
                    fixed(line_seconds(static_cast<double>(row.bytes_max), speed), 3).c_str());
    }
    std::printf("\n");
}

// One run yields three rows, in an order that matters: the board must be up before the cursor can
// step or the redraw be asked for. A failure sets why and may leave earlier rows in the list,
// which the caller then doesn't print.
bool screens_of_a_game(const Options& options, std::vector<Row>& rows, std::string& why) {
    RunFolder folder(options);
    PtyProcess run(program_launch(options, folder, {"P2"}));
    if (!reach_two_player_game(run, why)) {
        return false;
    }
    // The output holds everything since the program started, so the search goes backwards to skip
    // earlier screens that began with the same clear.
    const auto start = run.output().rfind(BOARD_START);
    if (start == std::string::npos) {
        why = "no board screen";
        return false;
    }
    const std::size_t board = run.output().size() - start;
    rows.push_back({"board screen as a game starts", board, board});

    // The extreme starting values make the first step set both ends of the range.
    Row step{"cursor step, key 6 (8 cells of a row)", SIZE_MAX, 0};
    // Eight steps go once round a row of eight columns, so the wrap from the last column to the
    // first is measured too, wherever the cursor starts.
    for (int k = 0; k < 8; ++k) {
        // Marked before the key is typed: a search from the start would match the parked cursor of
        // an earlier response and end the wait too soon.
        const std::size_t from = run.output().size();
        run.type("6");
        if (!run.wait_for(BLUE_PARKED, WAIT_MS, from)) {
            why = "no response to a cursor step";
            return false;
        }
        run.settle(50, WAIT_MS);
        const std::size_t bytes = run.output().size() - from;
        step.bytes_min = std::min(step.bytes_min, bytes);
        step.bytes_max = std::max(step.bytes_max, bytes);
    }
    rows.push_back(step);

    // Counts all that follows the key, whereas the first board counts only from its clear.
    const std::size_t from = run.output().size();
    run.type("R");
    if (!run.wait_for(BLUE_PARKED, WAIT_MS, from)) {
        why = "no response to the redraw key";
        return false;
    }
    run.settle(50, WAIT_MS);
    const std::size_t redraw = run.output().size() - from;
    rows.push_back({"board screen redrawn, key R", redraw, redraw});
    return true;
}

bool page_of_instructions(const Options& options, std::vector<Row>& rows, std::string& why) {
    RunFolder folder(options);
    PtyProcess run(program_launch(options, folder, {"P2"}));
    if (!run.wait_for(START_PROMPT, WAIT_MS)) {
        why = "no start prompt";
        return false;
    }
    // Both keys go out together, and only the menu that follows them is waited for.
    run.type(" y");
    if (!run.wait_for(MENU_PROMPT, WAIT_MS)) {
        why = "no instructions menu";
        return false;
    }
    run.settle(50, WAIT_MS);
    // Taken once the menu has settled, so that its last bytes don't count towards the page.
    const std::size_t from = run.output().size();
    run.type("1");
    if (!run.wait_for(ANY_KEY_PROMPT, WAIT_MS, from)) {
        why = "no page of TANGORYL.DOC";
        return false;
    }
    run.settle(50, WAIT_MS);
    const std::size_t page = run.output().size() - from;
    rows.push_back({"instructions, page 1 of TANGORYL.DOC", page, page});
    return true;
}

// The drawing of a jump of Blue from (3, 2) onto the Red piece at (4, 3), on a board of six rows
// of letters.
std::size_t jump_bytes(const std::array<const char*, 6>& rows, int speed_mode) {
    // A new machine for each call, so the byte count starts at zero.
    NullMachine machine;
    game::BoardScreen screen{machine.term, machine.clock, machine.local_screen};
    game::Board board;
    for (int row = 0; row < game::BOARD_ROWS; ++row) {
        for (int col = 0; col < game::BOARD_COLS; ++col) {
            const char c = rows[static_cast<std::size_t>(row)][col];
            // The letters are indexed row first, but a square is given column first. Any letter
            // other than B or R leaves the square empty.
            board.set({col, row}, c == 'B'   ? std::optional(game::Side::blue)
                                  : c == 'R' ? std::optional(game::Side::red)
                                             : std::nullopt);
        }
    }
    screen.speed_mode = speed_mode != 0;
    // The move is fixed, so each board needs a B at column 3 of row 2 and an R at column 4 of row
    // 3, counted from 0.
    const game::Jump jump = game::apply_jump(board, {{3, 2}, {4, 3}}, game::Side::blue, 1);
    game::show_jump(screen, jump, game::Side::blue);
    // Must come before the count is read, or bytes still held by the terminal would be missing
    // from it.
    terminal::flush(machine.term);
    return machine.output.bytes_written;
}

void jumps(std::vector<Row>& rows) {
    const std::array<const char*, 6> one = {"........", "........", "...B....",
                                            "....R...", "........", "........"};
    // The count of converted pieces is that of the Rs in the 3 by 3 block around the target,
    // itself included: here (5, 2), (4, 3), (3, 4) and (5, 4). The Blue pieces at (4, 2) and (4,
    // 4) add nothing.
    const std::array<const char*, 6> four = {"........", "........", "...BBR..",
                                             "....R...", "...RBR..", "........"};
    // Eight is the most possible, as the ninth square of the block is the jump's source.
    const std::array<const char*, 6> eight = {"........", "........", "...BRR..",
                                              "...RRR..", "...RRR..", "........"};
    // Holds the board by reference, so the arrays above must outlive the loop.
    struct Case {
        const char* what;
        const std::array<const char*, 6>& board;
        int speed_mode;
    };
    for (const Case& c :
         {Case{"jump converting 1 piece", one, 0}, Case{"jump converting 4 pieces", four, 0},
          Case{"jump converting 8 pieces", eight, 0},
          Case{"jump converting 4 pieces, speed mode", four, 1},
          Case{"jump converting 8 pieces, speed mode", eight, 1}}) {
        const std::size_t bytes = jump_bytes(c.board, c.speed_mode);
        rows.push_back({c.what, bytes, bytes});
    }
}

}  // namespace

// Rows are gathered first and printed only when both runs have succeeded, so a failure gives its
// reason and a result of 1, never a partial table.
int measure_wire(const Options& options) {
    std::printf(
        "Bytes on the wire, and their time on an asynchronous line at 10 bits a byte\n"
        "(start bit, 8 data bits, stop bit); ranges give the time of the largest.\n"
        "Screens: the program in remote mode P2. Jumps: the jump's own drawing\n"
        "(emptied source, flashes, converted pieces), from the game code on fixed boards.\n");
    std::printf("%-44s %9s", "what", "bytes");
    for (const int speed : SPEEDS) {
        std::printf(" %9s", (std::to_string(speed) + " s").c_str());
    }
    std::printf("\n");
    std::vector<Row> rows;
    std::string why;
    bool ok = screens_of_a_game(options, rows, why);
    // Skipped after a failure, which keeps the first reason in why.
    ok = ok && page_of_instructions(options, rows, why);
    if (!ok) {
        std::printf("FAILED: %s\n", why.c_str());
        return 1;
    }
    jumps(rows);
    for (const Row& row : rows) {
        print_row(row);
    }
    return 0;
}

}  // namespace bench

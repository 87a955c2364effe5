/*
 * Gives the end-to-end tests their fixtures and lets them play through a pseudo-terminal. Some
 * functions build or take apart file images, such as a score table or a drop file. The others read
 * the emulated screen or raw output of a PtyRun and type keys into it. Automatic play ties these
 * together: it waits for a new Blue prompt, reads the board off the screen, types a jump and
 * carries the landing cell over as the next cursor position.
 */
#include "e2e_support.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "pty_runner.h"

namespace e2e {

namespace fs = std::filesystem;

TemporaryFolder::TemporaryFolder(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    // mkdtemp replaces the X's in the string itself, so afterwards pattern holds the name of the
    // folder made.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    // The error_code overload reports failure without throwing, which matters in a destructor.
    fs::remove_all(path_, ignored);
}

void copy_documents(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(data_directory())) {
        if (entry.path().extension() == ".DOC") {
            fs::copy_file(entry.path(), folder / entry.path().filename());
        }
    }
}

std::string file_content(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

std::string why(PtyRun& run) {
    return "screen:\n" + run.screen().dump();
}

Ending leave_through_the_exit_screen(PtyRun& run) {
    run.type(" ");
    if (!run.wait_for_text("Thank you for playing Tangoryl!", WAIT_MS)) {
        return Ending{};
    }
    run.type(" ");
    return run.wait_for_exit(WAIT_MS);
}

std::string door_sys(int node, const std::string& alias, int seconds_left) {
    std::vector<std::string> lines(52, "");
    lines[0] = "COM0:";
    lines[3] = std::to_string(node);
    lines[9] = "Real Name";
    lines[17] = std::to_string(seconds_left);
    // Whole minutes, rounded down: 90 seconds give 1, 30 give 0.
    lines[18] = std::to_string(seconds_left / 60);
    lines[19] = "GR";
    lines[35] = alias;
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

char cell_on_screen(PtyRun& run, int col, int row) {
    // Cells lie 6 columns and 3 rows apart: cell (0,0) is read at column 19, row 4, and cell (7,5)
    // at 61, 19.
    const unsigned char glyph = run.screen().glyph(19 + 6 * col, 4 + 3 * row);
    return glyph == 0xFE ? 'B' : glyph == 0xF9 ? 'R' : '.';
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // Only the line feed is dropped, so a carriage return before it stays; a final line feed adds
    // no empty line.
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::string untimed(const std::string& line) {
    // Without a space, find gives npos, npos + 1 wraps to 0, and the whole line comes back.
    return line.substr(line.find(' ') + 1);
}

int blue_turns_begun(PtyRun& run) {
    static const std::string blue_prompt = "\x1b[17;2H\x1b[0;1;34;40mMove [#,?]";
    int n = 0;
    for (auto at = run.output().find(blue_prompt); at != std::string::npos;
         at = run.output().find(blue_prompt, at + 1)) {
        ++n;
    }
    return n;
}

bool game_is_over_on_screen(PtyRun& run) {
    return run.screen().text(3, 15, 7) == "Winner!" || run.screen().text(71, 15, 7) == "Winner!" ||
           run.screen().text(3, 15, 3) == "Tie";
}

bool type_first_jump(PtyRun& run, char mover, int cursor_col, int cursor_row, int* to_col,
                     int* to_row) {
    const char opponent = mover == 'B' ? 'R' : 'B';
    for (int row = 0; row < 6; ++row) {
        for (int col = 0; col < 8; ++col) {
            if (cell_on_screen(run, col, row) != mover) {
                continue;
            }
            for (int dr = -1; dr <= 1; ++dr) {
                for (int dc = -1; dc <= 1; ++dc) {
                    const int c = col + dc, r = row + dr;
                    // The mover's own cell (dr and dc both 0) needs no test of its own, as it
                    // never holds the opponent.
                    if (c < 0 || c > 7 || r < 0 || r > 5 || cell_on_screen(run, c, r) != opponent) {
                        continue;
                    }
                    std::string keys;
                    // Only right and down keys are sent, relying on the cursor wrapping at the
                    // edges: from column 6 to column 1 takes (1 - 6 + 8) % 8 = 3 presses.
                    for (int k = 0; k < (col - cursor_col + 8) % 8; ++k)
                        keys += "\x1b[C";
                    for (int k = 0; k < (row - cursor_row + 6) % 6; ++k)
                        keys += "\x1bOB";
                    keys += "\r";
                    // Directions follow the numeric keypad: up and right (dr -1, dc 1) is 9.
                    static const char* const DIGITS[3] = {"789", "456", "123"};
                    keys += DIGITS[dr + 1][dc + 1];
                    keys += "\r";
                    run.type(keys);
                    // Pass both pointers or neither, since only to_col is tested.
                    if (to_col != nullptr) {
                        *to_col = c;
                        *to_row = r;
                    }
                    return true;
                }
            }
        }
    }
    return false;
}

std::string table_of_minus_ones() {
    std::string table;
    for (int i = 0; i < 10; ++i) {
        std::string record(SCORES_RECORD, '\0');
        // The name is exactly four characters, so the record keeps its length and the offsets
        // below hold.
        record.replace(0, 4, "Old" + std::to_string(i));
        // Bytes 12 and 13 are the score, low byte first; both 0xFF make -1 in 16 bits.
        record[12] = '\xFF';
        record[13] = '\xFF';
        record[24] = 1;
        table += record;
    }
    return table;
}

std::string name_at(const std::string& table, int place) {
    // Places count from 1: place 2 starts at byte 28.
    const std::string field = table.substr(static_cast<std::size_t>(place - 1) * SCORES_RECORD, 12);
    return field.substr(0, field.find('\0'));
}

bool play_first_jumps_to_the_end(PtyRun& run, int timeout_ms) {
    int cursor_col = 0, cursor_row = 0, turns = 0;
    for (;;) {
        if (!wait_until(
                run, [&] { return blue_turns_begun(run) > turns || game_is_over_on_screen(run); },
                timeout_ms)) {
            return false;
        }
        if (game_is_over_on_screen(run)) {
            return true;
        }
        // The 25th prompt gives up before typing, so at most 24 jumps are made.
        if (++turns >= 25) {
            return false;
        }
        run.read_output(20);
        if (!type_first_jump(run, 'B', cursor_col, cursor_row, &cursor_col, &cursor_row)) {
            return false;
        }
    }
}

}  // namespace e2e

// Write calls per key response, seen by strace: the program runs under strace on the line, and
// every write(2) between two reads of the line belongs to the response to the key read first.
// The keys of a two-player turn are typed one at a time, each once the one before is answered.
#include <cstdio>
#include <fstream>
#include <map>

#include "drive.h"
#include "measurements.h"
#include "virtual_screen.h"

namespace bench {
namespace {

// Ignored by the Move phase (no response): the reads after it are the measured keys.
constexpr std::string_view MARK_KEY = "x";
constexpr std::string_view RED_PARKED = "\x1b[17;78H\x1b[0;30;40m";
// The Jump phase waits for its first key right after its prompt, without parking the cursor.
constexpr std::string_view JUMP_PROMPT = "Jump [#,?]\x1b[0;30;40m";

struct Key {
    std::string bytes;
    std::string what;  // the kind of response, as the table shows it
    std::string_view answered_by;
};

struct KeyCount {
    int responses = 0;
    int fewest = 1 << 30;
    int most = 0;
    long bytes = 0;
};

// The result of a traced call: the number after the last "= " of its line.
long call_result(const std::string& line) {
    const auto equals = line.rfind("= ");
    return equals == std::string::npos ? -1 : std::atol(line.c_str() + equals + 2);
}

bool strace_usable() {
    return std::system("strace -o /dev/null -qq -e trace=none true >/dev/null 2>&1") == 0;
}

char piece_at(const testing_support::VirtualScreen& screen, int col, int row) {
    const unsigned char glyph = screen.glyph(19 + 6 * col, 4 + 3 * row);
    return glyph == 0xFE ? 'B' : glyph == 0xF9 ? 'R' : '.';
}

// The keys of Blue's first legal jump in board order, from the cursor at column 0, row 0:
// cursor steps to the piece, "5" on it, the direction of the target, "5" again.
std::vector<Key> first_jump(const std::string& output) {
    testing_support::VirtualScreen screen;
    screen.feed(output);
    static const char* const DIRECTIONS[3] = {"789", "456", "123"};
    for (int row = 0; row < 6; ++row) {
        for (int col = 0; col < 8; ++col) {
            if (piece_at(screen, col, row) != 'B') {
                continue;
            }
            for (int dr = -1; dr <= 1; ++dr) {
                for (int dc = -1; dc <= 1; ++dc) {
                    const int c = col + dc, r = row + dr;
                    if (c < 0 || c > 7 || r < 0 || r > 5 || piece_at(screen, c, r) != 'R') {
                        continue;
                    }
                    std::vector<Key> keys;
                    keys.reserve(static_cast<std::size_t>(col) + static_cast<std::size_t>(row) + 3);
                    for (int k = 0; k < col; ++k) {
                        keys.push_back({"6", "cursor step", BLUE_PARKED});
                    }
                    for (int k = 0; k < row; ++k) {
                        keys.push_back({"2", "cursor step", BLUE_PARKED});
                    }
                    keys.push_back({"5", "5: piece chosen", JUMP_PROMPT});
                    keys.push_back(
                        {std::string(1, DIRECTIONS[dr + 1][dc + 1]), "target shown", BLUE_PARKED});
                    keys.push_back({"5", "5: jump, Red's turn begins", RED_PARKED});
                    return keys;
                }
            }
        }
    }
    return {};
}

}  // namespace

int measure_writes(const Options& options) {
    const int steps = options.number("steps", 40);
    std::printf(
        "Write calls per key response, from strace -f -e trace=read,write, remote P2,\n"
        "two-player game: %d cursor steps, \"?\" (key help), \"R\" (redraw), then a\n"
        "whole jump; each key typed once the response before it is complete.\n",
        steps);
    if (!strace_usable()) {
        std::printf("FAILED: strace cannot trace here (install strace; ptrace must be allowed)\n");
        return 1;
    }
    RunFolder folder(options);
    const std::string log = folder.path() + "/strace.log";
    Launch launch = program_launch(options, folder, {"P2"});
    launch.argv.insert(launch.argv.begin(),
                       {"strace", "-f", "-qq", "-e", "trace=read,write", "-o", log});
    std::vector<Key> typed;
    {
        PtyProcess run(launch);
        std::string why;
        if (!reach_two_player_game(run, why)) {
            std::printf("FAILED: %s\n", why.c_str());
            return 1;
        }
        run.type(MARK_KEY);
        run.settle(200, WAIT_MS);
        // Whole rounds of the row, so that the cursor is back at column 0 for the jump.
        for (int k = 0; k < (steps + 7) / 8 * 8; ++k) {
            typed.push_back({"6", "cursor step", BLUE_PARKED});
        }
        typed.push_back({"?", "?: key help", BLUE_PARKED});
        typed.push_back({"R", "R: board redrawn", BLUE_PARKED});
        auto type_all = [&](const std::vector<Key>& keys) {
            for (const Key& key : keys) {
                const std::size_t from = run.output().size();
                run.type(key.bytes);
                if (!run.wait_for(key.answered_by, WAIT_MS, from)) {
                    std::printf("FAILED: no response to \"%s\"\n", key.bytes.c_str());
                    return false;
                }
                run.settle(100, WAIT_MS);
            }
            return true;
        };
        if (!type_all(typed)) {
            return 1;
        }
        const std::vector<Key> jump = first_jump(run.output());
        if (jump.empty()) {
            std::printf("FAILED: no jump for Blue on the screen\n");
            return 1;
        }
        if (!type_all(jump)) {
            return 1;
        }
        typed.insert(typed.end(), jump.begin(), jump.end());
        run.hang_up();
        if (run.wait_exit(WAIT_MS) < 0) {
            std::printf("FAILED: the run did not end after the hang-up\n");
            return 1;
        }
    }

    // Every read of the line ends the response before it; the n-th one-byte read after the
    // mark is the n-th key typed.
    std::vector<int> writes;
    std::vector<long> bytes;
    std::ifstream trace(log);
    std::string line;
    bool marked = false;
    while (std::getline(trace, line)) {
        if (line.find("read(0, ") != std::string::npos) {
            if (marked && call_result(line) == 1) {
                writes.push_back(0);
                bytes.push_back(0);
            }
            marked = marked || line.find("read(0, \"x\"") != std::string::npos;
            continue;
        }
        if (marked && !writes.empty() && line.find("write(1, ") != std::string::npos) {
            ++writes.back();
            bytes.back() += std::max(call_result(line), 0L);
        }
    }
    if (writes.size() != typed.size()) {
        std::printf("FAILED: %zu keys typed, %zu read\n", typed.size(), writes.size());
        return 1;
    }
    std::vector<std::string> order;
    std::map<std::string, KeyCount> counts;
    for (std::size_t i = 0; i < typed.size(); ++i) {
        if (counts.count(typed[i].what) == 0) {
            order.push_back(typed[i].what);
        }
        KeyCount& c = counts[typed[i].what];
        ++c.responses;
        c.fewest = std::min(c.fewest, writes[i]);
        c.most = std::max(c.most, writes[i]);
        c.bytes += bytes[i];
    }
    std::printf("%-28s %10s %8s %8s %12s\n", "response", "responses", "fewest", "most",
                "bytes/resp");
    for (const std::string& what : order) {
        const KeyCount& c = counts[what];
        std::printf("%-28s %10d %8d %8d %12ld\n", what.c_str(), c.responses, c.fewest, c.most,
                    c.bytes / c.responses);
    }
    std::printf("(goal: 1 write per response)\n");
    return 0;
}

}  // namespace bench

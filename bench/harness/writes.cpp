// Write calls per key response, seen by strace: the program runs under strace -f on the line,
// and every write(2) between two reads of the line belongs to the response to the key read
// first.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>

#include "drive.h"
#include "measurements.h"

namespace bench {
namespace {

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

// The key of a trace line `read(0, "6", 256) = 1`: a one-byte read of the line.
std::string key_read(const std::string& line) {
    const auto at = line.find("read(0, \"");
    if (at == std::string::npos || call_result(line) != 1) {
        return "";
    }
    const std::size_t start = at + 9;
    const auto end = line.find("\", ", start);
    return end == std::string::npos ? "" : line.substr(start, end - start);
}

bool is_measured(const std::string& key) {
    return key == "6" || key == "?" || key == "R";
}

bool strace_usable() {
    return std::system("strace -o /dev/null -qq -e trace=none true >/dev/null 2>&1") == 0;
}

}  // namespace

int measure_writes(const Options& options) {
    const int steps = options.number("steps", 40);
    std::printf(
        "Write calls per key response, from strace -f -e trace=read,write, remote P2,\n"
        "two-player game: %d cursor steps \"6\", then \"?\" (key help) and \"R\"\n"
        "(redraw), each key typed once its response is complete.\n",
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
    std::string why;
    {
        PtyProcess run(launch);
        if (!reach_two_player_game(run, why)) {
            std::printf("FAILED: %s\n", why.c_str());
            return 1;
        }
        std::vector<std::string> keys(static_cast<std::size_t>(steps), "6");
        keys.push_back("?");
        keys.push_back("R");
        for (const std::string& key : keys) {
            const std::size_t from = run.output().size();
            run.type(key);
            if (!run.wait_for(BLUE_PARKED, WAIT_MS, from)) {
                std::printf("FAILED: no response to \"%s\"\n", key.c_str());
                return 1;
            }
            run.settle(100, WAIT_MS);
        }
        run.hang_up();
        if (run.wait_exit(WAIT_MS) < 0) {
            std::printf("FAILED: the run did not end after the hang-up\n");
            return 1;
        }
    }
    // Responses by key.
    std::map<std::string, KeyCount> counts;
    std::ifstream trace(log);
    std::string line, key;
    int writes = 0;
    long bytes = 0;
    auto close_response = [&] {
        if (key.empty()) {
            return;
        }
        KeyCount& c = counts[key];
        ++c.responses;
        c.fewest = std::min(c.fewest, writes);
        c.most = std::max(c.most, writes);
        c.bytes += bytes;
    };
    while (std::getline(trace, line)) {
        // Every read of the line ends the response before it; the set-up keys are not counted.
        if (line.find("read(0, ") != std::string::npos) {
            close_response();
            const std::string k = key_read(line);
            key = is_measured(k) ? k : "";
            writes = 0;
            bytes = 0;
            continue;
        }
        if (line.find("write(1, ") != std::string::npos) {
            ++writes;
            bytes += std::max(call_result(line), 0L);
        }
    }
    close_response();
    std::printf("%-6s %10s %12s %12s %12s\n", "key", "responses", "fewest", "most", "bytes/resp");
    for (const char* k : {"6", "?", "R"}) {
        const KeyCount& c = counts[k];
        std::printf("%-6s %10d %12d %12d %12ld\n", k, c.responses, c.responses > 0 ? c.fewest : 0,
                    c.most, c.responses > 0 ? c.bytes / c.responses : 0);
    }
    std::printf("(goal: 1 write per response)\n");
    return counts["6"].responses == steps ? 0 : 1;
}

}  // namespace bench

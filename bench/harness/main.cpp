// The bench's harness: runs the real program on pseudo-terminals as callers do and prints what
// one measurement finds.
//
//   tangoryl_bench MEASUREMENT --program PATH [--baseline PATH] --data FOLDER [NAME=NUMBER ...]
//
// --baseline names an earlier build of the program, which the measurements that compare the two
// (startup, memory, crowd) run beside it.
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include "measurements.h"

namespace {

// What `run` returns becomes the harness's exit code. `numbers` is only text for the usage
// message; names given on the command line are not checked against it.
struct Command {
    const char* name;
    int (*run)(const bench::Options&);
    const char* numbers;
};

const Command COMMANDS[] = {
    {"startup", bench::measure_startup, "reps"},
    {"latency", bench::measure_latency, "reps"},
    {"writes", bench::measure_writes, "steps"},
    {"idle", bench::measure_idle, "seconds"},
    {"hangup", bench::measure_hangup, "reps"},
    {"memory", bench::measure_memory, ""},
    {"crowd", bench::measure_crowd, "callers, seconds"},
    {"scores", bench::measure_scores, "runs, rounds"},
    {"wire", bench::measure_wire, ""},
    {"chat", bench::measure_chat, "kb"},
    {"pager", bench::measure_pager, "mb"},
    {"limits", bench::measure_limits, "callers, seconds, full"},
    {"match", bench::measure_match_latency, "reps"},
    {"match_idle", bench::measure_match_idle, "seconds"},
    {"matches", bench::measure_match_crowd, "matches"},
    {"match_memory", bench::measure_match_memory, "turns"},
    {"match_end", bench::measure_match_end, "reps"},
    {"lobby", bench::measure_lobby, "callers, looks"},
};

int usage() {
    std::fprintf(stderr,
                 "usage: tangoryl_bench MEASUREMENT --program PATH [--baseline PATH] --data FOLDER"
                 " [NAME=NUMBER ...]\nmeasurements:\n");
    for (const Command& c : COMMANDS) {
        std::fprintf(stderr, "  %-12s %s\n", c.name, c.numbers);
    }
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return usage();
    }
    bench::Options options;
    for (int i = 2; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--program" && i + 1 < argc) {
            options.program = argv[++i];
            continue;
        }
        if (argument == "--baseline" && i + 1 < argc) {
            options.baseline = argv[++i];
            continue;
        }
        if (argument == "--data" && i + 1 < argc) {
            options.data = argv[++i];
            continue;
        }
        const auto equals = argument.find('=');
        if (equals == std::string::npos) {
            return usage();
        }
        options.numbers[argument.substr(0, equals)] = std::stoi(argument.substr(equals + 1));
    }
    if (options.program.empty() || options.data.empty()) {
        return usage();
    }
    // The runs start in folders of their own.
    options.program = std::filesystem::absolute(options.program).string();
    if (!options.baseline.empty()) {
        options.baseline = std::filesystem::absolute(options.baseline).string();
    }
    // A caller's line that closes under a write must not end the harness.
    signal(SIGPIPE, SIG_IGN);
    for (const Command& c : COMMANDS) {
        if (std::strcmp(argv[1], c.name) == 0) {
            try {
                const int result = c.run(options);
                std::fflush(stdout);
                return result;
            } catch (const std::exception& e) {
                std::printf("FAILED: %s\n", e.what());
                return 1;
            }
        }
    }
    return usage();
}

// Key to the last byte of its response: a cursor step in the Move phase of a two-player game,
// against a raw-mode cat that echoes the key through the same kind of pseudo-terminal. The
// program's write calls are counted by the kernel (syscw) over the same key responses.
#include <cstdio>

#include "drive.h"
#include "measurements.h"
#include "proc_stats.h"

namespace bench {
namespace {

// One cursor step to the right; the cursor goes round row 0 in eight steps, so the responses
// repeat with a period of eight.
constexpr std::string_view STEP_KEY = "6";
constexpr int PERIOD = 8;

struct Responses {
    std::vector<std::string> step;  // the response of the k-th step of a round, k = 0..7
};

// Presses the key twice round the row, waiting each time for the parked cursor, and checks that
// the second round says exactly what the first said.
bool learn_responses(PtyProcess& run, Responses& responses, std::string& why) {
    std::vector<std::string> seen;
    for (int k = 0; k < 2 * PERIOD; ++k) {
        const std::size_t from = run.output().size();
        run.type(STEP_KEY);
        if (!run.wait_for(BLUE_PARKED, WAIT_MS, from)) {
            why = "no response to a cursor step";
            return false;
        }
        run.settle(50, WAIT_MS);
        seen.push_back(run.output().substr(from));
    }
    for (std::size_t k = 0; k < PERIOD; ++k) {
        if (seen[k] != seen[k + PERIOD]) {
            why = "cursor step responses differ between rounds";
            return false;
        }
    }
    responses.step.assign(seen.begin(), seen.begin() + PERIOD);
    return true;
}

// Sends the key and waits for exactly `expected` after what has come so far. Returns the time
// in microseconds, or a negative value when the line said something else.
double time_response(PtyProcess& run, std::string_view key, const std::string& expected) {
    run.drain();
    const std::size_t from = run.output().size();
    const auto sent = Clock::now();
    run.type(key);
    if (!run.wait_for_bytes(from, expected.size(), WAIT_MS)) {
        return -1;
    }
    const auto done = Clock::now();
    if (run.output().compare(from, expected.size(), expected) != 0 ||
        run.output().size() != from + expected.size()) {
        return -1;
    }
    return std::chrono::duration<double, std::micro>(done - sent).count();
}

struct ModeResult {
    std::vector<double> program_us;
    std::vector<double> cat_us;
    double writes_per_response = 0;
    double program_cpu_us = 0;  // CPU time of the program per response
    double cat_cpu_us = 0;
    std::size_t bytes_min = 0, bytes_max = 0;
};

bool measure_mode(const Options& options, const std::vector<std::string>& arguments,
                  int repetitions, ModeResult& result, std::string& why) {
    RunFolder folder(options);
    PtyProcess run(program_launch(options, folder, arguments));
    Launch cat_launch;
    cat_launch.argv = {"cat"};
    cat_launch.raw = true;
    PtyProcess cat(cat_launch);

    Responses responses;
    if (!reach_two_player_game(run, why) || !learn_responses(run, responses, why)) {
        return false;
    }
    result.bytes_min = result.bytes_max = responses.step[0].size();
    for (const std::string& r : responses.step) {
        result.bytes_min = std::min(result.bytes_min, r.size());
        result.bytes_max = std::max(result.bytes_max, r.size());
    }
    for (int k = 0; k < 20; ++k) {
        if (time_response(cat, STEP_KEY, std::string(STEP_KEY)) < 0) {
            why = "cat did not echo the key";
            return false;
        }
    }

    const ProcessSample before = sample_process(run.pid());
    const ProcessSample cat_before = sample_process(cat.pid());
    // The program and cat take turns, each first every other time, so that both see the same
    // load of the machine.
    for (int i = 0; i < repetitions; ++i) {
        const std::size_t k = static_cast<std::size_t>((2 * PERIOD + i) % PERIOD);
        double program_us = 0, cat_us = 0;
        if (i % 2 == 0) {
            program_us = time_response(run, STEP_KEY, responses.step[k]);
            cat_us = time_response(cat, STEP_KEY, std::string(STEP_KEY));
        } else {
            cat_us = time_response(cat, STEP_KEY, std::string(STEP_KEY));
            program_us = time_response(run, STEP_KEY, responses.step[k]);
        }
        if (program_us < 0 || cat_us < 0) {
            why = program_us < 0 ? "a response was not the cursor step's bytes"
                                 : "cat did not echo the key";
            return false;
        }
        result.program_us.push_back(program_us);
        result.cat_us.push_back(cat_us);
    }
    const ProcessSample after = sample_process(run.pid());
    const ProcessSample cat_after = sample_process(cat.pid());
    if (!before.ok || !after.ok || before.write_calls < 0 || !cat_after.ok) {
        why = "cannot read the program's /proc entries";
        return false;
    }
    result.program_cpu_us = static_cast<double>(after.cpu_ns - before.cpu_ns) / 1e3 / repetitions;
    result.cat_cpu_us =
        static_cast<double>(cat_after.cpu_ns - cat_before.cpu_ns) / 1e3 / repetitions;
    result.writes_per_response =
        static_cast<double>(after.write_calls - before.write_calls) / repetitions;
    return true;
}

}  // namespace

int measure_latency(const Options& options) {
    const int repetitions = options.number("reps", 2000);
    std::printf(
        "Key to last byte of its response: key \"6\" (a cursor step, Move phase of a\n"
        "two-player game), against cat in raw mode echoing \"6\" on its own\n"
        "pseudo-terminal; %d repetitions each, program and cat taking turns.\n",
        repetitions);
    std::printf("%-12s %-8s %10s %10s %10s %10s %8s %12s\n", "mode", "", "median us", "p99 us",
                "min us", "CPU us", "bytes", "writes/resp");
    bool ok = true;
    struct Mode {
        const char* name;
        std::vector<std::string> arguments;
    };
    for (const Mode& mode : {Mode{"remote P2", {"P2"}}, Mode{"local", {}}}) {
        ModeResult r;
        std::string why;
        if (!measure_mode(options, mode.arguments, repetitions, r, why)) {
            std::printf("%-12s FAILED: %s\n", mode.name, why.c_str());
            ok = false;
            continue;
        }
        const double program_median = median(r.program_us);
        const double program_p99 = percentile(r.program_us, 0.99);
        const double cat_median = median(r.cat_us);
        const double cat_p99 = percentile(r.cat_us, 0.99);
        const std::string bytes = r.bytes_min == r.bytes_max ? std::to_string(r.bytes_min)
                                                             : std::to_string(r.bytes_min) + "-" +
                                                                   std::to_string(r.bytes_max);
        std::printf("%-12s %-8s %10s %10s %10s %10s %8s %12s\n", mode.name, "program",
                    fixed(program_median, 1).c_str(), fixed(program_p99, 1).c_str(),
                    fixed(r.program_us.front(), 1).c_str(), fixed(r.program_cpu_us, 1).c_str(),
                    bytes.c_str(), fixed(r.writes_per_response, 3).c_str());
        std::printf("%-12s %-8s %10s %10s %10s %10s %8s\n", "", "cat", fixed(cat_median, 1).c_str(),
                    fixed(cat_p99, 1).c_str(), fixed(r.cat_us.front(), 1).c_str(),
                    fixed(r.cat_cpu_us, 1).c_str(), "1");
        std::printf("%-12s %-8s %10s %10s   (goal: median at most 1.2)\n", "", "ratio",
                    fixed(program_median / cat_median, 2).c_str(),
                    fixed(program_p99 / cat_p99, 2).c_str());
    }
    return ok ? 0 : 1;
}

}  // namespace bench

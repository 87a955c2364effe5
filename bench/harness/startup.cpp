// Start-up to the first byte: a run started on a new pseudo-terminal until the first byte of its
// start screen reaches the master side, against printf writing one byte the same way. With a
// baseline program, the two programs and printf take turns.
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>

#include "drive.h"
#include "measurements.h"

namespace bench {
namespace {

struct Starter {
    const char* name;
    Launch launch;
    bool program = false;  // a game run, killed once its first byte has come
    std::vector<double> us;
    std::vector<double> cpu_us;
};

struct Start {
    double us = -1;     // from just before the fork to the first byte on the master side
    double cpu_us = 0;  // the process's CPU time, user and system, from exec to its end
};

double microseconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec);
}

// One start; `us` stays negative when no byte came. A game run is killed once its first byte
// has come, while it waits for a key: what it used until then is what the start cost.
Start time_first_byte(const Starter& starter) {
    Start result;
    const auto start = Clock::now();
    PtyProcess run(starter.launch);
    if (!run.wait_for_bytes(0, 1, WAIT_MS)) {
        return result;
    }
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    if (starter.program) {
        kill(run.pid(), SIGKILL);
    }
    if (run.wait_exit(WAIT_MS) < 0) {
        return result;
    }
    result.us = us;
    result.cpu_us = microseconds(run.usage().ru_utime) + microseconds(run.usage().ru_stime);
    return result;
}

}  // namespace

int measure_startup(const Options& options) {
    const int repetitions = options.number("reps", 500);
    RunFolder folder(options);
    std::vector<Starter> starters;
    starters.push_back({"program", program_launch(options, folder, {"P2"}), true, {}, {}});
    if (!options.baseline.empty()) {
        Options before = options;
        before.program = options.baseline;
        starters.push_back({"baseline", program_launch(before, folder, {"P2"}), true, {}, {}});
    }
    Launch printf_launch;
    printf_launch.argv = {"printf", "x"};
    starters.push_back({"printf", printf_launch, false, {}, {}});
    std::printf(
        "Start-up to the first byte: from the fork of a run on a new pseudo-terminal to\n"
        "the first byte on the master side; the program in remote mode P2 (its start\n"
        "screen) against printf writing one byte; %d starts of each, taking turns.\n",
        repetitions);
    // A few starts first, so that every file the starts read is in the page cache.
    for (int i = 0; i < 5; ++i) {
        for (const Starter& s : starters) {
            if (time_first_byte(s).us < 0) {
                std::printf("FAILED: %s wrote nothing\n", s.name);
                return 1;
            }
        }
    }
    for (int i = 0; i < repetitions; ++i) {
        for (std::size_t k = 0; k < starters.size(); ++k) {
            Starter& s = starters[(k + static_cast<std::size_t>(i)) % starters.size()];
            const Start one = time_first_byte(s);
            if (one.us < 0) {
                std::printf("FAILED: %s wrote nothing\n", s.name);
                return 1;
            }
            s.us.push_back(one.us);
            s.cpu_us.push_back(one.cpu_us);
        }
    }
    std::printf("%-10s %10s %10s %10s %10s %14s %14s\n", "what", "median us", "p99 us", "min us",
                "CPU us", "median/printf", "CPU/printf");
    Starter& reference = starters.back();
    const double reference_median = median(reference.us);
    const double reference_cpu = median(reference.cpu_us);
    for (Starter& s : starters) {
        const double m = median(s.us);
        const double p99 = percentile(s.us, 0.99);
        const double cpu = median(s.cpu_us);
        std::printf("%-10s %10s %10s %10s %10s %14s %14s\n", s.name, fixed(m, 1).c_str(),
                    fixed(p99, 1).c_str(), fixed(s.us.front(), 1).c_str(), fixed(cpu, 0).c_str(),
                    fixed(m / reference_median, 2).c_str(), fixed(cpu / reference_cpu, 2).c_str());
    }
    std::printf(
        "(goal: the program's median at most 1.2 x printf's; CPU us is the median of the\n"
        " process's user and system time from its exec to its end, as wait4 counts it)\n");
    return 0;
}

}  // namespace bench

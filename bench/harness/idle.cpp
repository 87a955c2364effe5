// A caller who idles at a prompt: CPU time and wake-ups over a stretch of seconds, memory, the
// time from a hang-up to the end of the run, and a crowd of callers on one machine.
#include <poll.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "drive.h"
#include "measurements.h"
#include "proc_stats.h"

namespace bench {
namespace {

// Measures the program at the Move prompt by running it on pseudo-terminals and reading kernel
// figures for its processes. start_callers brings runs to the prompt, and settled_caller and
// crowd_of build on it for one caller or many. Idle cost is the difference of two cumulative
// samples taken on either side of idle_for, so a run must have settled before the first sample or
// its start-up work would count as idling. Each measure function prints a table and returns 0, or
// 1 when a run failed or a checked result was wrong.
struct Usage {
    double cpu_ms = 0;           // from schedstat
    std::int64_t cpu_ticks = 0;  // utime + stime
    std::int64_t voluntary = 0;
    std::int64_t nonvoluntary = 0;
};

// The kernel's counters only grow from process start, so the later sample goes on the left. CPU
// nanoseconds become milliseconds: a growth of 2,500,000 ns gives 2.5.
Usage operator-(const ProcessSample& after, const ProcessSample& before) {
    Usage u;
    u.cpu_ms = static_cast<double>(after.cpu_ns - before.cpu_ns) / 1e6;
    u.cpu_ticks = after.cpu_ticks - before.cpu_ticks;
    u.voluntary = after.voluntary - before.voluntary;
    u.nonvoluntary = after.nonvoluntary - before.nonvoluntary;
    return u;
}

// Waits `seconds` while reading whatever the runs write; returns the bytes they wrote.
std::size_t idle_for(std::vector<std::unique_ptr<PtyProcess>>& runs, int seconds) {
    // The end is fixed once, so output that arrives and wakes the loop does not lengthen the wait.
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    std::size_t bytes = 0;
    std::vector<pollfd> fds;
    fds.reserve(runs.size());
    for (const auto& run : runs) {
        // fds[i] stays paired with runs[i]; the loop below relies on the same index for both.
        fds.push_back({run->master(), POLLIN, 0});
    }
    while (Clock::now() < end) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        // The time left is cut to whole milliseconds, so it reads 0 during the last one. A timeout
        // of 0 would make poll return at once and the loop spin until the end; at least 1 keeps it
        // blocking, at the price of running over by about a millisecond.
        if (poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(left, 1))) > 0) {
            for (std::size_t i = 0; i < runs.size(); ++i) {
                // Input is tested before the other events, because a line can report a hang-up
                // together with bytes still to be read.
                if ((fds[i].revents & POLLIN) != 0) {
                    bytes += runs[i]->drain();
                } else if (fds[i].revents != 0) {
                    // poll skips a negative descriptor and clears its revents. Left in place, a
                    // closed line would be reported on each call and turn the wait into a busy
                    // loop.
                    fds[i].fd = -1;  // a line that has closed: nothing more to read from it
                }
            }
        }
    }
    return bytes;
}

// Starts `count` callers at once and brings each to Blue's first Move prompt of a two-player
// game. Runs that do not get there are reported in `why`.
bool start_callers(const Options& options, const RunFolder& folder,
                   const std::vector<std::string>& arguments, int count,
                   std::vector<std::unique_ptr<PtyProcess>>& runs, std::string& why) {
    // The loops below go over the whole vector, so it must come in empty: a run already past its
    // start prompt would be typed at again. After a failure the started runs stay in it, owned by
    // the caller.
    for (int i = 0; i < count; ++i) {
        runs.push_back(std::make_unique<PtyProcess>(program_launch(options, folder, arguments)));
    }
    // Each run goes on by itself while the harness waits for another: the waits overlap.
    for (auto& run : runs) {
        if (!run->wait_for(START_PROMPT, WAIT_MS)) {
            why = "a run showed no start prompt";
            return false;
        }
        // The whole set-up is typed ahead in one go, so no run has to be visited again until its
        // Move prompt is due.
        run->type(" \r2\r\r");
    }
    for (auto& run : runs) {
        // The prompt's text alone may show while the screen is still being drawn; the parked
        // cursor marks the end of that output.
        if (!run->wait_for(MOVE_PROMPT, WAIT_MS) || !run->wait_for(BLUE_PARKED, WAIT_MS)) {
            why = "a run did not reach its Move prompt";
            return false;
        }
    }
    return true;
}

// The name labels the table row; the arguments are the program's command line, empty for local
// mode.
struct Mode {
    const char* name;
    std::vector<std::string> arguments;
};

const Mode MODES[] = {{"remote P2", {"P2"}}, {"local", {}}};

// One caller of a mode at the Move prompt, settled for a second; null (with the failure
// printed on the mode's row) when it did not get there.
std::unique_ptr<PtyProcess> settled_caller(const Options& options, const RunFolder& folder,
                                           const Mode& mode) {
    std::vector<std::unique_ptr<PtyProcess>> runs;
    std::string why;
    // A crowd of one: start_callers and idle_for both work on a vector, so the single run is kept
    // in one until it is handed over.
    if (!start_callers(options, folder, mode.arguments, 1, runs, why)) {
        std::printf("%-12s FAILED: %s\n", mode.name, why.c_str());
        return nullptr;
    }
    // The bytes of this second are read and dropped, so the tail of the start-up falls before the
    // caller's first sample.
    idle_for(runs, 1);
    // The run goes on in the folder passed in, so the folder must outlive the returned pointer.
    return std::move(runs.front());
}

}  // namespace

// Each mode gets one row. A mode that fails has already been reported by settled_caller; the loop
// goes on to the next and only the result turns to 1.
int measure_idle(const Options& options) {
    const int seconds = options.number("seconds", 10);
    std::printf("A caller idling at the Move prompt of a two-player game for %d s:\n", seconds);
    std::printf("%-12s %10s %10s %12s %12s %12s %8s\n", "mode", "CPU ms", "CPU ticks", "voluntary",
                "involuntary", "wake-ups/s", "bytes");
    bool ok = true;
    for (const Mode& mode : MODES) {
        // Declared before the runs, and so destroyed after them: the run is gone before its folder
        // is removed.
        RunFolder folder(options);
        std::vector<std::unique_ptr<PtyProcess>> runs;
        runs.push_back(settled_caller(options, folder, mode));
        if (!runs.front()) {
            ok = false;
            continue;
        }
        // Only the idle stretch lies between the two samples; work added between them would be
        // charged to the program's idling.
        const ProcessSample before = sample_process(runs[0]->pid());
        const std::size_t bytes = idle_for(runs, seconds);
        const ProcessSample after = sample_process(runs[0]->pid());
        const Usage u = after - before;
        // Both kinds of context switch count as wake-ups: 9 voluntary and 3 involuntary over 10 s
        // print as 1.2 per second.
        std::printf("%-12s %10s %10lld %12lld %12lld %12s %8zu\n", mode.name,
                    fixed(u.cpu_ms, 3).c_str(), static_cast<long long>(u.cpu_ticks),
                    static_cast<long long>(u.voluntary), static_cast<long long>(u.nonvoluntary),
                    fixed(static_cast<double>(u.voluntary + u.nonvoluntary) / seconds, 1).c_str(),
                    bytes);
    }
    std::printf("(goal on a pseudo-terminal line: 0 CPU, 0 wake-ups; CPU ticks are 1/%ld s)\n",
                clock_ticks_per_second());
    return ok ? 0 : 1;
}

// Passes only if each run of both variants exits with code 1. A run that misses the prompt ends
// the whole measurement, unlike in measure_idle.
int measure_hangup(const Options& options) {
    const int repetitions = options.number("reps", 10);
    std::printf(
        "Hang-up to exit: the line's master side closed while the caller waits at the\n"
        "Move prompt (remote P2), until the process has ended; runs of each: %d.\n",
        repetitions);
    std::printf("%-34s %10s %10s %10s\n", "line", "median ms", "max ms", "exit code");
    bool ok = true;
    // With a controlling terminal, closing the master makes the kernel send SIGHUP; without one,
    // the program can learn of it only from its reads and writes on the line.
    struct Variant {
        const char* name;
        bool controlling_terminal;
    };
    for (const Variant& v : {Variant{"controlling terminal (SIGHUP)", true},
                             Variant{"not controlling (line end only)", false}}) {
        std::vector<double> ms;
        int code = -1;
        bool same_code = true;
        for (int i = 0; i < repetitions; ++i) {
            // A hang-up ends the process, so each repetition needs a new run and a new folder.
            RunFolder folder(options);
            PtyProcess run(program_launch(options, folder, {"P2"}, v.controlling_terminal));
            std::string why;
            if (!reach_two_player_game(run, why)) {
                std::printf("%-34s FAILED: %s\n", v.name, why.c_str());
                return 1;
            }
            // Taken before the line is closed, so the closing itself is part of the measured time.
            const auto start = Clock::now();
            run.hang_up();
            const int exit_code = run.wait_exit(WAIT_MS);
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            // Comparing with the previous code is enough, since a false result sticks: codes 1, 0,
            // 0 differ at the second run and stay "mixed". The first run has nothing to compare
            // with.
            same_code = same_code && (i == 0 || exit_code == code);
            code = exit_code;
        }
        // The fraction 1.0 picks the largest value. The call sorts ms in place, which does no harm
        // as the order of the runs is not used again.
        const double worst = percentile(ms, 1.0);
        std::printf("%-34s %10s %10s %10s\n", v.name, fixed(median(ms), 2).c_str(),
                    fixed(worst, 2).c_str(), same_code ? std::to_string(code).c_str() : "mixed");
        ok = ok && same_code && code == 1;
    }
    return ok ? 0 : 1;
}

// The programs a measurement compares: the one measured, and the baseline when there is one.
struct Build {
    const char* name;
    Options options;
};

// The baseline differs from the measured build in its program path alone. "now" comes first, and
// the ratio in measure_crowd depends on that order.
std::vector<Build> builds(const Options& options) {
    std::vector<Build> all{{"now", options}};
    if (!options.baseline.empty()) {
        Options before = options;
        before.program = options.baseline;
        all.push_back({"baseline", before});
    }
    return all;
}

// One caller runs at a time, because PSS splits a shared page among the processes that map it; a
// second run of the same program would lower the figure.
int measure_memory(const Options& options) {
    std::printf("Memory of one caller at the Move prompt (smaps_rollup):\n");
    std::printf("%-12s %-9s %10s %10s %12s\n", "mode", "build", "RSS kB", "PSS kB", "private kB");
    bool ok = true;
    for (const Mode& mode : MODES) {
        for (const Build& build : builds(options)) {
            RunFolder folder(build.options);
            std::vector<std::unique_ptr<PtyProcess>> runs;
            runs.push_back(settled_caller(build.options, folder, mode));
            if (!runs.front()) {
                ok = false;
                continue;
            }
            const MemorySample m = sample_memory(runs[0]->pid());
            std::printf("%-12s %-9s %10lld %10lld %12lld\n", mode.name, build.name,
                        static_cast<long long>(m.rss_kb), static_cast<long long>(m.pss_kb),
                        static_cast<long long>(m.private_kb));
            // A failed sample still prints its row, but makes the result 1.
            ok = ok && m.ok;
        }
    }
    return ok ? 0 : 1;
}

namespace {

// Sums over the whole crowd, not figures per caller. crowd_of adds to them, so it needs a freshly
// made object.
struct CrowdFigures {
    double start_s = 0;
    std::int64_t rss_kb = 0, pss_kb = 0, private_kb = 0;
    Usage idle;
    std::size_t bytes = 0;
};

// One crowd of callers, by itself on the machine: started, brought to the prompt, its memory
// summed, then left idle for `seconds`.
bool crowd_of(const Options& options, int callers, int seconds, CrowdFigures& f, std::string& why) {
    RunFolder folder(options);
    std::vector<std::unique_ptr<PtyProcess>> runs;
    const auto start = Clock::now();
    if (!start_callers(options, folder, {"P2"}, callers, runs, why)) {
        return false;
    }
    f.start_s = std::chrono::duration<double>(Clock::now() - start).count();
    idle_for(runs, 1);
    for (const auto& run : runs) {
        // All callers are alive while this loop sums. A 2000 kB region shared by 1000 callers
        // alone adds 2 kB to each PSS, so the PSS sum counts it once and the RSS sum 1000 times.
        const MemorySample m = sample_memory(run->pid());
        if (!m.ok) {
            why = "cannot read smaps_rollup";
            return false;
        }
        f.rss_kb += m.rss_kb;
        f.pss_kb += m.pss_kb;
        f.private_kb += m.private_kb;
    }
    std::vector<ProcessSample> before;
    before.reserve(runs.size());
    for (const auto& run : runs) {
        // Sampled after the memory pass, which keeps that pass out of the idle figures. before[i]
        // belongs to runs[i].
        before.push_back(sample_process(run->pid()));
    }
    f.bytes = idle_for(runs, seconds);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const Usage u = sample_process(runs[i]->pid()) - before[i];
        f.idle.cpu_ms += u.cpu_ms;
        f.idle.cpu_ticks += u.cpu_ticks;
        f.idle.voluntary += u.voluntary;
        f.idle.nonvoluntary += u.nonvoluntary;
    }
    return true;
}

}  // namespace

int measure_crowd(const Options& options) {
    const int callers = options.number("callers", 1000);
    const int seconds = options.number("seconds", 10);
    std::printf(
        "%d callers at once, each a program in remote mode P2 on its own\n"
        "pseudo-terminal at the Move prompt of a two-player game%s:\n",
        callers, options.baseline.empty() ? "" : " (each build's crowd by itself)");
    std::vector<std::pair<const char*, CrowdFigures>> crowds;
    for (const Build& build : builds(options)) {
        CrowdFigures f;
        std::string why;
        // A failed crowd ends the measurement before any table is printed, so half-filled figures
        // are never shown.
        if (!crowd_of(build.options, callers, seconds, f, why)) {
            std::printf("FAILED (%s): %s\n", build.name, why.c_str());
            return 1;
        }
        crowds.emplace_back(build.name, f);
    }
    const double n = callers;
    // Prints one line with a column for each build; figure turns a crowd's sums into the text of
    // its cell.
    const auto row = [&](const char* what, auto figure) {
        std::printf("  %-30s", what);
        for (const auto& [name, f] : crowds) {
            std::printf(" %14s", figure(f).c_str());
        }
        std::printf("\n");
    };
    std::printf("  %-30s", "");
    for (const auto& [name, f] : crowds) {
        std::printf(" %14s", name);
    }
    std::printf("\n");
    row("start to all at the prompt, s", [](const CrowdFigures& f) { return fixed(f.start_s, 2); });
    row("PSS, sum, MB",
        [](const CrowdFigures& f) { return fixed(static_cast<double>(f.pss_kb) / 1024, 1); });
    row("PSS per caller, kB",
        [&](const CrowdFigures& f) { return fixed(static_cast<double>(f.pss_kb) / n, 0); });
    row("private per caller, kB",
        [&](const CrowdFigures& f) { return fixed(static_cast<double>(f.private_kb) / n, 0); });
    row("RSS, sum, MB (shared in each)",
        [](const CrowdFigures& f) { return fixed(static_cast<double>(f.rss_kb) / 1024, 1); });
    const std::string idle = "idle " + std::to_string(seconds) + " s: ";
    row((idle + "CPU, all, ms").c_str(),
        [](const CrowdFigures& f) { return fixed(f.idle.cpu_ms, 1); });
    row((idle + "CPU ticks").c_str(),
        [](const CrowdFigures& f) { return std::to_string(f.idle.cpu_ticks); });
    // The rate of the whole crowd, not of one caller.
    row((idle + "wake-ups per s").c_str(), [&](const CrowdFigures& f) {
        return fixed(static_cast<double>(f.idle.voluntary + f.idle.nonvoluntary) / seconds, 1);
    });
    row((idle + "bytes written").c_str(),
        [](const CrowdFigures& f) { return std::to_string(f.bytes); });
    // Two crowds exist only when a baseline was given. With 150,000 kB now and 300,000 kB before,
    // the ratio prints as 0.50. The goal is printed, not tested: missing it leaves the result 0.
    if (crowds.size() == 2) {
        std::printf("  PSS per caller, now / baseline   %s   (goal: at most 200 kB now)\n",
                    fixed(static_cast<double>(crowds[0].second.pss_kb) /
                              static_cast<double>(crowds[1].second.pss_kb),
                          2)
                        .c_str());
    } else {
        std::printf("  (goal: at most 200 kB of PSS per caller)\n");
    }
    return 0;
}

}  // namespace bench

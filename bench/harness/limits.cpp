// A caller with limits who waits: the wake-ups of a wait until the caller's time or idle limit
// runs out (one per warning and limit), and the CPU of a crowd of such callers while they wait.
// The wait is the program's own (terminal::read_key on the real console and line), run by
// bench/wait_probe.cpp, since the program takes its limits only from the door's settings.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "drive.h"
#include "measurements.h"
#include "proc_stats.h"

namespace bench {
namespace {

// The probe is looked for beside the running harness, found through the /proc/self/exe link, so
// the current folder does not matter. readlink writes no terminating zero, so the string is built
// from the returned length. If the link cannot be read, the bare name is returned without a
// folder.
std::string probe_path() {
    char self[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        return "tangoryl_wait_probe";
    }
    return (std::filesystem::path(std::string(self, static_cast<std::size_t>(length)))
                .parent_path() /
            "tangoryl_wait_probe")
        .string();
}

// The probe takes its arguments by position: time left in milliseconds, idle limit in seconds,
// report path. Each caller needs a report path of its own, or one run's report would overwrite
// another's.
Launch probe_launch(const RunFolder& folder, long long time_left_ms, int idle_seconds,
                    const std::string& report) {
    Launch launch;
    launch.argv = {probe_path(), std::to_string(time_left_ms), std::to_string(idle_seconds),
                   report};
    launch.directory = folder.path();
    return launch;
}

// The counts start at -1 so that a report that was never written shows as -1 in the table and not
// as a real count of zero.
struct Report {
    std::string stop;
    long voluntary = -1;
    long involuntary = -1;
    long long cpu_us = -1;
};

// Four fields separated by white space, in this order. If the file cannot be opened, `stop` stays
// empty, which matches no case's awaited word, so measure_limits reports the case as failed.
Report read_report(const std::string& path) {
    Report r;
    std::ifstream in(path);
    in >> r.stop >> r.voluntary >> r.involuntary >> r.cpu_us;
    return r;
}

struct Case {
    const char* what;
    long long time_left_ms;
    int idle_seconds;
    const char* stop;
    int alarms;  // warnings and limits that come during the wait
};

}  // namespace

int measure_limits(const Options& options) {
    const int callers = options.number("callers", 1000);
    const int seconds = options.number("seconds", 10);
    const bool full = options.number("full", 1) != 0;
    RunFolder folder(options);
    bool ok = true;

    std::printf(
        "%d callers waiting at once, each the program's wait for a key on its own\n"
        "pseudo-terminal, with 60 minutes left and an idle limit of 300 s, for %d s:\n",
        callers, seconds);
    {
        // The crowd's runs live in this block only, so they are destroyed before the second part
        // starts its own callers.
        std::vector<std::unique_ptr<PtyProcess>> runs;
        runs.reserve(static_cast<std::size_t>(callers));
        for (int k = 0; k < callers; ++k) {
            // 60 * 60 * 1000 is 3,600,000 ms. Both limits lie far beyond the default 10 s stretch,
            // so no caller reaches the end of its time during it.
            runs.push_back(std::make_unique<PtyProcess>(probe_launch(
                folder, 60LL * 60 * 1000, 300, folder.path() + "/crowd" + std::to_string(k))));
        }
        // Each caller must have said that it waits before the first sample, or the cost of
        // starting up would count as the cost of waiting.
        for (const auto& run : runs) {
            if (!run->wait_for("waiting", WAIT_MS)) {
                std::printf("FAILED: a caller did not start waiting\n");
                return 1;
            }
        }
        // Half a second lets work that follows the "waiting" text die down before the counters are
        // read.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::vector<ProcessSample> before;
        before.reserve(runs.size());
        for (const auto& run : runs) {
            before.push_back(sample_process(run->pid()));
        }
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        std::int64_t cpu_ns = 0, wakeups = 0;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const ProcessSample after = sample_process(runs[i]->pid());
            ok = ok && after.ok && before[i].ok;
            cpu_ns += after.cpu_ns - before[i].cpu_ns;
            // Both kinds of context switch count as wake-ups: 2 more voluntary and 1 more
            // involuntary add 3.
            wakeups +=
                after.voluntary - before[i].voluntary + after.nonvoluntary - before[i].nonvoluntary;
        }
        std::printf("  CPU, all callers      %s ms\n",
                    fixed(static_cast<double>(cpu_ns) / 1e6, 3).c_str());
        std::printf("  wake-ups, all callers %lld\n", static_cast<long long>(wakeups));
    }

    std::printf(
        "\nOne caller waiting until a limit ends the wait: context switches of the wait\n"
        "(getrusage of the waiting process), against the warnings and limits due meanwhile:\n");
    // A time of -1 or an idle limit of 0 means that the case goes without that limit. In the third
    // case the idle limit comes at 60 s, before the time runs out at 63 s, so "idle" is awaited.
    std::vector<Case> cases = {
        {"idle limit 60 s", -1, 60, "idle", 2},
        {"63 s left", 63000, 0, "time_up", 2},
        {"63 s left, idle limit 60 s", 63000, 60, "idle", 3},
    };
    if (!full) {
        cases = {{"idle limit 3 s", -1, 3, "idle", 1}};
    }
    std::printf("%-28s %8s %10s %12s %10s %8s\n", "caller", "ends by", "expected", "voluntary",
                "involuntary", "CPU us");
    // The cases are started together and only then waited for, so the full table takes about as
    // long as its longest case, 63 s, and not the sum of the three.
    std::vector<std::unique_ptr<PtyProcess>> runs;
    for (std::size_t k = 0; k < cases.size(); ++k) {
        runs.push_back(std::make_unique<PtyProcess>(
            probe_launch(folder, cases[k].time_left_ms, cases[k].idle_seconds,
                         folder.path() + "/one" + std::to_string(k))));
    }
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const int code = runs[k]->wait_exit(120000);
        const Report r = read_report(folder.path() + "/one" + std::to_string(k));
        std::printf("%-28s %8s %10d %12ld %10ld %8lld\n", cases[k].what, r.stop.c_str(),
                    cases[k].alarms, r.voluntary, r.involuntary, r.cpu_us);
        // The exit code awaited from the probe is 1, not 0, and the reported word must match too.
        // The expected number of alarms is only printed beside the switches; it decides nothing.
        if (code != 1 || r.stop != cases[k].stop) {
            std::printf("FAILED: %s ended by %s (exit %d)\n", cases[k].what, r.stop.c_str(), code);
            ok = false;
        }
    }
    return ok ? 0 : 1;
}

}  // namespace bench

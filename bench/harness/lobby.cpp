// What the lobby of matches costs the callers who wait there: callers seated one after another,
// each first looking at the lobby and then waiting to be joined, and looks at the lobby once they
// all wait, counted as the waiting callers' wake-ups.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "match_drive.h"
#include "measurements.h"
#include "proc_stats.h"

namespace bench {
namespace {

// Seats callers in a shared meeting place and charges each its wake-ups, as growth of its
// context-switch counts between samples. Samples are taken when a caller is seated, when all are
// seated, and before and after a further caller's looks, so the cost of newcomers and the cost of
// looks come out apart. The vectors of samples run parallel to the waiting callers by index.
// spread_of reduces each set of figures to one table row.
std::int64_t wake_ups(const ProcessSample& sample) {
    return sample.voluntary + sample.nonvoluntary;
}

struct Spread {
    double least = 0;
    double middle = 0;
    double most = 0;
    double sum = 0;
};

// Takes a copy because percentile and median sort in place. The values 3, 1, 2 give least 1,
// middle 2, most 3 and sum 6.
Spread spread_of(std::vector<double> values) {
    Spread s;
    for (const double v : values) {
        s.sum += v;
    }
    s.least = percentile(values, 0.0);
    s.middle = median(values);
    s.most = percentile(values, 1.0);
    return s;
}

void print_spread(const char* what, const Spread& s, int decimals) {
    std::printf("  %-46s %9s %9s %9s %11s\n", what, fixed(s.least, decimals).c_str(),
                fixed(s.middle, decimals).c_str(), fixed(s.most, decimals).c_str(),
                fixed(s.sum, decimals).c_str());
}

}  // namespace

// Returns 1 as soon as a caller or a look fails; the goals are only printed and do not affect the
// result.
int measure_lobby(const Options& options) {
    const int count = options.number("callers", 200);
    const int looks = options.number("looks", 10);
    std::printf(
        "%d callers seated one after another, remote P1 on nodes 1 to %d, one meeting\n"
        "place: each comes to the lobby (which lists those before it) and types \"w\"; the next\n"
        "comes once its \"Waiting to be joined.\" shows. Then one more caller looks at the\n"
        "lobby %d times (\"r\"). Wake-ups are the voluntary and involuntary context switches\n"
        "of /proc/<pid>/status, CPU from /proc/<pid>/schedstat.\n",
        count, count, looks);
    // The folder and the meeting place are declared before the callers, so they are destroyed
    // after them.
    RunFolder folder(options);
    MeetingFolder meeting;
    std::vector<std::unique_ptr<Caller>> waiters;
    std::vector<ProcessSample> when_seated;
    std::string why;
    char name[32];
    for (int i = 0; i < count; ++i) {
        // Nodes count from 1, one to a caller; with 200 waiting, the looker later takes node 201.
        waiters.push_back(std::make_unique<Caller>(match_launch(options, folder, meeting, i + 1)));
        Caller& waiter = *waiters.back();
        std::snprintf(name, sizeof name, "Ann%03d", i + 1);
        if (!to_lobby(waiter, name, why) || !waiter.run().wait_for("Your choice? ", WAIT_MS) ||
            !wait_to_be_joined(waiter, why)) {
            std::printf("FAILED: caller %d: %s\n", i + 1, why.c_str());
            return 1;
        }
        // Lets the caller's own output come to rest first, so that drawing its wait is not counted
        // as caused by newcomers.
        waiter.run().settle(2, WAIT_MS);
        // Each baseline is taken at a different moment: with 200 callers the first then sees 199
        // newcomers and the last none.
        when_seated.push_back(sample_process(waiter.run().pid()));
    }
    std::vector<Caller*> lines;
    for (const auto& waiter : waiters) {
        // Borrowed pointers; waiters keeps ownership and must outlive them.
        lines.push_back(waiter.get());
    }
    read_callers(lines, 50);
    std::vector<double> since_seated, whole, cpu_ms;
    std::vector<ProcessSample> before_looks;
    for (std::size_t i = 0; i < waiters.size(); ++i) {
        const ProcessSample now = sample_process(waiters[i]->run().pid());
        since_seated.push_back(static_cast<double>(wake_ups(now) - wake_ups(when_seated[i])));
        // No baseline is subtracted, since the counters start with the process.
        whole.push_back(static_cast<double>(wake_ups(now)));
        cpu_ms.push_back(static_cast<double>(now.cpu_ns) / 1e6);
        // This only gives the vector its length; the entries are overwritten once the looker has
        // arrived.
        before_looks.push_back(now);
    }

    Caller looker(match_launch(options, folder, meeting, count + 1));
    if (!to_lobby(looker, "Bob", why) || !looker.run().wait_for("Your choice? ", WAIT_MS)) {
        std::printf("FAILED: the looker: %s\n", why.c_str());
        return 1;
    }
    looker.run().settle(2, WAIT_MS);
    std::vector<double> look_ms;
    for (std::size_t i = 0; i < waiters.size(); ++i) {
        // Sampled again so that the looker's arrival falls in neither figure: not in the seating,
        // which is already recorded, nor in the looks.
        before_looks[i] = sample_process(waiters[i]->run().pid());
    }
    for (int look = 0; look < looks; ++look) {
        // Marks where the answer starts; without it the prompt already on the screen would satisfy
        // the wait at once.
        const std::size_t from = looker.output().size();
        const auto sent = Clock::now();
        looker.run().type("r");
        if (!looker.run().wait_for("Your choice? ", WAIT_MS, from)) {
            std::printf("FAILED: look %d was not answered\n", look + 1);
            return 1;
        }
        look_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
    }
    // Reads the waiting callers' lines once more before the last sample, so that late effects of
    // the looks are counted too.
    read_callers(lines, 50);
    std::vector<double> by_looks;
    for (std::size_t i = 0; i < waiters.size(); ++i) {
        const ProcessSample now = sample_process(waiters[i]->run().pid());
        // The total over all looks: a caller woken once by each of 10 looks shows 10.
        by_looks.push_back(static_cast<double>(wake_ups(now) - wake_ups(before_looks[i])));
    }

    std::printf("  %-46s %9s %9s %9s %11s\n", "per waiting caller", "least", "median", "most",
                "all");
    print_spread("wake-ups, start to the last one seated", spread_of(whole), 0);
    print_spread("wake-ups after it was seated, by newcomers", spread_of(since_seated), 0);
    print_spread("CPU ms, start to the last one seated", spread_of(cpu_ms), 1);
    print_spread(("wake-ups by " + std::to_string(looks) + " looks at the lobby").c_str(),
                 spread_of(by_looks), 0);
    const Spread look = spread_of(look_ms);
    std::printf("  a look at the lobby (\"r\" to its prompt)     median %s ms, most %s ms\n",
                fixed(look.middle, 2).c_str(), fixed(look.most, 2).c_str());
    std::printf(
        "(goals: 0 wake-ups by a look; a constant number per caller for the seating, not one per "
        "newcomer)\n");
    return 0;
}

}  // namespace bench

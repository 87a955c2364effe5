// What the kernel reports about a running process in /proc: CPU time, context switches (its
// wake-ups), write system calls and memory.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace bench {

struct ProcessSample {
    bool ok = false;
    std::int64_t cpu_ticks = 0;     // utime + stime, in clock ticks
    std::int64_t cpu_ns = 0;        // time on a CPU from schedstat, in nanoseconds
    std::int64_t voluntary = 0;     // voluntary context switches: sleeps that ended
    std::int64_t nonvoluntary = 0;  // involuntary context switches: preemptions
    std::int64_t write_calls = 0;   // write system calls (syscw)
};

struct MemorySample {
    bool ok = false;
    std::int64_t rss_kb = 0;
    std::int64_t pss_kb = 0;
    std::int64_t private_kb = 0;   // Private_Clean + Private_Dirty: what this process alone holds
    std::int64_t peak_rss_kb = 0;  // VmHWM: the most RSS the process has had
};

ProcessSample sample_process(pid_t pid);
MemorySample sample_memory(pid_t pid);
// Clock ticks per second of cpu_ticks.
long clock_ticks_per_second();

}  // namespace bench

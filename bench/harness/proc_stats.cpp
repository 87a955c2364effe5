/*
 * Takes snapshots of a process from its text files under /proc. Both samplers build paths from the
 * pid and look up most figures by the key at the start of a line, with -1 standing for a figure
 * not found. The `ok` flag covers only some of the figures, so a reader of the others has to check
 * them separately.
 */
#include "proc_stats.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace bench {
namespace {

std::string proc_file(pid_t pid, const char* name) {
    return "/proc/" + std::to_string(pid) + "/" + name;
}

// The number after `key` on the line that starts with it, or -1.
std::int64_t keyed_value(const std::string& path, const std::string& key) {
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        // The key must start the line, which keeps "voluntary_ctxt_switches:" from matching the
        // nonvoluntary line. stoll skips the blanks after it and stops at a unit, so "Rss:  1234
        // kB" gives 1234.
        if (line.compare(0, key.size(), key) == 0) {
            return std::stoll(line.substr(key.size()));
        }
    }
    return -1;
}

}  // namespace

long clock_ticks_per_second() {
    return sysconf(_SC_CLK_TCK);
}

ProcessSample sample_process(pid_t pid) {
    ProcessSample sample;
    std::ifstream stat(proc_file(pid, "stat"));
    std::string text;
    if (!std::getline(stat, text)) {
        return sample;
    }
    // The command name in parentheses may hold blanks; the fields after it are plain.
    const auto close = text.rfind(')');
    // The last parenthesis is sought because the name may itself contain one. Two characters on,
    // past the blank, the state field begins.
    if (close == std::string::npos) {
        return sample;
    }
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    // Fields from the state (field 3) on: utime and stime are fields 14 and 15.
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number == 14 || number == 15) {
            sample.cpu_ticks += std::stoll(field);
        }
    }
    std::ifstream schedstat(proc_file(pid, "schedstat"));
    // Only the first number is taken. If the file cannot be opened, cpu_ns stays 0 and `ok` does
    // not show it.
    schedstat >> sample.cpu_ns;
    sample.voluntary = keyed_value(proc_file(pid, "status"), "voluntary_ctxt_switches:");
    sample.nonvoluntary = keyed_value(proc_file(pid, "status"), "nonvoluntary_ctxt_switches:");
    sample.write_calls = keyed_value(proc_file(pid, "io"), "syscw:");
    // write_calls is left out: it can be -1, for instance when io may not be read, in a sample
    // that is ok.
    sample.ok = sample.voluntary >= 0 && sample.nonvoluntary >= 0;
    return sample;
}

MemorySample sample_memory(pid_t pid) {
    MemorySample sample;
    const std::string path = proc_file(pid, "smaps_rollup");
    sample.rss_kb = keyed_value(path, "Rss:");
    sample.pss_kb = keyed_value(path, "Pss:");
    const std::int64_t clean = keyed_value(path, "Private_Clean:");
    const std::int64_t dirty = keyed_value(path, "Private_Dirty:");
    sample.private_kb = clean + dirty;
    sample.peak_rss_kb = keyed_value(proc_file(pid, "status"), "VmHWM:");
    // The two parts are tested rather than their sum, which could hide a missing one: 5 and -1 add
    // up to a plausible 4.
    sample.ok = sample.rss_kb >= 0 && sample.pss_kb >= 0 && clean >= 0 && dirty >= 0;
    return sample;
}

}  // namespace bench

// A paste into chat: the write calls and CPU time of a run while a caller's terminal sends a
// large text into chat mode at once, as a paste does.
#include <cstdio>
#include <string>

#include "drive.h"
#include "measurements.h"
#include "proc_stats.h"

namespace bench {
namespace {

// Lines of 60 printable characters, each ended by Enter, to `bytes` in all.
std::string paste_of(std::size_t bytes) {
    // The text comes to exactly `bytes`: whole lines as long as they fit, then a filler without an
    // Enter.
    std::string paste;
    paste.reserve(bytes);
    // 45 characters and 15 more, the Enter included, make 60 bytes a line.
    const std::string line =
        std::string("The quick brown fox jumps over the lazy dog, ") + "a pasted line.\r";
    while (paste.size() + line.size() <= bytes) {
        paste += line;
    }
    // With 1024 KB, 17476 lines take 1048560 of the 1048576 bytes, so 16 'x' are added.
    paste.append(bytes - paste.size(), 'x');
    return paste;
}

}  // namespace

int measure_chat(const Options& options) {
    const int kilobytes = options.number("kb", 1024);
    const std::string paste = paste_of(static_cast<std::size_t>(kilobytes) * 1024);
    std::printf(
        "A paste of %d KB into chat, remote P2, two-player game: lines of 60 characters, each\n"
        "ended by Enter, typed at once on the line; write calls (syscw) and CPU time of the run\n"
        "from the chat key to the Move prompt after \"*\" ends chat.\n",
        kilobytes);
    RunFolder folder(options);
    PtyProcess run(program_launch(options, folder, {"P2"}));
    std::string why;
    if (!reach_two_player_game(run, why)) {
        std::printf("FAILED: %s\n", why.c_str());
        return 1;
    }
    const ProcessSample before = sample_process(run.pid());
    // The wait looks only at output after this point.
    std::size_t from = run.output().size();
    run.type("c");
    if (!run.wait_for("Chat mode on.", WAIT_MS, from)) {
        std::printf("FAILED: no chat mode\n");
        return 1;
    }
    // The output column counts from here, while writes and CPU time count from before the chat
    // key.
    from = run.output().size();
    run.type(paste);
    // The first Enter ends the filler's unfinished line, so that "*" stands alone on the next one.
    run.type("\r*\r");
    // This sequence already came when the game was reached; without `from`, the old one could end
    // the wait at once.
    if (!run.wait_for(BLUE_PARKED, WAIT_MS * 3, from)) {
        std::printf("FAILED: chat mode did not end\n");
        return 1;
    }
    run.settle(200, WAIT_MS);
    // The counters are running totals of the process, so only their differences belong to the
    // paste.
    const ProcessSample after = sample_process(run.pid());
    if (!before.ok || !after.ok) {
        std::printf("FAILED: no /proc figures for the run\n");
        return 1;
    }
    const std::int64_t writes = after.write_calls - before.write_calls;
    const double cpu_ms = static_cast<double>(after.cpu_ns - before.cpu_ns) / 1e6;
    std::printf("%-12s %12s %12s %14s\n", "pasted", "writes", "CPU ms", "output bytes");
    std::printf("%-12s %12lld %12s %14zu\n", (std::to_string(kilobytes) + " KB").c_str(),
                static_cast<long long>(writes), fixed(cpu_ms, 1).c_str(),
                run.output().size() - from);
    return 0;
}

}  // namespace bench

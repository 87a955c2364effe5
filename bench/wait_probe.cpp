// A wait for a key on the real console and line, as a run waits at a prompt, with a caller's
// time left and idle limit, for the bench: it waits until a limit has passed and then writes what
// the wait cost to a report file.
//
//   tangoryl_wait_probe TIME_LEFT_MS IDLE_SECONDS REPORT   (-1 and 0: no such limit)
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/linux_carrier.h"
#include "platform/linux_console.h"
#include "platform/linux_output.h"
#include "platform/linux_session.h"
#include "terminal/caller.h"
#include "terminal/keys.h"
#include "terminal/limits.h"
#include "terminal/terminal.h"

namespace {

long long microseconds(const timeval& t) {
    return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_usec;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: tangoryl_wait_probe TIME_LEFT_MS IDLE_SECONDS REPORT\n");
        return 2;
    }
    const long long time_left_ms = std::atoll(argv[1]);
    const int idle_seconds = std::atoi(argv[2]);
    platform::take_terminal(STDIN_FILENO);
    platform::LinuxConsole console(STDIN_FILENO);
    platform::LinuxOutput output(STDOUT_FILENO);
    platform::LinuxCarrier carrier;
    carrier.open(STDIN_FILENO);
    platform::LinuxClock clock;
    terminal::Terminal t(console, output, carrier, terminal::Mode{2});
    if (time_left_ms >= 0) {
        t.caller.time_deadline_ms = terminal::steady_ms(clock) + time_left_ms;
    }
    if (idle_seconds > 0) {
        t.caller.idle_limit_seconds = idle_seconds;
    }
    terminal::start_limits(t, clock);
    terminal::send(t, "waiting");
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const terminal::Waited<platform::Key> key = terminal::read_key(t);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    const char* stop = key                                       ? "key"
                       : key.stop() == terminal::Stop::time_up   ? "time_up"
                       : key.stop() == terminal::Stop::idle      ? "idle"
                       : key.stop() == terminal::Stop::signalled ? "signalled"
                                                                 : "line_gone";
    if (FILE* report = std::fopen(argv[3], "w")) {
        std::fprintf(report, "%s %ld %ld %lld\n", stop, after.ru_nvcsw - before.ru_nvcsw,
                     after.ru_nivcsw - before.ru_nivcsw,
                     microseconds(after.ru_utime) + microseconds(after.ru_stime) -
                         microseconds(before.ru_utime) - microseconds(before.ru_stime));
        std::fclose(report);
    }
    platform::restore_terminal();
    platform::end_by_recorded_signal();
    return key ? 0 : 1;
}

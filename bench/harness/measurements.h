// The measurements of the bench, one a command of the harness. Each prints its figures and
// returns 0, or 1 when the program did not behave (a figure is never judged here).
#pragma once

#include "drive.h"

namespace bench {

int measure_startup(const Options& options);
int measure_latency(const Options& options);
int measure_writes(const Options& options);
int measure_idle(const Options& options);
int measure_hangup(const Options& options);
int measure_memory(const Options& options);
int measure_crowd(const Options& options);
int measure_scores(const Options& options);
int measure_wire(const Options& options);
int measure_chat(const Options& options);
int measure_pager(const Options& options);
int measure_limits(const Options& options);
int measure_match_latency(const Options& options);
int measure_match_idle(const Options& options);
int measure_match_crowd(const Options& options);
int measure_match_memory(const Options& options);
int measure_match_end(const Options& options);
int measure_lobby(const Options& options);

}  // namespace bench

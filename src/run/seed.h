// The seed of a run's random generator, and of the deal of a match that the run offers.
#pragma once

#include <cstdint>

namespace run {

// The seed of a run: the time of day in seconds, with the process's number and a steady clock
// reading in nanoseconds mixed in, so that runs started in the same second play apart. With both
// 0 the seed is the time of day's low 32 bits.
unsigned run_seed(std::int64_t time_of_day, unsigned process_id, std::int64_t steady_ns);

}  // namespace run

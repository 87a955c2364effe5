#include "run/seed.h"

namespace run {

unsigned run_seed(std::int64_t time_of_day, unsigned process_id, std::int64_t steady_ns) {
    // The finaliser of splitmix64: every bit of its input stirs every bit of its output, and 0
    // stays 0.
    std::uint64_t z = static_cast<std::uint64_t>(steady_ns) + process_id * 0x9E3779B97F4A7C15u;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    z ^= z >> 31;
    return static_cast<unsigned>(static_cast<std::uint32_t>(time_of_day) ^
                                 static_cast<std::uint32_t>(z ^ (z >> 32)));
}

}  // namespace run

// The program's pseudo-random generator: the linear congruential generator of the C standard's
// example, next = next x 1103515245 + 12345, giving bits 16-30 of the state: 0 to 32767.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace platform {

class LcgRandom : public Random {
  public:
    void seed(unsigned value) override { state_ = value; }
    int next() override {
        state_ = state_ * 1103515245u + 12345u;
        return static_cast<int>((state_ / 65536u) % 32768u);
    }

  private:
    std::uint32_t state_ = 1;
};

}  // namespace platform

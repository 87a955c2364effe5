// A machine that does nothing, for running game code outside a terminal: output is counted and
// dropped, no key ever comes, pauses take no time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/random.h"
#include "terminal/terminal.h"

namespace bench {

// Counts the bytes and writes handed to it; keeps them only when asked to.
class CountingOutput : public platform::Output {
  public:
    void write(std::string_view bytes) override {
        bytes_written += bytes.size();
        ++writes;
        if (keep) {
            kept += bytes;
        }
    }
    std::uint64_t bytes_written = 0;
    std::uint64_t writes = 0;
    bool keep = false;
    std::string kept;
};

class NoConsole : public platform::Console {
  public:
    platform::KeyRead read(int) override { return platform::Wake::line_gone; }
    platform::Wake poll(int) override { return platform::Wake::line_gone; }
};

// A line without a modem status, like a pseudo-terminal: nothing to watch.
class UnwatchedCarrier : public platform::Carrier {
  public:
    bool watched() const override { return false; }
    bool read_dcd() override { return true; }
};

class NoLocalScreen : public platform::LocalScreen {
  public:
    void write_at(int, int, int, int, std::string_view) override {}
};

class InstantClock : public platform::Clock {
  public:
    std::int64_t now_seconds() override { return 0; }
    std::int64_t steady_ns() override { return 0; }
    void sleep_ms(int) override {}
};

struct NullMachine {
    CountingOutput output;
    NoConsole console;
    UnwatchedCarrier carrier;
    NoLocalScreen local_screen;
    InstantClock clock;
    platform::LcgRandom random;
    terminal::Terminal term{console, output, carrier};
};

}  // namespace bench

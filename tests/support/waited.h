// Test helpers for the outcome of a wait: why it stopped, and how gtest prints it.
#pragma once

#include <optional>
#include <ostream>

#include "terminal/keys.h"

namespace terminal {

inline void PrintTo(Stop stop, std::ostream* out) {
    *out << (stop == Stop::line_gone ? "line gone" : stop == Stop::time_up ? "time up" : "idle");
}

}  // namespace terminal

namespace testing_support {

// Why a wait stopped; nothing when it gave its value.
template <typename T>
std::optional<terminal::Stop> stop_of(const terminal::Waited<T>& waited) {
    if (waited) {
        return std::nullopt;
    }
    return waited.stop();
}

}  // namespace testing_support

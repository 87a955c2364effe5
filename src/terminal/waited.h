// The outcome of a wait for a key: what it waited for, or the Stop that ended it.
#pragma once

#include <utility>
#include <variant>

namespace terminal {

// Why a wait for a key ended without one. The line is gone when the remote caller hung up or the
// input ended; the caller's time is up when the deadline of the time left has passed; the caller
// is idle when no key came within the idle limit; the match is over when the other side of a
// match between two nodes has left it or broken it; the run is signalled when a signal other than
// a hang-up asked it to end (Console::ending_signal says which; SIGHUP is the line gone). No key
// is read after any of them: the run, or its match, is over, and what follows is its own
// business, not the wait's.
enum class Stop { line_gone, time_up, idle, match_over, signalled };

// What a wait waited for. Waited<> is a wait that only needed something to come: any key, a key
// waiting, a screen the player has seen.
struct Done {
    friend bool operator==(Done, Done) = default;
};

// The outcome of a wait, or of anything that waits for keys: its value, or why it stopped.
template <typename T = Done>
class [[nodiscard]] Waited {
  public:
    Waited(T value) : outcome_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
    Waited(Stop stop) : outcome_(stop) {}            // NOLINT(google-explicit-constructor)

    bool has_value() const { return std::holds_alternative<T>(outcome_); }
    explicit operator bool() const { return has_value(); }
    const T& operator*() const { return std::get<T>(outcome_); }
    T& operator*() { return std::get<T>(outcome_); }
    const T* operator->() const { return &std::get<T>(outcome_); }
    // Why it stopped; only when it has no value.
    Stop stop() const { return std::get<Stop>(outcome_); }

    friend bool operator==(const Waited&, const Waited&) = default;
    friend bool operator==(const Waited& w, const T& value) { return w.has_value() && *w == value; }
    friend bool operator==(const Waited& w, Stop stop) {
        return !w.has_value() && w.stop() == stop;
    }

  private:
    std::variant<T, Stop> outcome_;
};

}  // namespace terminal

#include "door/run_log.h"

#include <array>
#include <csignal>
#include <cstring>
#include <ctime>

namespace program {
namespace {

std::string_view end_name(LogEnd end) {
    switch (end) {
        case LogEnd::normal:
            return "normal";
        case LogEnd::quit:
            return "quit";
        case LogEnd::hang_up:
            return "hang-up";
        case LogEnd::time:
            return "time";
        case LogEnd::idle:
            return "idle";
        case LogEnd::refused:
            return "refused";
        case LogEnd::signalled:
            break;
    }
    return "normal";
}

std::string subject_fields(std::string_view time, const LogSubject& subject) {
    std::string line(time);
    line += " node=";
    line += subject.node ? std::to_string(*subject.node) : "-";
    line += " caller=";
    line += subject.caller ? log_quoted(*subject.caller) : "-";
    line += " mode=";
    line += subject.mode;
    return line;
}

}  // namespace

std::string log_time(std::int64_t seconds) {
    const auto calendar = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (localtime_r(&calendar, &local) == nullptr) {
        return "-";
    }
    std::array<char, 40> text{};
    const std::size_t length =
        std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%S%z", &local);
    return length == 0 ? std::string("-") : std::string(text.data(), length);
}

std::string log_quoted(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string quoted = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            quoted += "\\x";
            quoted += HEX[byte >> 4];
            quoted += HEX[byte & 0xF];
        } else {
            quoted += c;
        }
    }
    quoted += '"';
    return quoted;
}

std::string signal_name(int signal_number) {
    if (signal_number >= SIGRTMIN && signal_number <= SIGRTMAX) {
        return signal_number == SIGRTMIN ? std::string("SIGRTMIN")
                                         : "SIGRTMIN+" + std::to_string(signal_number - SIGRTMIN);
    }
    if (const char* abbreviation = sigabbrev_np(signal_number)) {
        return std::string("SIG") + abbreviation;
    }
    return "SIG" + std::to_string(signal_number);
}

std::string run_end_line(std::string_view time, const LogSubject& subject, LogEnd end, int total,
                         int level, std::optional<int> place, int signal_number) {
    std::string line = subject_fields(time, subject);
    line += " end=";
    line += end == LogEnd::signalled ? signal_name(signal_number) : std::string(end_name(end));
    line += " total=";
    line += std::to_string(total);
    line += " level=";
    line += std::to_string(level);
    line += " place=";
    line += place ? std::to_string(*place) : "-";
    return line;
}

std::string problem_line(std::string_view time, const LogSubject& subject,
                         std::string_view problem) {
    return subject_fields(time, subject) + " problem=" + log_quoted(problem);
}

}  // namespace program

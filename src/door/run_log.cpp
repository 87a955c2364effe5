/*
 * Builds the log's lines as strings, appends them to the operator's file and remembers in a RunLog
 * whether an append failed. The line builders share subject_fields for their opening fields and
 * pass names and problems through log_quoted. They take the time as text, in the form log_time
 * gives, and write nothing themselves; write_log_line does the appending. log_failure_notice reads
 * the state that those writes leave behind, so it belongs after them.
 */
#include "door/run_log.h"

#include <array>
#include <csignal>
#include <cstring>
#include <ctime>

#include "platform/charset.h"
#include "platform/printable.h"

namespace door {
namespace {

// An unknown node or caller is a bare -, which stays distinct from a caller named "-", since a
// known name is in quotes.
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
        // run_end_line takes signal_name for this end and does not ask for a word here.
        case LogEnd::signalled:
            break;
    }
    return "normal";
}

bool write_log_line(RunLog& log, platform::Files& files, std::string_view line) {
    // Keeping no log is not a failure: failed stays false, and log_failure_notice has nothing to
    // tell.
    if (!log.path) {
        return false;
    }
    if (!files.append_line(*log.path, line)) {
        // The reason is stored before failed is set, so that later failures do not replace the
        // first one. A later success does not clear the mark.
        if (!log.failed) {
            log.problem = files.last_problem();
        }
        log.failed = true;
        return false;
    }
    return true;
}

std::string log_failure_notice(const RunLog& log) {
    if (!log.failed || !log.path) {
        return "";
    }
    std::string notice =
        "tangoryl: lines could not be written to the log " + platform::printable(*log.path, 200);
    if (!log.problem.empty()) {
        notice += " (" + log.problem + ")";
    }
    return notice + ".\n";
}

std::string log_time(std::int64_t seconds) {
    const auto calendar = static_cast<std::time_t>(seconds);
    std::tm local{};
    // The conversion fails when the year does not fit the calendar fields; the line then carries -
    // as its time.
    if (localtime_r(&calendar, &local) == nullptr) {
        return "-";
    }
    std::array<char, 40> text{};
    const std::size_t length =
        std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%S%z", &local);
    // strftime returns 0 when the text does not fit, and the buffer's contents are then
    // unspecified. The usual form takes 24 characters of the 40.
    return length == 0 ? std::string("-") : std::string(text.data(), length);
}

std::string log_quoted(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string quoted = "\"";
    for (const char c : text) {
        // char may be signed, so bytes from 0x80 up could be negative and would pass the test for
        // control bytes below.
        const auto byte = static_cast<unsigned char>(c);
        // A bare quote would end the field early. Doubling the backslash keeps a typed \x1B apart
        // from the escape written for a real byte 0x1B.
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            quoted += "\\x";
            quoted += HEX[byte >> 4];
            quoted += HEX[byte & 0xF];
        } else {
            quoted += platform::cp437_glyph_utf8(byte);
        }
    }
    quoted += '"';
    return quoted;
}

std::string signal_name(int signal_number) {
    // Real-time signals have no abbreviation of their own, so they are named by their distance
    // from SIGRTMIN, which the C library settles at run time.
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
                         int level, std::optional<int> place, int signal_number,
                         const std::optional<LogMatch>& match) {
    std::string line = subject_fields(time, subject);
    line += " end=";
    line += end == LogEnd::signalled ? signal_name(signal_number) : std::string(end_name(end));
    line += " total=";
    line += std::to_string(total);
    line += " level=";
    line += std::to_string(level);
    line += " place=";
    line += place ? std::to_string(*place) : "-";
    // The match fields come last, so a line without a match simply stops after place.
    if (match) {
        line += " opponent=";
        line += log_quoted(match->opponent);
        line += " opponent_node=";
        line += std::to_string(match->node);
        line += " match_end=";
        line += match->how;
        line += " match_ended_by=";
        line += match->ended_by;
    }
    return line;
}

std::string start_line(std::string_view time, const LogSubject& subject) {
    return subject_fields(time, subject) + " start=call";
}

std::string problem_line(std::string_view time, const LogSubject& subject,
                         std::string_view problem) {
    return subject_fields(time, subject) + " problem=" + log_quoted(problem);
}

}  // namespace door

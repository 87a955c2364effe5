// The drop-file readers on arbitrary bytes, read as each of the four formats:
// - the bytes as they are: a caller read has a name that is never empty, without control bytes
//   or the blanks around it, a node of 0 to 65535 and time left of 0 to a day; a refusal names
//   a line the format reads its name from (or 0, for the whole file) and is one line;
// - the same lines with CR LF instead of LF, and with blanks around every line: read the same;
// - the time left combined with a time limit from the input's first byte: never more than
//   either, never below 0;
// - the bytes as a file name: its format is the same in upper case.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "door/door_settings.h"
#include "door/drop_file.h"
#include "fuzz_check.h"

namespace {

using door::DropCaller;
using door::DropFormat;
using door::DropReading;
using door::DropRefusal;
using fuzz::check;

constexpr std::size_t LONGEST_VARIED = 4096;
constexpr DropFormat FORMATS[] = {DropFormat::door32_sys, DropFormat::door_sys,
                                  DropFormat::dorinfo_def, DropFormat::chain_txt};

bool is_padding(char c) {
    return c == ' ' || c == '\t' || c == '\0' || c == '\xFF';
}

bool is_control(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

bool names_a_name_line(DropFormat format, int line) {
    switch (format) {
        case DropFormat::door32_sys:
            return line == 7;
        case DropFormat::door_sys:
            return line == 10 || line == 36;
        case DropFormat::dorinfo_def:
            return line == 7 || line == 8;
        case DropFormat::chain_txt:
            break;
    }
    return line == 2;
}

void check_reading(DropFormat format, const DropReading& reading) {
    if (const auto* caller = std::get_if<DropCaller>(&reading)) {
        const std::string& name = caller->name;
        check(!name.empty(), "a caller's name is never empty");
        check(std::none_of(name.begin(), name.end(), is_control), "a name holds no control byte");
        check(!is_padding(name.front()) && !is_padding(name.back()), "a name is trimmed");
        check(!caller->node || (*caller->node >= 0 && *caller->node <= 65535),
              "a node is 0 to 65535");
        check(!caller->seconds_left ||
                  (*caller->seconds_left >= 0 && *caller->seconds_left <= door::MOST_SECONDS_LEFT),
              "time left is 0 to a day");
        return;
    }
    const DropRefusal& refusal = std::get<DropRefusal>(reading);
    check(refusal.format == format, "a refusal names the format read");
    check(refusal.line == 0 || names_a_name_line(format, refusal.line),
          "a refusal names a line of the caller's name, or the whole file");
    const std::string message = door::refusal_message(refusal);
    check(message.find('\n') == std::string::npos && message.find('\r') == std::string::npos,
          "a refusal is one line");
}

// The input's lines without CRs or a 0x1A, so that their line ends can be written either way.
std::string plain_lines(std::string_view input) {
    std::string lines;
    for (const char c : input.substr(0, LONGEST_VARIED)) {
        if (c != '\r' && c != '\x1A') {
            lines += c;
        }
    }
    return lines;
}

std::string with_crlf(const std::string& lines) {
    std::string file;
    for (const char c : lines) {
        if (c == '\n') {
            file += '\r';
        }
        file += c;
    }
    return file;
}

// Blanks before and after every line, the last one too when it has any bytes.
std::string padded(const std::string& lines) {
    std::string file = " \t";
    for (const char c : lines) {
        if (c == '\n') {
            file += "  \n \t";
        } else {
            file += c;
        }
    }
    if (lines.empty() || lines.back() == '\n') {
        file.resize(file.size() - 2);
    } else {
        file += ' ';
    }
    return file;
}

void check_line_forms(DropFormat format, std::string_view input) {
    const std::string lines = plain_lines(input);
    const DropReading reading = door::read_drop_file(format, lines);
    check(door::read_drop_file(format, with_crlf(lines)) == reading, "CR LF and LF read the same");
    check(door::read_drop_file(format, padded(lines)) == reading,
          "blanks around the lines read the same");
}

void check_time_limit(const DropReading& reading, unsigned char byte) {
    const auto* caller = std::get_if<DropCaller>(&reading);
    if (caller == nullptr) {
        return;
    }
    door::DoorSettings settings;
    if (byte != 0) {
        settings.time_limit_minutes = byte * 6;  // up to 1530: beyond the setting's range too
    }
    const door::DoorCaller known = door::door_caller(settings, *caller);
    check(known.name == caller->name, "the caller keeps the file's name");
    if (!known.seconds_left) {
        check(!caller->seconds_left && byte == 0, "time left is none only when neither gives it");
        return;
    }
    check(*known.seconds_left >= 0 && *known.seconds_left <= door::MOST_SECONDS_LEFT,
          "time left is 0 to a day");
    check(byte == 0 || *known.seconds_left <= byte * 6 * 60, "time left is within the limit");
    check(!caller->seconds_left || *known.seconds_left <= *caller->seconds_left,
          "time left is within the file's");
    const int name_length =
        static_cast<int>(door::caller_player_name(known.name.value_or("")).text().size());
    check(name_length >= 1 && name_length <= 11, "a player's name of 1 to 11 characters");
}

void check_file_name(std::string_view input) {
    const std::string name(input.substr(0, 64));
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
    check(door::drop_format_of(name) == door::drop_format_of(upper),
          "a file name tells its format in any case");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    for (const DropFormat format : FORMATS) {
        const DropReading reading = door::read_drop_file(format, input);
        check_reading(format, reading);
        check_line_forms(format, input);
        check_time_limit(reading, size > 0 ? data[0] : 0);
    }
    check_file_name(input);
    return 0;
}

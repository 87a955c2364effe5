#include "door/drop_file.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace door {
namespace {

constexpr char TEXT_END = '\x1A';
constexpr std::int64_t SECONDS_PER_MINUTE = 60;
// A parsed figure stops growing here, far above any time left, so that no product overflows.
constexpr std::int64_t FIGURE_LIMIT = std::int64_t{1} << 40;
constexpr int NODE_LIMIT = 65535;
// One package writes at most this in DOOR.SYS's seconds and minutes, for "no limit".
constexpr int SIXTEEN_BIT_CAP = 32767;

constexpr std::string_view NO_NAME = "no caller's name";
constexpr std::string_view CONTROL_BYTES = "control characters in the caller's name";

// The lines of a drop file: a line ends at LF with the CRs before it dropped; nothing after a
// 0x1A counts, and a last line without its line end counts as well.
class Lines {
  public:
    explicit Lines(std::string_view bytes) {
        bytes = bytes.substr(0, bytes.find(TEXT_END));
        while (!bytes.empty()) {
            const std::size_t end = std::min(bytes.find('\n'), bytes.size());
            std::string_view line = bytes.substr(0, end);
            while (!line.empty() && line.back() == '\r') {
                line.remove_suffix(1);
            }
            lines_.push_back(line);
            bytes.remove_prefix(std::min(end + 1, bytes.size()));
        }
    }

    int count() const { return static_cast<int>(lines_.size()); }
    // Line n (1-based), or nothing past the last line.
    std::optional<std::string_view> at(int n) const {
        if (n < 1 || n > count()) {
            return std::nullopt;
        }
        return lines_[static_cast<std::size_t>(n - 1)];
    }

  private:
    std::vector<std::string_view> lines_;
};

bool is_control(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

// Blanks as a screen shows them: the space, code page 437's other blank 0xFF, and control bytes.
bool shows_blank(char c) {
    return c == ' ' || c == '\xFF' || is_control(c);
}

// The field without the blanks that pad it: spaces, tabs, 0 bytes and 0xFF.
std::string_view trimmed(std::string_view field) {
    const auto padding = [](char c) { return c == ' ' || c == '\t' || c == '\0' || c == '\xFF'; };
    while (!field.empty() && padding(field.front())) {
        field.remove_prefix(1);
    }
    while (!field.empty() && padding(field.back())) {
        field.remove_suffix(1);
    }
    return field;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        };
        return lower(x) == lower(y);
    });
}

// A figure: an optional sign, digits and an optional fraction ("5400.00", which is dropped),
// blanks around it. Huge figures stop at FIGURE_LIMIT. Nothing when the field is no figure.
std::optional<std::int64_t> figure(std::string_view field) {
    field = trimmed(field);
    bool negative = false;
    if (!field.empty() && (field.front() == '-' || field.front() == '+')) {
        negative = field.front() == '-';
        field.remove_prefix(1);
    }
    const std::size_t point = field.find('.');
    const std::string_view whole = field.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view{} : field.substr(point + 1);
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (whole.empty() || !std::all_of(whole.begin(), whole.end(), digit) ||
        !std::all_of(fraction.begin(), fraction.end(), digit)) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const char c : whole) {
        value = std::min(value * 10 + (c - '0'), FIGURE_LIMIT);
    }
    return negative ? -value : value;
}

std::optional<int> figure_at(const Lines& lines, int n) {
    const std::optional<std::string_view> line = lines.at(n);
    if (!line) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> value = figure(*line);
    if (!value || *value < std::numeric_limits<int>::min() ||
        *value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

// Time left from line n, counted in units of `unit` seconds: saturated at a day; not given when
// the line is missing, no figure or negative.
std::optional<int> time_at(const Lines& lines, int n, std::int64_t unit) {
    const std::optional<std::string_view> line = lines.at(n);
    const std::optional<std::int64_t> value = line ? figure(*line) : std::nullopt;
    if (!value || *value < 0) {
        return std::nullopt;
    }
    return static_cast<int>(std::min(*value * unit, std::int64_t{MOST_SECONDS_LEFT}));
}

std::optional<int> node_at(const Lines& lines, int n) {
    const std::optional<int> node = figure_at(lines, n);
    if (!node || *node < 0 || *node > NODE_LIMIT) {
        return std::nullopt;
    }
    return node;
}

// A name field, or why it is none.
struct NameField {
    std::string name;
    std::string_view problem;  // empty when the name is usable
};

NameField name_field(std::string_view field) {
    field = trimmed(field);
    if (std::all_of(field.begin(), field.end(), shows_blank)) {
        return {{}, NO_NAME};
    }
    if (std::any_of(field.begin(), field.end(), is_control)) {
        return {{}, CONTROL_BYTES};
    }
    return {std::string(field), {}};
}

DropRefusal refusal(DropFormat format, const Lines& lines, int n, std::string_view problem) {
    std::string reason(problem);
    if (lines.count() == 0) {
        reason += " (the file is empty)";
    } else if (n > lines.count()) {
        reason += " (the file ends at line " + std::to_string(lines.count()) + ")";
    }
    return {format, n, reason};
}

// The name on line n, or the refusal that names the line.
std::variant<std::string, DropRefusal> name_at(DropFormat format, const Lines& lines, int n) {
    NameField field = name_field(lines.at(n).value_or(std::string_view{}));
    if (!field.problem.empty()) {
        return refusal(format, lines, n, field.problem);
    }
    return std::move(field.name);
}

DropReading with_name(std::variant<std::string, DropRefusal> name, DropCaller caller) {
    if (auto* refused = std::get_if<DropRefusal>(&name)) {
        return std::move(*refused);
    }
    caller.name = std::move(std::get<std::string>(name));
    return caller;
}

// 0 ASCII, 1 ANSI; 2 Avatar, 3 RIP and 4 Max fall back to ANSI.
std::optional<Emulation> numbered_emulation(std::optional<int> number, int highest) {
    if (!number || *number < 0 || *number > highest) {
        return std::nullopt;
    }
    return *number == 0 ? Emulation::ascii : Emulation::ansi;
}

DropReading read_door32_sys(const Lines& lines) {
    constexpr int ALIAS = 7, MINUTES = 9, EMULATION = 10, NODE = 11;
    DropCaller caller;
    caller.seconds_left = time_at(lines, MINUTES, SECONDS_PER_MINUTE);
    caller.emulation = numbered_emulation(figure_at(lines, EMULATION), 4);
    caller.node = node_at(lines, NODE);
    return with_name(name_at(DropFormat::door32_sys, lines, ALIAS), caller);
}

std::optional<Emulation> door_sys_emulation(std::optional<std::string_view> line) {
    const std::string_view field = trimmed(line.value_or(std::string_view{}));
    if (equal_ignoring_case(field, "GR") || equal_ignoring_case(field, "RIP")) {
        return Emulation::ansi;
    }
    if (equal_ignoring_case(field, "NG") || equal_ignoring_case(field, "7E")) {
        return Emulation::ascii;
    }
    return std::nullopt;
}

// Line 18 in seconds, unless it stands at the 16-bit cap and line 19's minutes say more.
std::optional<int> door_sys_time(const Lines& lines) {
    constexpr int SECONDS = 18, MINUTES = 19;
    const std::optional<int> seconds = time_at(lines, SECONDS, 1);
    const std::optional<int> minutes = time_at(lines, MINUTES, SECONDS_PER_MINUTE);
    if (!seconds || (*seconds >= SIXTEEN_BIT_CAP && minutes && *minutes > *seconds)) {
        return minutes;
    }
    return seconds;
}

// The alias on line 36; the older form ends at line 31, and some packages leave line 36 blank:
// then the user name on line 10.
DropReading read_door_sys(const Lines& lines) {
    constexpr int NODE = 4, USER_NAME = 10, EMULATION = 20, ALIAS = 36;
    DropCaller caller;
    caller.node = node_at(lines, NODE);
    caller.seconds_left = door_sys_time(lines);
    caller.emulation = door_sys_emulation(lines.at(EMULATION));
    const NameField alias = name_field(lines.at(ALIAS).value_or(std::string_view{}));
    if (alias.problem.empty()) {
        caller.name = alias.name;
        return caller;
    }
    if (alias.problem != NO_NAME) {
        return refusal(DropFormat::door_sys, lines, ALIAS, alias.problem);
    }
    return with_name(name_at(DropFormat::door_sys, lines, USER_NAME), caller);
}

// The first and last name on lines 7 and 8, either of which may be blank. No node line.
DropReading read_dorinfo_def(const Lines& lines) {
    constexpr int FIRST_NAME = 7, LAST_NAME = 8, GRAPHICS = 10, MINUTES = 12;
    DropCaller caller;
    caller.emulation = numbered_emulation(figure_at(lines, GRAPHICS), 2);
    caller.seconds_left = time_at(lines, MINUTES, SECONDS_PER_MINUTE);
    const NameField first = name_field(lines.at(FIRST_NAME).value_or(std::string_view{}));
    const NameField last = name_field(lines.at(LAST_NAME).value_or(std::string_view{}));
    for (const auto& [field, n] : {std::pair{&first, FIRST_NAME}, std::pair{&last, LAST_NAME}}) {
        if (field->problem == CONTROL_BYTES) {
            return refusal(DropFormat::dorinfo_def, lines, n, CONTROL_BYTES);
        }
    }
    if (first.name.empty() && last.name.empty()) {
        return refusal(DropFormat::dorinfo_def, lines, FIRST_NAME, NO_NAME);
    }
    caller.name = first.name.empty() || last.name.empty() ? first.name + last.name
                                                          : first.name + ' ' + last.name;
    return caller;
}

DropReading read_chain_txt(const Lines& lines) {
    constexpr int ALIAS = 2, ANSI = 14, SECONDS = 16;
    DropCaller caller;
    caller.emulation = numbered_emulation(figure_at(lines, ANSI), 1);
    caller.seconds_left = time_at(lines, SECONDS, 1);
    return with_name(name_at(DropFormat::chain_txt, lines, ALIAS), caller);
}

}  // namespace

std::optional<DropFormat> drop_format_of(std::string_view path) {
    const std::string_view name = path.substr(path.rfind('/') + 1);
    if (equal_ignoring_case(name, "DOOR32.SYS")) {
        return DropFormat::door32_sys;
    }
    if (equal_ignoring_case(name, "DOOR.SYS")) {
        return DropFormat::door_sys;
    }
    if (equal_ignoring_case(name, "CHAIN.TXT")) {
        return DropFormat::chain_txt;
    }
    constexpr std::string_view DORINFO = "DORINFO", DEF = ".DEF";
    if (name.size() == DORINFO.size() + 1 + DEF.size() &&
        equal_ignoring_case(name.substr(0, DORINFO.size()), DORINFO) &&
        equal_ignoring_case(name.substr(DORINFO.size() + 1), DEF)) {
        return DropFormat::dorinfo_def;
    }
    return std::nullopt;
}

std::string_view drop_format_name(DropFormat format) {
    switch (format) {
        case DropFormat::door32_sys:
            return "DOOR32.SYS";
        case DropFormat::door_sys:
            return "DOOR.SYS";
        case DropFormat::dorinfo_def:
            return "DORINFOx.DEF";
        case DropFormat::chain_txt:
            break;
    }
    return "CHAIN.TXT";
}

DropReading read_drop_file(DropFormat format, std::string_view bytes) {
    if (bytes.size() > DROP_FILE_LIMIT) {
        return DropRefusal{
            format, 0,
            "larger than any drop file (more than " + std::to_string(DROP_FILE_LIMIT) + " bytes)"};
    }
    const Lines lines(bytes);
    switch (format) {
        case DropFormat::door32_sys:
            return read_door32_sys(lines);
        case DropFormat::door_sys:
            return read_door_sys(lines);
        case DropFormat::dorinfo_def:
            return read_dorinfo_def(lines);
        case DropFormat::chain_txt:
            break;
    }
    return read_chain_txt(lines);
}

std::string refusal_message(const DropRefusal& refusal, std::string_view file) {
    std::string message(file.empty() ? drop_format_name(refusal.format) : file);
    if (refusal.line > 0) {
        message += " line " + std::to_string(refusal.line);
    }
    message += ": ";
    message += refusal.reason;
    return message;
}

}  // namespace door

// The drop files that BBS packages write for a door: the format a file name tells, and the
// caller's name, node, time left and terminal as a file's bytes give them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace door {

enum class DropFormat { door32_sys, door_sys, dorinfo_def, chain_txt };

// Larger than any drop file a package writes; a file longer than this is not one.
inline constexpr std::size_t DROP_FILE_LIMIT = std::size_t{64} * 1024;
// Time left beyond a day counts as a day: packages write 546 minutes, 32767 or more for a caller
// without a limit, and one writes seconds where minutes belong.
inline constexpr int MOST_SECONDS_LEFT = 24 * 60 * 60;

// The format a file name tells, in any case: DOOR32.SYS, DOOR.SYS, DORINFO<x>.DEF (x any one
// character) or CHAIN.TXT. Only the last part of a path counts. Nothing for any other name.
std::optional<DropFormat> drop_format_of(std::string_view path);
// "DOOR32.SYS", "DOOR.SYS", "DORINFOx.DEF" or "CHAIN.TXT".
std::string_view drop_format_name(DropFormat format);

// The caller's terminal as a drop file gives it; Avatar, RIP and the like count as ANSI.
enum class Emulation { ascii, ansi };

// What a drop file tells of its caller. Each figure is there only when the file gives it.
struct DropCaller {
    // Code page 437 bytes as the file holds them, without the blanks around them: never empty,
    // no control bytes. Full length; a player's name is its first 11 characters.
    std::string name;
    std::optional<int> node;  // 0 to 65535
    // 0 to MOST_SECONDS_LEFT; 0 is no time left.
    std::optional<int> seconds_left;
    std::optional<Emulation> emulation;

    friend bool operator==(const DropCaller&, const DropCaller&) = default;
};

// Why a drop file cannot be used: the line (1-based; 0 for the file as a whole) and what is
// wrong with it.
struct DropRefusal {
    DropFormat format = DropFormat::door32_sys;
    int line = 0;
    std::string reason;

    friend bool operator==(const DropRefusal&, const DropRefusal&) = default;
};

using DropReading = std::variant<DropCaller, DropRefusal>;

// Reads a drop file of the format from its bytes: lines end in CR LF or LF alone, a 0x1A ends
// the file, and fields may carry blanks around them. A file without a usable name is refused;
// a figure that is missing, unreadable or negative is not given, and a huge one saturates.
DropReading read_drop_file(DropFormat format, std::string_view bytes);

// The one-line message of a refusal, "DOOR32.SYS line 7: no caller's name", naming the file as
// `file` or, when that is empty, by its format. No line end.
std::string refusal_message(const DropRefusal& refusal, std::string_view file = {});

}  // namespace door

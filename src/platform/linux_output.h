// The caller's screen on a file descriptor (standard output), and the local operator's status
// line: through the program's own output in local mode, to a separate terminal in remote mode.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace platform {

// The environment variable with which an operator chooses the character set of the line.
inline constexpr const char* CHARSET_VARIABLE = "TANGORYL_CHARSET";

// What TANGORYL_CHARSET asks for: "utf-8", "utf8" or "cp437" in any case; unset or empty asks
// for nothing; anything else is a mistake.
enum class CharsetSetting { unset, cp437, utf8, invalid };
CharsetSetting parse_charset_setting(const char* value);
// The one-line message for a TANGORYL_CHARSET that is none of the accepted values.
std::string charset_setting_problem(std::string_view value);

// True when a locale name's codeset (after the dot, before any @) is UTF-8, written in any
// case, with or without the hyphen ("en_US.UTF-8", "C.utf8"). The locale need not be installed.
bool locale_name_is_utf8(std::string_view name);
// True when the locale of the environment uses UTF-8: the first of LC_ALL, LC_CTYPE and LANG
// that is set and not empty decides, as POSIX picks the locale of character types.
bool locale_is_utf8();

// Whether one direction of the line (standard output, or standard input) carries UTF-8 instead
// of code page 437. TANGORYL_CHARSET decides when it is set. Otherwise a remote caller gets code
// page 437 as it is, and local mode follows the locale where that direction is a terminal.
bool line_is_utf8(CharsetSetting setting, bool local_mode, bool is_terminal, bool locale_utf8);

// True when fd is a terminal that none of the line's descriptors refer to.
bool is_separate_terminal(int fd, int line_input_fd, int line_output_fd);
// True when `fd` leads to the line itself: the same terminal, socket or pipe as the line's input
// or output, so that what it is given reaches the caller.
bool is_the_line(int fd, int line_input_fd, int line_output_fd);

class LinuxOutput : public Output {
  public:
    explicit LinuxOutput(int fd = 1) : fd_(fd) {}
    void set_utf8(bool utf8) { utf8_ = utf8; }
    bool utf8() const { return utf8_; }
    void write(std::string_view bytes) override;

  private:
    int fd_;
    bool utf8_ = false;
};

class LinuxLocalScreen : public LocalScreen {
  public:
    using Sink = std::function<void(std::string_view)>;

    // The line is the operator's own terminal (local mode): the bytes go to the sink, or to
    // `output` while no sink is set.
    void show_through(Output& output);
    // The operator's terminal is another than the line (remote mode): the bytes go straight to
    // it, or nowhere (fd < 0); the sink is not used.
    void show_on(int fd, bool utf8);
    void set_sink(Sink sink) { sink_ = std::move(sink); }

    void write_at(int x, int y, int foreground, int background, std::string_view text) override;

  private:
    // The line the status line shares, when it shares one; otherwise fd_ says where it goes.
    Output* output_ = nullptr;
    Sink sink_;
    int fd_ = -1;
    bool utf8_ = false;
};

}  // namespace platform

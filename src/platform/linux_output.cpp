/*
 * Settles whether the line carries code page 437 or UTF-8, tells whether a descriptor leads to the
 * caller's line, and writes the game's bytes out. The charset functions hold no state: a parsed
 * setting and the locale's answer both go into line_is_utf8, and its kind of answer is what the
 * utf8_ flags hold. Text stays in code page 437 until the last step, where it is converted just
 * before the write. The status line goes either through a shared Output or straight to a
 * descriptor, whichever show_ call came last.
 */
#include "platform/linux_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "platform/ansi.h"
#include "platform/charset.h"
#include "platform/fd_write.h"
#include "platform/linux_session.h"
#include "platform/printable.h"

namespace platform {
namespace {

std::string lower_case(std::string_view text) {
    std::string lower(text);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 127 can be.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

bool same_terminal(const struct stat& a, int fd) {
    struct stat b {};
    if (fstat(fd, &b) != 0) {
        return false;
    }
    // Two device nodes with different inodes can stand for one terminal, so character devices are
    // matched by device number first. Sockets and pipes have none and are matched by device and
    // inode below.
    if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode) && a.st_rdev == b.st_rdev) {
        return true;
    }
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The file `st` is the caller's line, read or written.
bool same_as_line(const struct stat& st, int line_input_fd, int line_output_fd) {
    return same_terminal(st, line_input_fd) || same_terminal(st, line_output_fd);
}

}  // namespace

CharsetSetting parse_charset_setting(const char* value) {
    if (value == nullptr || *value == '\0') {
        return CharsetSetting::unset;
    }
    const std::string name = lower_case(value);
    if (name == "utf-8" || name == "utf8") {
        return CharsetSetting::utf8;
    }
    if (name == "cp437") {
        return CharsetSetting::cp437;
    }
    return CharsetSetting::invalid;
}

std::string charset_setting_problem(std::string_view value) {
    return std::string(CHARSET_VARIABLE) + " must be utf-8, utf8 or cp437 (it is \"" +
           printable(value, 40) + "\").\n";
}

bool locale_name_is_utf8(std::string_view name) {
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) {
        return false;
    }
    std::string_view codeset = name.substr(dot + 1);
    // Without an '@', find returns npos and substr keeps everything. "de_DE.UTF-8@euro" gives
    // "UTF-8@euro", then "UTF-8".
    codeset = codeset.substr(0, codeset.find('@'));
    const std::string lower = lower_case(codeset);
    return lower == "utf-8" || lower == "utf8";
}

bool locale_is_utf8() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            // The first non-empty variable ends the search even when it says no: LC_ALL=C with
            // LANG=en_US.UTF-8 gives false.
            return locale_name_is_utf8(value);
        }
    }
    return false;
}

bool line_is_utf8(CharsetSetting setting, bool local_mode, bool is_terminal, bool locale_utf8) {
    switch (setting) {
        case CharsetSetting::utf8:
            return true;
        case CharsetSetting::cp437:
            return false;
        // Both unset and invalid land here.
        default:
            return local_mode && is_terminal && locale_utf8;
    }
}

bool is_separate_terminal(int fd, int line_input_fd, int line_output_fd) {
    struct stat st {};
    if (isatty(fd) == 0 || fstat(fd, &st) != 0) {
        return false;
    }
    return !same_as_line(st, line_input_fd, line_output_fd);
}

bool is_the_line(int fd, int line_input_fd, int line_output_fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        return false;
    }
    return same_as_line(st, line_input_fd, line_output_fd);
}

// A full disk or a closed line: output errors are ignored. Once a signal has asked the run to
// end nothing more is written, and a write that a line which takes nothing holds up is cut short
// by that signal: the run's end never waits for the caller's line.
void LinuxOutput::write(std::string_view bytes) {
    // Declared outside the if because bytes becomes a view into it and is read until the loop
    // ends.
    const std::string converted = utf8_ ? cp437_to_utf8(bytes) : std::string();
    if (utf8_) {
        bytes = converted;
    }
    while (!bytes.empty() && recorded_signal() == 0) {
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // The kernel may take only part: 4 of 10 bytes written leaves 6 for the next round, after
        // the signal is checked again.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void LinuxLocalScreen::show_through(Output& output) {
    // Only the address is kept, so the output must outlive its use here.
    output_ = &output;
    fd_ = -1;
}

void LinuxLocalScreen::show_on(int fd, bool utf8) {
    output_ = nullptr;
    fd_ = fd;
    utf8_ = utf8;
}

void LinuxLocalScreen::write_at(int x, int y, int foreground, int background,
                                std::string_view text) {
    // ESC 7 saves the cursor and colours, and ESC 8 below restores them, so the caller's text goes
    // on undisturbed. The literals are split because "\x1b7" would read the 7 as a hex digit. The
    // row comes first: x 5, y 24 gives "24;5H".
    std::string bytes =
        "\x1b"
        "7\x1b[" +
        std::to_string(y) + ";" + std::to_string(x) + "H";
    bytes += colour_sequence(foreground, background);
    bytes += text;
    bytes +=
        "\x1b"
        "8";
    if (output_ != nullptr) {
        if (sink_) {
            sink_(bytes);
        } else {
            output_->write(bytes);
        }
    } else if (fd_ >= 0) {
        // A write the operator's terminal refuses is dropped, as the caller's output errors are.
        (void)write_all(fd_, utf8_ ? cp437_to_utf8(bytes) : bytes);
    }
}

}  // namespace platform

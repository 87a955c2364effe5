#include "platform/linux_output.h"

#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>

#include "platform/ansi.h"
#include "platform/charset.h"

namespace platform {
namespace {

bool same_terminal(const struct stat& a, int fd) {
    struct stat b {};
    if (fstat(fd, &b) != 0) {
        return false;
    }
    if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode) && a.st_rdev == b.st_rdev) {
        return true;
    }
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool locale_is_utf8() {
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    const std::string previous = current != nullptr ? current : "C";
    if (std::setlocale(LC_CTYPE, "") == nullptr) {
        return false;
    }
    const char* codeset = nl_langinfo(CODESET);
    const bool utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
    std::setlocale(LC_CTYPE, previous.c_str());  // the program itself works in bytes
    return utf8;
}

bool converts_to_utf8(bool local_mode, bool output_is_terminal, bool locale_utf8) {
    return local_mode && output_is_terminal && locale_utf8;
}

bool is_separate_terminal(int fd, int line_input_fd, int line_output_fd) {
    struct stat st {};
    if (isatty(fd) == 0 || fstat(fd, &st) != 0) {
        return false;
    }
    return !same_terminal(st, line_input_fd) && !same_terminal(st, line_output_fd);
}

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;  // a full disk or a closed line: output errors are ignored
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void LinuxOutput::write(std::string_view bytes) {
    if (utf8_) {
        write_all(fd_, cp437_to_utf8(bytes));
    } else {
        write_all(fd_, bytes);
    }
}

void LinuxLocalScreen::show_through(Output& output) {
    remote_ = false;
    output_ = &output;
}

void LinuxLocalScreen::show_on(int fd, bool utf8) {
    remote_ = true;
    fd_ = fd;
    utf8_ = utf8;
}

void LinuxLocalScreen::write_at(int x, int y, int foreground, int background,
                                std::string_view text) {
    std::string bytes =
        "\x1b"
        "7\x1b[" +
        std::to_string(y) + ";" + std::to_string(x) + "H";
    bytes += colour_sequence(foreground, background);
    bytes += text;
    bytes +=
        "\x1b"
        "8";
    if (!remote_) {
        if (sink_) {
            sink_(bytes);
        } else if (output_ != nullptr) {
            output_->write(bytes);
        }
    } else if (fd_ >= 0) {
        write_all(fd_, utf8_ ? cp437_to_utf8(bytes) : bytes);
    }
}

}  // namespace platform

// The caller's screen on a file descriptor (standard output), and the local operator's status
// line: through the program's own output in local mode, to a separate terminal in remote mode.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace platform {

// True when the locale of the environment (LC_ALL, LC_CTYPE, LANG) uses UTF-8.
bool locale_is_utf8();

// Local mode shows code page 437 on a UTF-8 terminal as UTF-8; a remote caller and a file or
// pipe get the bytes as they are.
bool converts_to_utf8(bool local_mode, bool output_is_terminal, bool locale_utf8);

// True when fd is a terminal that none of the line's descriptors refer to.
bool is_separate_terminal(int fd, int line_input_fd, int line_output_fd);

// Writes bytes with write(2), over partial writes and interruptions; errors are ignored.
void write_all(int fd, std::string_view bytes);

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

    // Local mode: the bytes go to the sink, or to `output` while no sink is set.
    void show_through(Output& output);
    // Remote mode: the bytes go straight to a terminal of the operator's, or nowhere (fd < 0);
    // the sink is not used.
    void show_on(int fd, bool utf8);
    void set_sink(Sink sink) { sink_ = std::move(sink); }

    void write_at(int x, int y, int foreground, int background, std::string_view text) override;

  private:
    bool remote_ = false;
    Output* output_ = nullptr;
    Sink sink_;
    int fd_ = -1;
    bool utf8_ = false;
};

}  // namespace platform

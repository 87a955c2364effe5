// The program's machine on Linux: standard input and output as the caller's line, that line's
// carrier, the operator's status line, the current directory's files.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/linux_carrier.h"
#include "platform/linux_console.h"
#include "platform/linux_files.h"
#include "platform/linux_output.h"
#include "platform/linux_session.h"
#include "platform/platform.h"
#include "platform/random.h"

namespace platform {

class LinuxProcess : public Process {
  public:
    unsigned id() override;
};

// syslog(3), as "tangoryl" with the process's number, among the user's programs.
class LinuxSystemLog : public SystemLog {
  public:
    void note(std::string_view line) override;
};

class LinuxPlatform {
  public:
    // Touches nothing: the terminal is taken by start().
    LinuxPlatform() = default;
    ~LinuxPlatform();
    LinuxPlatform(const LinuxPlatform&) = delete;
    LinuxPlatform& operator=(const LinuxPlatform&) = delete;

    Platform& platform() { return platform_; }
    LinuxFiles& files() { return files_; }

    // Prepares the run once the command line is known to be valid: checks TANGORYL_CHARSET and
    // the local terminal's size, takes the terminal, chooses the line's character set and looks
    // for the line's modem status. Returns nothing, or the one-line message (without its line
    // end) that refuses the run before the terminal is touched.
    std::optional<std::string> start(bool local_mode);

    // Where the status line goes in local mode, so that it stays in order with the program's
    // buffered output.
    void set_local_sink(std::function<void(std::string_view)> sink);

  private:
    LinuxConsole console_{0};
    LinuxOutput output_{1};
    LinuxCarrier carrier_;
    LinuxLocalScreen local_screen_;
    LinuxFiles files_;
    LinuxClock clock_;
    LcgRandom random_;
    LinuxProcess process_;
    Platform platform_{console_, output_, carrier_, local_screen_,
                       files_,   clock_,  random_,  process_};
};

}  // namespace platform

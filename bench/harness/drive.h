// What every measurement shares: its options, a folder for the runs, starting the program on a
// line and bringing it to a prompt as a caller does, and the figures' arithmetic.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pty_process.h"

namespace bench {

// Generous: the machine may be busy with other work.
inline constexpr int WAIT_MS = 20000;

// Texts the program writes, as they come on the line.
inline constexpr std::string_view START_PROMPT = "to begin.";
inline constexpr std::string_view MOVE_PROMPT = "Move [#,?]";
inline constexpr std::string_view ANY_KEY_PROMPT = "Press any key to continue";
// Every Move-phase response of Blue ends like this: the cursor parked right of the prompt,
// then the black-on-black colour of the wait for the next key.
inline constexpr std::string_view BLUE_PARKED = "\x1b[17;13H\x1b[0;30;40m";

struct Options {
    std::string program;   // the program built by CMake
    std::string baseline;  // an earlier build of the program to measure beside it, or empty
    std::string data;      // the folder of the instruction documents
    std::map<std::string, int> numbers;

    int number(const std::string& name, int fallback) const {
        const auto found = numbers.find(name);
        return found == numbers.end() ? fallback : found->second;
    }
};

// A new folder for a measurement's runs (in $TMPDIR, else /tmp), holding the instruction
// documents; removed at the end.
class RunFolder {
  public:
    explicit RunFolder(const Options& options);
    ~RunFolder();
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
    const std::string& path() const { return path_; }
    // The kind of file system the folder is on, as its name ("ext4", "tmpfs", ...).
    std::string file_system() const;
    // The names of the files in the folder, sorted.
    std::vector<std::string> files() const;

  private:
    std::string path_;
};

// The program in `folder` with a command line (empty for local mode, {"P2"} for a caller).
Launch program_launch(const Options& options, const RunFolder& folder,
                      std::vector<std::string> arguments, bool controlling_terminal = true);

// From the start prompt to Blue's first Move prompt of a two-player game with the default
// names; the line then stays quiet. False (with `why` said) when the program did not get there.
bool reach_two_player_game(PtyProcess& run, std::string& why);
// Waits for the start prompt and types the set-up of a one-player game for player `name`.
bool start_one_player_game(PtyProcess& run, const std::string& name, std::string& why);

// Statistics of a sample, nearest rank; the vector is sorted in place.
double percentile(std::vector<double>& values, double fraction);
double median(std::vector<double>& values);
std::string fixed(double value, int decimals);

// The seconds that `bytes` take on an asynchronous line of `bits_per_second`, 10 bits a byte.
double line_seconds(double bytes, int bits_per_second);

}  // namespace bench

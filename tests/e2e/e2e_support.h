// What the end-to-end tests share besides the runner: folders of their own, file contents,
// waiting on the screen, and the screen for a failure message.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace e2e {

class PtyRun;
struct Ending;

// How long a test waits for a screen it expects, in milliseconds: generous, for a busy machine.
constexpr int WAIT_MS = 5000;
inline const std::string START_PROMPT = "Activate [NUM LOCK] key and press [SPACEBAR] to begin.";
// The top edge of a letter box as code page 437 and as UTF-8 send it.
inline const std::string BOX_TOP_CP437 = "\xda\xc4\xc4\xc4\xbf";
inline const std::string BOX_TOP_UTF8 = "┌───┐";

// A new empty folder under /tmp, removed with everything in it at the end.
class TemporaryFolder {
  public:
    explicit TemporaryFolder(const std::string& prefix);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Copies the four instruction documents of the data folder into `folder`.
void copy_documents(const std::filesystem::path& folder);

// The whole file, or nothing when it cannot be read.
std::string file_content(const std::filesystem::path& path);

// The screen as the run has left it, for a failure message.
std::string why(PtyRun& run);

// From the Hall of Fame's prompt on: a key for it, a key for the exit screen, and the run's end.
Ending leave_through_the_exit_screen(PtyRun& run);

// The length of one place of SCORES.DAT as stored.
inline constexpr std::size_t SCORES_RECORD = 28;
// A SCORES.DAT of ten places named Old0 to Old9, each with a score of -1 at level 1: a run that
// ends with a total of 0 beats every place. No byte of it is a line feed.
std::string table_of_minus_ones();
// The name at a place (1-10) of a stored table.
std::string name_at(const std::string& table, int place);

// A DOOR.SYS of 52 lines: the node on line 4, the user name on line 10, the seconds and minutes
// left on lines 18 and 19, the alias on line 36.
std::string door_sys(int node, const std::string& alias, int seconds_left);

// The board as the screen shows it: 'B', 'R' or '.' for each cell, column by column.
char cell_on_screen(PtyRun& run, int col, int row);

// The lines of a text, without their line ends.
std::vector<std::string> lines_of(const std::string& text);

// A log line without its time, which comes first.
std::string untimed(const std::string& line);

// How many of Blue's turns have begun, counted by the prompt as the program writes it at the
// start of each.
int blue_turns_begun(PtyRun& run);

// The tally stands on the screen: one side is the winner, or the game is a tie.
bool game_is_over_on_screen(PtyRun& run);

// Types the first legal jump of `mover` ('B' or 'R') in board order as cursor keys, starting
// from the cursor at (cursor_col, cursor_row). Returns false when there is none.
bool type_first_jump(PtyRun& run, char mover, int cursor_col, int cursor_row, int* to_col = nullptr,
                     int* to_row = nullptr);

// Blue plays the first legal jump in board order at each of its turns, the cursor starting top
// left, until the tally stands. False when a turn does not come in time, Blue has no jump, or
// Blue's turns pass the 24 a game of 47 turns can give it.
bool play_first_jumps_to_the_end(PtyRun& run, int timeout_ms);

// Reads a run's output until `done` holds or the time is up.
template <typename Run, typename Predicate>
bool wait_until(Run& run, Predicate done, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        run.read_output(20);
    }
    return true;
}

}  // namespace e2e

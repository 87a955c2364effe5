// Matches between two nodes as the bench drives them: callers whose runs meet in a meeting place
// of their own, the screen each line draws, and the keys of a turn with the response each waits
// for.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drive.h"
#include "pty_process.h"
#include "virtual_screen.h"

namespace bench {

// Where each side's prompt parks the cursor while the run waits, and the colour of the wait.
inline constexpr std::string_view BLUE_PARK = "\x1b[17;13H";
inline constexpr std::string_view RED_PARK = "\x1b[17;78H";
inline constexpr std::string_view WAIT_COLOUR = "\x1b[0;30;40m";
// The Jump phase waits for its first key right after its prompt, without parking the cursor.
inline constexpr std::string_view JUMP_PROMPT = "Jump [#,?]\x1b[0;30;40m";
inline constexpr std::string_view LOBBY_PROMPT = "Player two:";
inline constexpr std::string_view WAITING_TEXT = "Waiting to be joined.";
inline constexpr std::string_view GOODBYE = "Thank you for playing Tangoryl!";

// A meeting place folder under /tmp (the socket names must stay short), removed at the end.
class MeetingFolder {
  public:
    MeetingFolder();
    ~MeetingFolder();
    MeetingFolder(const MeetingFolder&) = delete;
    MeetingFolder& operator=(const MeetingFolder&) = delete;
    // The folder the runs are told of; they make it themselves.
    const std::string& place() const { return place_; }

  private:
    std::string path_;
    std::string place_;
};

// The program in remote mode P1 on node `node`, with matches on in `meeting`'s place.
Launch match_launch(const Options& options, const RunFolder& folder, const MeetingFolder& meeting,
                    int node, bool controlling_terminal = true);

// A caller's run and the screen its output draws.
class Caller {
  public:
    explicit Caller(const Launch& launch) : run_(launch) {}
    PtyProcess& run() { return run_; }
    const std::string& output() const { return run_.output(); }
    const testing_support::VirtualScreen& screen();
    // 'B', 'R' or '.' for the cell on the screen.
    char piece_at(int col, int row);
    // The side whose cursor the output ends parked beside ('B' or 'R'), 0 for neither.
    char parked_side() const;
    // Since output position `from`: a response that ends parked beside a prompt, or the game's
    // end ("Press any key to continue").
    bool turn_ended(std::size_t from) const;
    bool game_ended(std::size_t from) const;

  private:
    PtyProcess run_;
    testing_support::VirtualScreen screen_;
    std::size_t fed_ = 0;
};

struct Cell {
    int col = 0;
    int row = 0;
};

// A key of a turn and what its response ends with on the mover's line.
struct TurnKey {
    enum class Until { parked, jump_prompt, turn_end };
    std::string bytes;
    Until until;
};

// The keys of the first legal jump of `mover` ('B' or 'R') in board order, from the shared
// cursor at `cursor`, which then stands on the target: cursor steps ("6" right, "2" down, round
// the board), "5" on the piece, the direction of the target, "5" to confirm. Empty when `mover`
// has no jump on the screen.
std::vector<TurnKey> first_jump_keys(Caller& mover, char mover_side, Cell& cursor);
// Whether the mover's line holds the response to `key`, typed at output position `from`.
bool answered(const Caller& mover, char mover_side, const TurnKey& key, std::size_t from);

// Reads every caller's line until `done` holds or `timeout_ms` has passed.
template <typename Predicate>
bool wait_until(const std::vector<Caller*>& callers, Predicate done, int timeout_ms);
bool read_callers(const std::vector<Caller*>& callers, int timeout_ms);

template <typename Predicate>
bool wait_until(const std::vector<Caller*>& callers, Predicate done, int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return false;
        }
        read_callers(callers, static_cast<int>(std::min<long long>(left, 100)));
    }
    return true;
}

// From the start prompt to the lobby, as player `name`, without instructions.
bool to_lobby(Caller& caller, const std::string& name, std::string& why);
// `waiter` (on node `waiter_node`, at the lobby) waits to be joined and `joiner` (at the lobby)
// looks again and joins it; both then show Blue's first Move prompt.
bool meet(Caller& waiter, int waiter_node, Caller& joiner, std::string& why);
// The same for a waiter who already shows "Waiting to be joined.".
bool join_waiter(Caller& waiter, int waiter_node, Caller& joiner, std::string& why);
// Types "w" at the lobby and waits for "Waiting to be joined.".
bool wait_to_be_joined(Caller& waiter, std::string& why);

// The keys of a whole turn typed one at a time, each once the mover's line has answered the
// one before, up to the confirming key, which is typed last and not awaited.
bool type_up_to_confirm(Caller& mover, char side, const std::vector<TurnKey>& keys,
                        std::vector<double>* step_us, std::string& why);

// Plays `turns` turns (or to the game's end) of the game both `callers` show (one caller when
// two play at one keyboard, the two of a match otherwise), each the mover's first legal jump.
bool play_turns(const std::vector<Caller*>& callers, Caller& blue, Caller& red, Cell& cursor,
                int turns, std::string& why);

}  // namespace bench

/*
 * Drives callers to the lobby, into a match and through its turns by typing keys and watching what
 * each line sends back. Past the lobby, a step notes the length of the output, types, and reads
 * until the wanted response appears beyond that point, so text from an earlier step cannot satisfy
 * the wait. Moves are picked from the screen, which is rebuilt from the same output, and from a
 * shared cursor position carried from turn to turn. A step that fails returns false and leaves the
 * reason in `why`.
 */
#include "match_drive.h"

#include <poll.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace bench {

MeetingFolder::MeetingFolder() {
    std::string pattern = "/tmp/tgm-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable string, and path_ can be
    // set only after it has succeeded.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a folder in /tmp");
    }
    path_ = pattern;
    // Only path_ exists now. The place is just a name below it, so removing path_ takes the place
    // along.
    place_ = path_ + "/place";
}

MeetingFolder::~MeetingFolder() {
    std::error_code ignored;
    // The overload with an error code does not throw when a file cannot be removed; an exception
    // leaving a destructor would end the harness.
    std::filesystem::remove_all(path_, ignored);
}

Launch match_launch(const Options& options, const RunFolder& folder, const MeetingFolder& meeting,
                    int node, bool controlling_terminal) {
    Launch launch = program_launch(options, folder, {"P1"}, controlling_terminal);
    // This replaces the whole list in the launch rather than adding to it.
    launch.environment = {{"TANGORYL_MATCHES", "on"},
                          {"TANGORYL_NODE", std::to_string(node)},
                          {"TANGORYL_MEETING_DIR", meeting.place()}};
    return launch;
}

const testing_support::VirtualScreen& Caller::screen() {
    // The output only grows, so fed_ splits it into what the screen has drawn and what is new.
    // Feeding a part twice would repeat its effects on the screen.
    if (fed_ < output().size()) {
        screen_.feed(std::string_view(output()).substr(fed_));
        fed_ = output().size();
    }
    return screen_;
}

char Caller::piece_at(int col, int row) {
    // Cells lie 6 columns and 3 rows apart, starting at (19, 4): col 2, row 1 is read at column
    // 31, row 7.
    const unsigned char glyph = screen().glyph(19 + 6 * col, 4 + 3 * row);
    return glyph == 0xFE ? 'B' : glyph == 0xF9 ? 'R' : '.';
}

char Caller::parked_side() const {
    // The colour of the wait is left out when it is already the colour in use.
    std::string_view out = output();
    if (out.ends_with(WAIT_COLOUR)) {
        out.remove_suffix(WAIT_COLOUR.size());
    }
    // Only the very end of the output counts. A park sequence with more drawing after it means the
    // cursor has moved on.
    if (out.ends_with(BLUE_PARK)) {
        return 'B';
    }
    return out.ends_with(RED_PARK) ? 'R' : '\0';
}

bool Caller::game_ended(std::size_t from) const {
    return output().find(ANY_KEY_PROMPT, from) != std::string::npos;
}

bool Caller::turn_ended(std::size_t from) const {
    // The output already ends parked before a key is typed, so the growth past `from` is what
    // tells a new response from the old prompt.
    return (output().size() > from && parked_side() != 0) || game_ended(from);
}

// Scans the board row by row for a piece of the mover with an opposing piece on one of its eight
// neighbours, and returns the keys for the first such pair. `cursor` changes only when a jump is
// found, and it changes before anything is typed, so the keys must then be played for it to stay
// true.
std::vector<TurnKey> first_jump_keys(Caller& mover, char mover_side, Cell& cursor) {
    const char other = mover_side == 'B' ? 'R' : 'B';
    static const char* const DIRECTIONS[3] = {"789", "456", "123"};
    for (int row = 0; row < 6; ++row) {
        for (int col = 0; col < 8; ++col) {
            if (mover.piece_at(col, row) != mover_side) {
                continue;
            }
            for (int dr = -1; dr <= 1; ++dr) {
                for (int dc = -1; dc <= 1; ++dc) {
                    const int c = col + dc, r = row + dr;
                    // The bounds come first so that no cell off the board is looked up. The offset
                    // (0, 0) drops out by itself, since that cell holds the mover's own piece.
                    if (c < 0 || c > 7 || r < 0 || r > 5 || mover.piece_at(c, r) != other) {
                        continue;
                    }
                    std::vector<TurnKey> keys;
                    keys.reserve(8 + 6 + 3);
                    // Steps go only right and down, round the edge. From col 6, row 1 to a piece
                    // at col 1, row 0 that is (1 - 6 + 8) % 8 = 3 times "6" and (0 - 1 + 6) % 6 =
                    // 5 times "2".
                    for (int k = 0; k < (col - cursor.col + 8) % 8; ++k) {
                        keys.push_back({"6", TurnKey::Until::parked});
                    }
                    for (int k = 0; k < (row - cursor.row + 6) % 6; ++k) {
                        keys.push_back({"2", TurnKey::Until::parked});
                    }
                    keys.push_back({"5", TurnKey::Until::jump_prompt});
                    // The rows of DIRECTIONS run from up to down like a numeric keypad: dr = -1,
                    // dc = 1 picks "9", up and to the right.
                    keys.push_back(
                        {std::string(1, DIRECTIONS[dr + 1][dc + 1]), TurnKey::Until::parked});
                    keys.push_back({"5", TurnKey::Until::turn_end});
                    cursor = Cell{c, r};
                    return keys;
                }
            }
        }
    }
    return {};
}

bool answered(const Caller& mover, char mover_side, const TurnKey& key, std::size_t from) {
    switch (key.until) {
        case TurnKey::Until::parked:
            // Parked beside the other side's prompt does not count: within a turn the cursor has
            // to come back to the mover.
            return mover.output().size() > from && mover.parked_side() == mover_side;
        case TurnKey::Until::jump_prompt:
            return mover.output().find(JUMP_PROMPT, from) != std::string::npos;
        case TurnKey::Until::turn_end:
            return mover.turn_ended(from);
    }
    return false;
}

bool read_callers(const std::vector<Caller*>& callers, int timeout_ms) {
    std::vector<pollfd> fds;
    fds.reserve(callers.size());
    for (Caller* c : callers) {
        // The entries keep the order of `callers`, so index i below means the same line in both.
        fds.push_back({c->run().master(), POLLIN, 0});
    }
    if (poll(fds.data(), fds.size(), timeout_ms) <= 0) {
        return false;
    }
    bool read = false;
    for (std::size_t i = 0; i < callers.size(); ++i) {
        if ((fds[i].revents & POLLIN) != 0) {
            // drain() stands before `|| read` so that it runs for every readable line; the other
            // way round, the first success would skip the rest.
            read = callers[i]->run().drain() > 0 || read;
        }
    }
    return read;
}

bool to_lobby(Caller& caller, const std::string& name, std::string& why) {
    PtyProcess& run = caller.run();
    const struct {
        std::string_view awaited;
        std::string keys;
    } steps[] = {{START_PROMPT, " "},
                 {"Do you need instructions?", "\r2"},
                 {"Player one's name:", name + "\r"},
                 {LOBBY_PROMPT, ""}};
    // Each answer is typed only once its question has come. The last step has no keys and just
    // waits for the lobby.
    for (const auto& step : steps) {
        if (!run.wait_for(step.awaited, WAIT_MS)) {
            why = "no \"" + std::string(step.awaited) + "\" on the way to the lobby";
            return false;
        }
        run.type(step.keys);
    }
    return true;
}

bool wait_to_be_joined(Caller& waiter, std::string& why) {
    const std::size_t from = waiter.output().size();
    waiter.run().type("w");
    if (!waiter.run().wait_for(WAITING_TEXT, WAIT_MS, from)) {
        why = "the waiter did not wait";
        return false;
    }
    return true;
}

bool meet(Caller& waiter, int waiter_node, Caller& joiner, std::string& why) {
    return wait_to_be_joined(waiter, why) && join_waiter(waiter, waiter_node, joiner, why);
}

bool join_waiter(Caller& waiter, int waiter_node, Caller& joiner, std::string& why) {
    const std::string listed = " on node " + std::to_string(waiter_node);
    // Taken before "r" is typed, so only the list drawn in answer to it can match, not an earlier
    // one.
    const std::size_t joiner_from = joiner.output().size();
    joiner.run().type("r");
    if (!joiner.run().wait_for(listed, WAIT_MS, joiner_from) ||
        !joiner.run().wait_for("Your choice? ", WAIT_MS, joiner_from)) {
        why = "the waiter on node " + std::to_string(waiter_node) + " was not listed";
        return false;
    }
    // The texts awaited may arrive before the rest of the screen; a quiet spell of 5 ms lets the
    // drawing finish before its rows are read.
    joiner.run().settle(5, WAIT_MS);
    std::string key;
    for (int row = 15; row < 15 + 6 && key.empty(); ++row) {
        // The key follows from the row of the waiter's line: row 15 is "1" and row 17 is "3".
        // Matching the end of the row keeps node 1 from being taken for node 12.
        if (joiner.screen().row_text(row).ends_with(listed)) {
            key = std::string(1, static_cast<char>('1' + row - 15));
        }
    }
    if (key.empty()) {
        why = "the waiter's line in the lobby not found";
        return false;
    }
    const std::size_t blue_from = waiter.output().size();
    const std::size_t red_from = joiner.output().size();
    joiner.run().type(key);
    // Both lines must show new output and end at Blue's prompt, since Blue moves first and each
    // line draws the match for itself.
    const bool met = wait_until(
        {&waiter, &joiner},
        [&] {
            return waiter.output().size() > blue_from && waiter.parked_side() == 'B' &&
                   joiner.output().size() > red_from && joiner.parked_side() == 'B';
        },
        WAIT_MS);
    if (!met) {
        why = "the match did not begin on both lines";
    }
    return met;
}

bool type_up_to_confirm(Caller& mover, char side, const std::vector<TurnKey>& keys,
                        std::vector<double>* step_us, std::string& why) {
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
        // Output still on the line is taken in before `from` is set; otherwise it could pass for
        // the response to this key.
        mover.run().drain();
        const std::size_t from = mover.output().size();
        const auto sent = Clock::now();
        mover.run().type(keys[i].bytes);
        if (!wait_until(
                {&mover}, [&] { return answered(mover, side, keys[i], from); }, WAIT_MS)) {
            why = "no response to the key \"" + keys[i].bytes + "\" of a turn";
            return false;
        }
        // Only cursor steps are timed. Of the six keys 6 6 2 5 9 5, the first three are recorded:
        // the "5" is ruled out by its bytes and the "9" by its place before the confirming key.
        if (step_us != nullptr && keys[i].bytes != "5" && i + 2 < keys.size()) {
            step_us->push_back(
                std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
        }
    }
    return true;
}

bool play_turns(const std::vector<Caller*>& callers, Caller& blue, Caller& red, Cell& cursor,
                int turns, std::string& why) {
    for (int turn = 0; turn < turns; ++turn) {
        // The first line decides whose turn it is. The wait at the end of the last turn has read
        // it up to its new prompt, or to the end of the game, where no side is parked.
        const char side = callers.front()->parked_side();
        if (side == 0) {
            return true;  // the game is over
        }
        Caller& mover = side == 'B' ? blue : red;
        const std::vector<TurnKey> keys = first_jump_keys(mover, side, cursor);
        if (keys.empty()) {
            why = "no jump on the mover's screen";
            return false;
        }
        if (!type_up_to_confirm(mover, side, keys, nullptr, why)) {
            return false;
        }
        // Each line gets its own starting point, as their outputs differ in length. They are taken
        // after the drain and before the confirming key, so only the end of this turn counts.
        std::vector<std::size_t> from;
        for (Caller* c : callers) {
            c->run().drain();
            from.push_back(c->output().size());
        }
        mover.run().type(keys.back().bytes);
        const bool ended = wait_until(
            callers,
            [&] {
                for (std::size_t i = 0; i < callers.size(); ++i) {
                    if (!callers[i]->turn_ended(from[i])) {
                        return false;
                    }
                }
                return true;
            },
            WAIT_MS);
        if (!ended) {
            why = "a turn did not end on every line";
            return false;
        }
    }
    return true;
}

}  // namespace bench

// A game on the fakes: the run's settings, a board screen and a game on the rig's terminal,
// clock, local screen and random source.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "board_text.h"
#include "fakes.h"
#include "game/board_screen.h"
#include "game/game.h"
#include "game/turns.h"

namespace game {

inline void PrintTo(GameEnd end, std::ostream* os) {
    *os << (end == GameEnd::over ? "over" : "quit");
}

}  // namespace game

namespace testing_support {

struct GameRig : Rig {
    GameRig() {
        console.on_line_gone = [this] { note_line_gone(); };
        carrier.on_missing = [this] { note_line_gone(); };
    }

    game::RunSettings settings;
    game::BoardScreen board_screen{term, clock, local_screen};
    game::Game g{settings, board_screen, random, game::Standing{}};

    void set_board(const BoardRows& rows) { g.standing.board = board_of(rows); }
    BoardRows board_rows() const { return rows_of(g.standing.board); }

    // A remote caller on a serial port, whose carrier is watched.
    void go_remote(int port) { term.mode = terminal::Mode{static_cast<std::int16_t>(port)}; }

    // True when the line went (the keys ran out or the carrier dropped) at a wait that had handed
    // everything written before it to the device, and nothing has been written since.
    bool quiet_since_line_went() const {
        return written_when_line_went.has_value() && pending_when_line_went == 0 &&
               term.pending.empty() && output.bytes().size() == *written_when_line_went;
    }

    // What the screen shows at the centre of every cell, in set_board's letters: 'B' a Blue
    // piece (0xFE, colour 7 on blue), 'R' a Red piece (0xF9, colour 15 on red), '.' a blank,
    // '?' anything else.
    BoardRows board_on_screen() {
        const VirtualScreen& s = screen();
        BoardRows rows;
        for (int row = 0; row < game::BOARD_ROWS; ++row) {
            std::string line;
            for (int col = 0; col < game::BOARD_COLS; ++col) {
                const int x = game::cell_x(col);
                const int y = game::cell_y(row);
                const unsigned char glyph = s.glyph(x, y);
                if (glyph == 0xFE && s.colour(x, y) == 7 && s.background(x, y) == 1) {
                    line += 'B';
                } else if (glyph == 0xF9 && s.colour(x, y) == 15 && s.background(x, y) == 4) {
                    line += 'R';
                } else if (glyph == ' ') {
                    line += '.';
                } else {
                    line += '?';
                }
            }
            rows.push_back(line);
        }
        return rows;
    }

    // Starts a fresh log of what the screen is written from here on.
    void new_log() {
        screen();
        screen().log.clear();
    }

  private:
    void note_line_gone() {
        if (!written_when_line_went) {
            written_when_line_went = output.bytes().size();
            pending_when_line_went = term.pending.size();
        }
    }
    std::optional<std::size_t> written_when_line_went;
    std::size_t pending_when_line_went = 0;
};

// Why a turn or a game stopped: a GameEnd or the Stop of a wait; nothing when it gave its
// result.
using Ended = terminal::Waited<game::GameEnd>;
template <typename... Results>
std::optional<Ended> end_of(const std::variant<Results...>& r) {
    if (const game::GameEnd* end = std::get_if<game::GameEnd>(&r)) {
        return Ended(*end);
    }
    if (const terminal::Stop* stop = std::get_if<terminal::Stop>(&r)) {
        return Ended(*stop);
    }
    return std::nullopt;
}
inline std::optional<Ended> end_of(const Ended& end) {
    return end;
}

// The call was still waiting for a key when the line went: it reports the line gone, and nothing
// has been written since the wait that found it gone.
template <typename Result>
::testing::AssertionResult still_waiting(const GameRig& rig, const Result& result) {
    const std::optional<Ended> end = end_of(result);
    if (end != terminal::Stop::line_gone) {
        return ::testing::AssertionFailure() << "it did not report the line gone";
    }
    if (!rig.quiet_since_line_went()) {
        return ::testing::AssertionFailure() << "it wrote after the line went";
    }
    return ::testing::AssertionSuccess();
}

// The cell operations that a stretch of the screen's write log shows, one text per operation, in
// the order of writing: "B 3,2" and "R 3,2" a piece drawn, ". 3,2" a centre blanked,
// "frame 9 3,2" a frame drawn in colour 9 (seen at its top-left corner) and, for speed mode,
// "mark 14 3,2" the one-character marker under the centre. Other writes are left out.
inline std::vector<std::string> cell_operations(const std::vector<VirtualScreen::Write>& log,
                                                bool speed_mode) {
    std::vector<std::string> operations;
    for (const VirtualScreen::Write& w : log) {
        for (const game::Cell cell : game::board_order()) {
            const int x = game::cell_x(cell.col);
            const int y = game::cell_y(cell.row);
            const std::string name = cell_name(cell);
            if (w.column == x && w.row == y) {
                operations.push_back(w.glyph == 0xFE   ? "B " + name
                                     : w.glyph == 0xF9 ? "R " + name
                                     : w.glyph == ' '  ? ". " + name
                                                       : "? " + name);
            } else if (!speed_mode && w.column == x - 2 && w.row == y - 1 && w.glyph == 0xDA) {
                operations.push_back("frame " + std::to_string(w.colour) + " " + name);
            } else if (speed_mode && w.column == x && w.row == y + 1) {
                operations.push_back("mark " + std::to_string(w.colour) + " " + name);
            }
        }
    }
    return operations;
}

}  // namespace testing_support

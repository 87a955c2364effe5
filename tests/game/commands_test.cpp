#include "game/commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/turns.h"
#include "game_rig.h"

namespace {

using game::PLAYER_BLUE;
using game::PLAYER_RED;
using testing_support::exit_code_of;
using testing_support::GameRig;
using testing_support::VirtualScreen;

std::string padded(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

// --- Key help -------------------------------------------------------------------------------

TEST(KeyHelp, StandsInTheMoversPanelInItsColours) {
    struct Case {
        int player;
        int keypad_x;
        int words_x;
        int c;  // digits and first letters
        int d;  // the rest of each word
    };
    for (const Case& k : {Case{PLAYER_BLUE, 2, 9, 9, 1}, Case{PLAYER_RED, 74, 67, 12, 4}}) {
        SCOPED_TRACE(k.player);
        GameRig rig;
        game::show_key_help(rig.g, k.player);
        const VirtualScreen& s = rig.screen();

        EXPECT_EQ(s.text(k.keypad_x, 19, 5), "7 8 9");
        EXPECT_EQ(s.text(k.keypad_x, 20, 5), "4 ■ 6");
        EXPECT_EQ(s.text(k.keypad_x, 21, 5), "1 2 3");
        for (int dx = 0; dx < 5; ++dx) {
            EXPECT_EQ(s.colour(k.keypad_x + dx, 19), k.c);
            EXPECT_EQ(s.colour(k.keypad_x + dx, 21), k.c);
        }
        EXPECT_EQ(s.colour(k.keypad_x, 20), k.c);
        EXPECT_EQ(s.colour(k.keypad_x + 1, 20), k.c);
        EXPECT_EQ(s.colour(k.keypad_x + 2, 20), 8);
        EXPECT_EQ(s.colour(k.keypad_x + 3, 20), 8);
        EXPECT_EQ(s.colour(k.keypad_x + 4, 20), k.c);

        struct Word {
            int row;
            const char* text;
        };
        for (const Word& w :
             {Word{19, "Quit"}, Word{20, "Redraw"}, Word{21, "Speed"}, Word{22, "Chat"}}) {
            const int length = static_cast<int>(std::strlen(w.text));
            EXPECT_EQ(s.text(k.words_x, w.row, length), w.text);
            EXPECT_EQ(s.colour(k.words_x, w.row), k.c) << w.text;
            for (int dx = 1; dx < length; ++dx) {
                EXPECT_EQ(s.colour(k.words_x + dx, w.row), k.d) << w.text;
            }
        }
        // Nothing between the two blocks and nothing outside the panel is written.
        for (const auto& write : s.log) {
            if (k.player == PLAYER_BLUE) {
                EXPECT_TRUE(write.column <= 6 || (write.column >= 9 && write.column <= 14))
                    << write.column << "," << write.row;
            } else {
                EXPECT_TRUE((write.column >= 67 && write.column <= 72) || write.column >= 74)
                    << write.column << "," << write.row;
                EXPECT_LE(write.column, 78);
            }
            EXPECT_GE(write.row, 19);
            EXPECT_LE(write.row, 22);
        }
    }
}

TEST(KeyHelp, DrawnAgainUnchangedEachTime) {
    GameRig rig;
    game::show_key_help(rig.g, PLAYER_RED);
    const std::string first = rig.written();
    rig.forget_output();
    game::show_key_help(rig.g, PLAYER_RED);
    EXPECT_EQ(rig.written(), first);
}

// --- Chat mode ------------------------------------------------------------------------------

struct ChatRig : GameRig {
    int chat(std::string_view typed) {
        console.type(typed);
        return exit_code_of([&] { game::chat_mode(g); });
    }
    // Columns 2 to 79 of a chat row.
    std::string band(int row) { return screen().text(2, row, 78); }
    bool band_has_background(int row, int background) {
        for (int x = 2; x <= 79; ++x) {
            if (screen().background(x, row) != background) {
                return false;
            }
        }
        return true;
    }
};

struct ChatCase {
    const char* typed;
    const char* row_23;  // from column 2
    const char* row_24;
    int cursor_row;  // where the next line is typed
};

TEST(ChatMode, LinesAlternateBetweenTheTwoRows) {
    for (const ChatCase& c : {
             ChatCase{"", " Chat mode on. [*] to exit.", "", 24},
             ChatCase{"first\r", "", " first", 23},
             ChatCase{"first\rsecond\r", " second", "", 24},
             ChatCase{"first\rsecond\rthird", " second", " third", 24},
             ChatCase{"first\rsecond\rthird\rfourth", " fourth", " third", 23},
             ChatCase{"ab\bc\r", "", " ac", 23},
         }) {
        SCOPED_TRACE(c.typed);
        ChatRig rig;
        EXPECT_EQ(rig.chat(c.typed), 1);  // still chatting when the keys ran out
        EXPECT_EQ(rig.band(23), padded(c.row_23, 78));
        EXPECT_EQ(rig.band(24), padded(c.row_24, 78));
        EXPECT_TRUE(rig.band_has_background(23, 3));
        EXPECT_TRUE(rig.band_has_background(24, 3));
        EXPECT_EQ(rig.screen().colour(3, 23), 0);
        EXPECT_EQ(rig.screen().colour(3, 24), 0);
        EXPECT_EQ(rig.screen().cursor_row(), c.cursor_row);
        EXPECT_TRUE(rig.screen().writes_at(1, 23).empty());
        EXPECT_TRUE(rig.screen().writes_at(80, 24).empty());
    }
}

TEST(ChatMode, ALineBeginningWithAnAsteriskEndsItOnEitherRow) {
    for (const char* typed : {"*\r", "*bye\r", "hello\r*\r", "one\rtwo\r* and more\r"}) {
        SCOPED_TRACE(typed);
        ChatRig rig;
        EXPECT_EQ(rig.chat(typed), -1);
        EXPECT_TRUE(rig.console.empty());
        for (const int row : {23, 24}) {
            EXPECT_EQ(rig.band(row), std::string(78, ' '));
            EXPECT_TRUE(rig.band_has_background(row, 0));
            for (int x = 2; x <= 79; ++x) {
                EXPECT_EQ(rig.screen().colour(x, row), 0);
            }
        }
    }
}

TEST(ChatMode, OtherLinesDoNotEndIt) {
    for (const char* typed : {"\r", "a*\r", " *\r", "\r\r\r"}) {
        SCOPED_TRACE(typed);
        ChatRig rig;
        EXPECT_EQ(rig.chat(typed), 1);
        EXPECT_TRUE(rig.band_has_background(23, 3));
    }
}

TEST(ChatMode, LinesStopAtSeventySixCharacters) {
    ChatRig rig;
    EXPECT_EQ(rig.chat(std::string(80, 'x')), 1);
    EXPECT_EQ(rig.screen().text(3, 24, 76), std::string(76, 'x'));
    EXPECT_EQ(rig.screen().glyph(79, 24), ' ');
    EXPECT_EQ(rig.screen().background(79, 24), 3);
    EXPECT_EQ(rig.screen().cursor_row(), 24);
}

TEST(ChatMode, ChatExitLooksAtTheFirstCharacterOnly) {
    struct Case {
        const char* line;
        int expected;
    };
    for (const Case& c : {Case{"*", 1}, Case{"**", 1}, Case{"*abc", 1}, Case{"", 0}, Case{"a*", 0},
                          Case{" *", 0}, Case{"x", 0}}) {
        EXPECT_EQ(game::is_chat_exit(c.line), c.expected) << '"' << c.line << '"';
    }
}

// --- Quit -----------------------------------------------------------------------------------

struct QuitRig : GameRig {
    QuitRig() {
        g.players = 1;
        g.level = 3;
        set_board({
            "BR......",
            "........",
            "........",
            "........",
            "........",
            "........",
        });
        g.leave_run = [this] {
            ++leave_calls;
            level_on_leaving = g.level;
            process.exit(0);
        };
    }
    int leave_calls = 0;
    int level_on_leaving = 0;
};

TEST(Quit, AnsweredNoLeavesTheGameAsItWas) {
    for (const char* answer : {"\r", "n", "N", "x\r"}) {
        SCOPED_TRACE(answer);
        QuitRig rig;
        std::int16_t board_before[game::BOARD_COLS][game::BOARD_ROWS];
        std::memcpy(board_before, rig.g.board, sizeof board_before);
        rig.console.type("q");
        rig.console.type(answer);
        rig.console.type("5");  // then choose the piece under the cursor
        EXPECT_EQ(exit_code_of([&] { game::move_phase(rig.g, PLAYER_BLUE); }), -1);
        EXPECT_EQ(rig.leave_calls, 0);
        EXPECT_EQ(rig.g.level, 3);
        EXPECT_EQ(std::memcmp(board_before, rig.g.board, sizeof board_before), 0);
        EXPECT_EQ(rig.g.from_col, 0);
        EXPECT_EQ(rig.g.from_row, 0);

        const VirtualScreen& s = rig.screen();
        EXPECT_EQ(s.writes_at(30, 24).front().colour, 2);  // the question was shown in green
        EXPECT_EQ(s.writes_at(50, 24).front().glyph, 'N');
        EXPECT_EQ(s.writes_at(50, 24).front().colour, 11);
        for (int x = 30; x <= 54; ++x) {
            EXPECT_EQ(s.glyph(x, 24), ' ') << x;
            EXPECT_EQ(s.colour(x, 24), 0) << x;
        }
        EXPECT_TRUE(s.writes_at(55, 24).empty());
    }
}

TEST(Quit, QuestionStandsAtColumnThirtyOfRowTwentyFour) {
    QuitRig rig;
    EXPECT_EQ(exit_code_of([&] { game::confirm_quit(rig.g); }), 1);  // waiting for the answer
    EXPECT_EQ(rig.screen().text(30, 24, 20), "Quit. Are you sure? ");
    for (int x = 30; x < 50; ++x) {
        EXPECT_EQ(rig.screen().colour(x, 24), 2);
    }
}

TEST(Quit, AnsweredYesLowersTheLevelAndLeavesTheRun) {
    for (const char* answer : {"y", "Y"}) {
        SCOPED_TRACE(answer);
        QuitRig rig;
        rig.console.type("Q");
        rig.console.type(answer);
        EXPECT_EQ(exit_code_of([&] { game::move_phase(rig.g, PLAYER_BLUE); }), 0);
        EXPECT_EQ(rig.leave_calls, 1);
        EXPECT_EQ(rig.level_on_leaving, 2);
        EXPECT_EQ(rig.screen().text(50, 24, 3), "Yes");
    }
}

TEST(Quit, ARunIsEndedEvenWhenTheWayOutComesBack) {
    QuitRig rig;
    rig.g.leave_run = [&rig] { ++rig.leave_calls; };
    rig.console.type("y5");
    EXPECT_EQ(exit_code_of([&] { game::confirm_quit(rig.g); }), 0);
    EXPECT_EQ(rig.leave_calls, 1);
    EXPECT_EQ(rig.g.level, 2);
    EXPECT_FALSE(rig.console.empty());  // no further key of the game was read
}

TEST(Quit, CarrierLossDuringTheQuestionEndsTheRunWithCodeOne) {
    QuitRig rig;
    rig.term.local_mode = false;
    rig.g.local_mode = 0;
    rig.console.type("y", 1000);
    rig.carrier.drop_after = 5;
    EXPECT_EQ(exit_code_of([&] { game::confirm_quit(rig.g); }), 1);
    EXPECT_EQ(rig.leave_calls, 0);
    EXPECT_EQ(rig.g.level, 3);
}

}  // namespace

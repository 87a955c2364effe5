// Notices at every kind of wait: a caller who waits long enough to be warned between keys ends
// up with exactly the screen of one who typed the same keys without a pause, in chat, the line
// editor, the pager, the Hall of Fame's name question and a turn on the board.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "game/commands.h"
#include "game/play.h"
#include "game/turns.h"
#include "hall_of_fame/score_file.h"
#include "program_rig.h"
#include "run/instructions.h"
#include "run/setup.h"
#include "terminal/limits.h"
#include "terminal/message_rows.h"

namespace {

using testing_support::ProgramRig;
using testing_support::VirtualScreen;

// Keys come this far apart: each after the idle warning, 30 seconds after the key before.
constexpr std::int64_t KEY_GAP_MS = 40000;

// The same keys and the same run serve two rigs, so the keys have to be enough to bring the wait
// to its end by themselves.
struct Wait {
    // Becomes part of the test's name, where GoogleTest takes letters, digits and underscores, so
    // no spaces here.
    const char* name;
    std::string keys;
    std::function<void(ProgramRig&)> run;
};

// GoogleTest finds this through the argument's namespace and prints the name where it would
// otherwise dump the object's bytes.
void PrintTo(const Wait& w, std::ostream* out) {
    *out << w.name;
}

std::string thirty_lines() {
    std::string text;
    for (int n = 1; n <= 30; ++n) {
        text += "Line " + std::to_string(n) + " of the document\n";
    }
    return text;
}

// The chat script has 18 keys and so expects at least 18 warnings. Its two backspaces shorten a
// word that is then typed again, which puts warnings in the middle of an edited line as well.
const Wait WAITS[] = {
    {"chat", "hello\rthere\b\bre\r*\r",
     [](ProgramRig& rig) { EXPECT_TRUE(game::chat_mode(rig.p.term, rig.p.game.chat)); }},
    {"name_at_set_up", " n2Ann\rBob\r",
     [](ProgramRig& rig) { EXPECT_TRUE(run::intro_and_setup(rig.p)); }},
    {"pager", "  ",
     [](ProgramRig& rig) {
         rig.files.files["DOC"] = thirty_lines();
         EXPECT_TRUE(run::page_document(rig.p.term, rig.files, "DOC"));
     }},
    {"hall_of_fame_name", "Zed\r",
     [](ProgramRig& rig) {
         hall_of_fame::Table table;
         hall_of_fame::reset_scores(table);
         hall_of_fame::Contender run{1, 50, 2, hall_of_fame::HofName("Player 1")};
         EXPECT_TRUE(hall_of_fame::hof_insert(rig.p.term, table, run));
     }},
    {"turn_on_the_board", "66?5",
     [](ProgramRig& rig) {
         rig.p.settings.players = 2;
         game::draw_board_screen(rig.p.board_screen, rig.p.settings);
         game::setup_board(rig.p.game);
         (void)game::human_turn(rig.p.game, game::Side::blue);
     }},
};

// The cursor is compared after the cells: a notice that put the text and colours back but left the
// cursor elsewhere must not pass for an equal screen.
bool same_screens(const VirtualScreen& a, const VirtualScreen& b) {
    for (int row = 1; row <= VirtualScreen::ROWS; ++row) {
        for (int column = 1; column <= VirtualScreen::COLUMNS; ++column) {
            const VirtualScreen::Cell& x = a.cell(column, row);
            const VirtualScreen::Cell& y = b.cell(column, row);
            if (x.glyph != y.glyph || x.foreground != y.foreground ||
                x.background != y.background || x.blink != y.blink) {
                return false;
            }
        }
    }
    return a.cursor_column() == b.cursor_column() && a.cursor_row() == b.cursor_row();
}

class NoticesBetweenKeys : public ::testing::TestWithParam<Wait> {};

TEST_P(NoticesBetweenKeys, LeaveTheScreenOfAnUnwarnedCaller) {
    const Wait& w = GetParam();
    ProgramRig plain;
    plain.console.type(w.keys);
    w.run(plain);

    terminal::Caller caller;
    // With keys 40 seconds apart, each gap passes the warning at 30 seconds but stays short of
    // this limit, as long as a key starts the count again.
    caller.idle_limit_seconds = 60;
    ProgramRig warned({}, caller);
    for (std::size_t k = 0; k < w.keys.size(); ++k) {
        // Times count from the start and not from the key before: the four keys of the Hall of
        // Fame's name come at 40000, 80000, 120000 and 160000 ms.
        warned.console.type_at(static_cast<std::int64_t>(k + 1) * KEY_GAP_MS, w.keys.substr(k, 1));
    }
    w.run(warned);

    const std::string& bytes = warned.written();
    EXPECT_GE(testing_support::count_of(bytes, "Are you still there?"), w.keys.size())
        << "a warning before every key";
    EXPECT_TRUE(same_screens(warned.view(), plain.view())) << "warned:\n"
                                                           << warned.view().dump() << "unwarned:\n"
                                                           << plain.view().dump();
    // Equal screens are not enough: the terminal also keeps note of whether a notice is up, and
    // that has to be cleared after the last key.
    EXPECT_FALSE(terminal::notice_shown(warned.p.term));
}

INSTANTIATE_TEST_SUITE_P(Waits, NoticesBetweenKeys, ::testing::ValuesIn(WAITS),
                         [](const ::testing::TestParamInfo<Wait>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

// The model of the caller's screen against the tests' own virtual screen, on the recorded whole
// runs and on made-up bytes, and the redraw that copies it onto a terminal in any state.
#include "terminal/screen_model.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "virtual_screen.h"

namespace {

using terminal::redraw_bytes;
using terminal::ScreenModel;
using testing_support::VirtualScreen;

// ESC 7 and ESC 8, which save the cursor and the attributes and bring them back.
const std::string SAVE = std::string("\x1b") + "7";
const std::string RESTORE = std::string("\x1b") + "8";

// Where the first difference between the model and a screen lies, or "" when they agree cell for
// cell, in glyphs and colours, and in the cursor.
std::string difference(const ScreenModel& model, const VirtualScreen& screen) {
    for (int row = 1; row <= VirtualScreen::ROWS; ++row) {
        for (int column = 1; column <= VirtualScreen::COLUMNS; ++column) {
            const ScreenModel::Cell& c = model.cell(column, row);
            if (c.glyph != screen.glyph(column, row) ||
                c.foreground != screen.colour(column, row) ||
                c.background != screen.background(column, row)) {
                return "cell " + std::to_string(column) + "," + std::to_string(row) + "\n" +
                       screen.dump();
            }
        }
    }
    if (model.now().column != screen.cursor_column() || model.now().row != screen.cursor_row()) {
        return "cursor at " + std::to_string(screen.cursor_column()) + "," +
               std::to_string(screen.cursor_row());
    }
    return "";
}

// Where two screens differ, or "".
std::string difference(const VirtualScreen& a, const VirtualScreen& b) {
    if (std::string cells = testing_support::cell_difference(a, b); !cells.empty()) {
        return cells;
    }
    if (a.cursor_column() != b.cursor_column() || a.cursor_row() != b.cursor_row()) {
        return "cursor";
    }
    return "";
}

VirtualScreen screen_of(std::string_view bytes) {
    VirtualScreen screen;
    screen.feed(bytes);
    return screen;
}

ScreenModel model_of(std::string_view bytes) {
    ScreenModel model;
    model.feed(bytes);
    return model;
}

// What a terminal may show and be in the middle of before a redraw reaches it.
std::vector<std::string> garbage() {
    std::mt19937 random(4711);
    std::string noise;
    for (int i = 0; i < 3000; ++i) {
        noise += static_cast<char>(random() % 256);
    }
    std::string full_screen = "\x1b[0;5;1;33;44m";
    full_screen += std::string(80 * 25 - 1, '#');
    std::vector<std::string> states{"", noise, "\x1b", "\x1b[", "\x1b[12;", full_screen};
    states.push_back("\x1b[0;1;5;32;45m\x1b[3;7H" + SAVE + "\x1b[9;9H");
    states.push_back(std::string(40, '\n') + "\x1b[25;80H");
    return states;
}

std::vector<std::string> recorded_runs() {
    const std::filesystem::path folder =
        std::filesystem::path(__FILE__).parent_path().parent_path() / "run" / "golden";
    std::vector<std::string> runs;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".out") {
            std::ifstream in(entry.path(), std::ios::binary);
            runs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    return runs;
}

// Places to cut a run at, in order: evenly spread, and each byte of a stretch, so that cuts fall
// inside sequences and between every kind of byte.
std::vector<std::size_t> cuts_of(const std::string& run) {
    std::vector<std::size_t> cuts;
    const std::size_t stretch = run.size() / 3;
    for (std::size_t cut = 0; cut < stretch; cut += 1 + run.size() / 60) {
        cuts.push_back(cut);
    }
    for (std::size_t cut = stretch; cut < stretch + 40 && cut < run.size(); ++cut) {
        cuts.push_back(cut);
    }
    for (std::size_t cut = stretch + 40; cut < run.size(); cut += 1 + run.size() / 60) {
        cuts.push_back(cut);
    }
    cuts.push_back(run.size());
    return cuts;
}

TEST(ScreenModel, FollowsTheRecordedRunsAsTheVirtualScreenDoes) {
    const std::vector<std::string> runs = recorded_runs();
    ASSERT_FALSE(runs.empty());
    for (const std::string& run : runs) {
        ScreenModel model;
        VirtualScreen screen;
        std::size_t fed = 0;
        for (const std::size_t cut : cuts_of(run)) {
            const std::string_view more = std::string_view(run).substr(fed, cut - fed);
            model.feed(more);
            screen.feed(more);
            fed = cut;
            ASSERT_EQ(difference(model, screen), "") << "at byte " << cut;
        }
    }
}

// A watcher that attaches at any byte sees what the caller sees, then and from then on.
TEST(RedrawBytes, DrawTheRecordedRunsOnATerminalInAnyState) {
    const std::vector<std::string> runs = recorded_runs();
    std::vector<VirtualScreen> states;
    for (const std::string& bytes : garbage()) {
        states.push_back(screen_of(bytes));
        states.back().log.clear();
    }
    for (const std::string& run : runs) {
        const VirtualScreen whole = screen_of(run);
        ScreenModel model;
        VirtualScreen caller;
        std::size_t fed = 0;
        std::size_t attached = 0;
        for (const std::size_t cut : cuts_of(run)) {
            const std::string_view more = std::string_view(run).substr(fed, cut - fed);
            model.feed(more);
            caller.feed(more);
            caller.log.clear();
            fed = cut;
            const std::string redraw = redraw_bytes(model);
            // Each cut from two of the states, every state in turn.
            for (std::size_t g = attached % 4; g < states.size(); g += 4) {
                VirtualScreen watcher = states[g];
                watcher.feed(redraw);
                ASSERT_EQ(difference(caller, watcher), "") << "at byte " << cut << ", state " << g;
            }
            // A watcher of every third cut, from each state in turn, stays with the run to its end.
            if (attached % 3 == 0) {
                const std::size_t g = attached / 3 % states.size();
                VirtualScreen watcher = states[g];
                watcher.feed(redraw);
                watcher.feed(std::string_view(run).substr(cut));
                ASSERT_EQ(difference(whole, watcher), "")
                    << "after byte " << cut << ", state " << g;
            }
            ++attached;
        }
    }
}

// Bytes of the kinds the model reads, put together at random: text, line ends, cursor and
// attribute sequences with a few numbers, saves and restores, and any byte at all.
std::string made_up_bytes(std::mt19937& random, int pieces) {
    const char* finals = "HfJmABK@";
    std::string bytes;
    for (int i = 0; i < pieces; ++i) {
        switch (random() % 8) {
            case 0:
                bytes += std::string(random() % 90, static_cast<char>('A' + random() % 26));
                break;
            case 1:
                bytes += random() % 2 == 0 ? "\r\n" : "\b";
                break;
            case 2:
            case 3: {
                bytes += "\x1b[";
                const auto numbers = random() % 5;
                for (unsigned n = 0; n < numbers; ++n) {
                    if (n > 0) {
                        bytes += ';';
                    }
                    if (random() % 6 == 0) {
                        bytes += '?';
                    }
                    bytes += std::to_string(random() % 50);
                }
                bytes += finals[random() % 8];
                break;
            }
            case 4:
                bytes += random() % 2 == 0 ? SAVE : RESTORE;
                break;
            case 5:
                bytes += "\x1b[" + std::to_string(random() % 27) + ";" +
                         std::to_string(random() % 83) + "H";
                break;
            default:
                bytes += static_cast<char>(random() % 256);
                break;
        }
    }
    return bytes;
}

TEST(ScreenModel, FollowsMadeUpBytesAsTheVirtualScreenDoes) {
    std::mt19937 random(1234);
    for (int trial = 0; trial < 300; ++trial) {
        const std::string bytes = made_up_bytes(random, 200);
        const ScreenModel model = model_of(bytes);
        ASSERT_EQ(difference(model, screen_of(bytes)), "") << "trial " << trial;
        VirtualScreen watcher = screen_of(made_up_bytes(random, 50));
        watcher.feed(redraw_bytes(model));
        ASSERT_EQ(difference(model, watcher), "") << "redrawn, trial " << trial;
        // ESC 8 after the redraw brings back what the caller's ESC 7 saved.
        const std::string restore = RESTORE + "X";
        watcher.feed(restore);
        ASSERT_EQ(difference(screen_of(bytes + restore), watcher), "")
            << "restored, trial " << trial;
    }
}

TEST(RedrawBytes, NeverWriteTheLastCellSoTheScreenCannotScroll) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string full = "\x1b[0;1;31;46m\x1b[2J\x1b[0;30;42m";
    full += std::string(80 * 25 - 1, 'x');
    const Case cases[] = {
        {"erased in cyan, every other cell written", full},
        {"written up to the last cell, which scrolls", "\x1b[25;1H" + std::string(80, 'y')},
        {"cursor left on the last cell", "\x1b[2J\x1b[25;79Hz\x1b[25;80H"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScreenModel model = model_of(c.bytes);
        VirtualScreen watcher = screen_of("\x1b[25;80H");
        watcher.log.clear();
        watcher.feed(redraw_bytes(model));
        EXPECT_TRUE(watcher.writes_at(80, 25).empty());
        EXPECT_EQ(difference(model, watcher), "");
    }
}

TEST(ScreenModel, DropsAnOverlongOrUnknownSequence) {
    ScreenModel model;
    model.feed("\x1b[0;32;44m");
    const ScreenModel::State before = model.now();
    std::string overlong = "\x1b[";
    for (int i = 0; i < 100000; ++i) {
        overlong += "1;";
    }
    model.feed(overlong);
    EXPECT_EQ(model.unfinished_sequence(), "");
    model.feed("31;40m\x1b[12Z\x1b[3;3q");
    EXPECT_EQ(model.now(), before);
    model.feed("ok");
    EXPECT_EQ(model.cell(1, 1).glyph, 'o');
    EXPECT_EQ(model.cell(1, 1).foreground, 2);
    EXPECT_EQ(model.cell(1, 1).background, 1);
    // The model holds its screen and nothing else, whatever comes.
    static_assert(sizeof(ScreenModel) < std::size_t{2000} * sizeof(ScreenModel::Cell) + 512);
}

TEST(ScreenModel, KeepsAnUnfinishedSequenceToGoOnWith) {
    ScreenModel model;
    model.feed("\x1b");
    EXPECT_EQ(model.unfinished_sequence(), "\x1b");
    model.feed("[1;3");
    EXPECT_EQ(model.unfinished_sequence(), "\x1b[1;3");
    EXPECT_TRUE(model.in_sequence());
    model.feed("3;44m");
    EXPECT_EQ(model.unfinished_sequence(), "");
    EXPECT_FALSE(model.in_sequence());
    EXPECT_EQ(model.now().attributes.foreground(), 14);
    EXPECT_EQ(model.now().attributes.background, 1);
}

TEST(ScreenModel, TellsWhichRowsChanged) {
    ScreenModel model;
    model.feed("\x1b[3;1Hab\x1b[25;79Hc");
    EXPECT_EQ(model.changes().rows, (1u << 2) | (1u << 24));
    EXPECT_FALSE(model.changes().scrolled);
    model.forget_changes();
    model.feed("\x1b[10;10H\x1b[0;31;40m");
    EXPECT_EQ(model.changes().rows, 0u);
    model.feed("\x1b[2J");
    EXPECT_EQ(model.changes().rows, (1u << 25) - 1);
    model.forget_changes();
    model.feed("\x1b[25;1H\n");
    EXPECT_TRUE(model.changes().scrolled);
    EXPECT_EQ(model.changes().rows, (1u << 25) - 1);
}

}  // namespace

// The model of the caller's screen against the tests' own virtual screen, on the recorded whole
// runs and on made-up bytes, and the redraw that copies it onto a terminal in any state.
#include "terminal/screen_model.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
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
// The digit is added as a string of its own because \x takes in as many hex digits as follow, and
// "\x1b8" would be read as one character.
const std::string RESTORE = std::string("\x1b") + "8";

// Where the first difference between the model and a screen lies, or "" when they agree cell for
// cell, in glyphs and colours, and in the cursor.
std::string difference(const ScreenModel& model, const VirtualScreen& screen) {
    // Returns text instead of a bool so that a failed check against "" prints the place and the
    // screen. The foreground compared here includes brightness and blinking.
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
    // Checked after the cells, so a message about the cursor means that the cells agree.
    if (model.now().column != screen.cursor_column() || model.now().row != screen.cursor_row()) {
        return "cursor at " + std::to_string(screen.cursor_column()) + "," +
               std::to_string(screen.cursor_row());
    }
    return "";
}

// Where two screens differ, or "".
std::string difference(const VirtualScreen& a, const VirtualScreen& b) {
    // The cells are compared by the test support; the cursor is added here, because two screens
    // can look alike and still put the next character in different places.
    if (std::string cells = testing_support::cell_difference(a, b); !cells.empty()) {
        return cells;
    }
    if (a.cursor_column() != b.cursor_column() || a.cursor_row() != b.cursor_row()) {
        return "cursor";
    }
    return "";
}

// Starts from a fresh screen, so the result depends on the bytes alone. This and model_of give the
// two sides of most comparisons below.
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
    // The seed is fixed and the numbers are used without a library distribution, so the noise is
    // the same on each run and a failing state can be met again.
    std::mt19937 random(4711);
    std::string noise;
    for (int i = 0; i < 3000; ++i) {
        noise += static_cast<char>(random() % 256);
    }
    std::string full_screen = "\x1b[0;5;1;33;44m";
    // One character short of the 2000 cells, because writing the last cell would scroll the
    // screen.
    full_screen += std::string(80 * 25 - 1, '#');
    // After the blank screen and the noise come three terminals stopped inside a sequence: after
    // ESC, after the bracket and within the numbers. A redraw must not have its first bytes
    // swallowed as the rest of such a sequence.
    std::vector<std::string> states{"", noise, "\x1b", "\x1b[", "\x1b[12;", full_screen};
    // A saved place and saved colours that differ from the current place, so a redraw that relied
    // on an old save would go wrong.
    states.push_back("\x1b[0;1;5;32;45m\x1b[3;7H" + SAVE + "\x1b[9;9H");
    // Leaves the cursor on the last cell, where one printed character would scroll the screen.
    states.push_back(std::string(40, '\n') + "\x1b[25;80H");
    return states;
}

std::vector<std::string> recorded_runs() {
    // Found from the path of this source file, so the source tree must still be in place when the
    // tests run. Two steps up from the file's name is the folder tests.
    const std::filesystem::path folder =
        std::filesystem::path(__FILE__).parent_path().parent_path() / "run" / "golden";
    std::vector<std::string> runs;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".out") {
            // Binary mode keeps line ends and control bytes as they were recorded on platforms
            // where text mode would change them.
            std::ifstream in(entry.path(), std::ios::binary);
            // These iterators read the raw buffer; formatted reading would skip the blanks and
            // line ends.
            runs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    return runs;
}

// Places to cut a run at, in order: evenly spread, and each byte of a stretch, so that cuts fall
// inside sequences and between every kind of byte.
std::vector<std::size_t> cuts_of(const std::string& run) {
    // For a run of 6000 bytes the cuts are 0, 101 and so on to 1919, then each byte from 2000 to
    // 2039, then 2040, 2141 and so on, and last 6000. They must rise, because callers take cut -
    // fed in an unsigned type.
    std::vector<std::size_t> cuts;
    const std::size_t stretch = run.size() / 3;
    // The added 1 keeps the step above zero for runs shorter than 60 bytes, where the loop would
    // otherwise not end.
    for (std::size_t cut = 0; cut < stretch; cut += 1 + run.size() / 60) {
        cuts.push_back(cut);
    }
    for (std::size_t cut = stretch; cut < stretch + 40 && cut < run.size(); ++cut) {
        cuts.push_back(cut);
    }
    for (std::size_t cut = stretch + 40; cut < run.size(); cut += 1 + run.size() / 60) {
        cuts.push_back(cut);
    }
    // The end is a cut too, so the whole run gets fed and compared; the loops above stop short of
    // it.
    cuts.push_back(run.size());
    return cuts;
}

// What one cell should hold after a case's bytes.
struct CellIs {
    int column;
    int row;
    unsigned char glyph;
    // The defaults let a case name just a place and a glyph when the colours are the usual ones.
    // Brightness adds 8 and blinking 16, so 26 is colour 2, bright and blinking.
    int foreground = 7;
    int background = 0;
};

// A case where terminals and the models of a screen part ways: what the model does, and what the
// tests' own terminal does too.
struct Disputed {
    // Also becomes the test's name once its punctuation is replaced, so two names must not differ
    // in punctuation alone.
    const char* name;
    std::string bytes;
    int column;  // the cursor after them
    int row;
    std::vector<CellIs> cells;
};

// Three rows of '#' from the top, the cursor left at the start of row 4.
const std::string THREE_ROWS = std::string(240, '#');

// Many cases rest on the wrap happening at once: writing column 80 moves the cursor to the next
// row without waiting for another character. So 80 characters leave it at column 1 of row 2, and
// CR LF takes it to row 3. Colours are numbered in the PC's order, not that of the sequences: 31
// gives 4 and 44 gives 1. In the case of sixteen parameters, the ones give 8 for bright and 31
// adds 4, making 12; the longer sequence is dropped, so y is 12 as well. Literals are split where
// a letter or digit after a hex escape would be read into it.
std::vector<Disputed> disputed_cases() {
    return {
        {"a tab goes to the next stop of eight", "a\tb", 10, 1, {{9, 1, 'b'}, {2, 1, ' '}}},
        {"a tab from a stop goes to the next one", "\x1b[1;9H\t", 17, 1, {}},
        {"a tab writes nothing over what stands there",
         "abcdefghij\r\t",
         9,
         1,
         {{1, 1, 'a'}, {8, 1, 'h'}}},
        {"a tab from column 73 goes to the last column", "\x1b[1;74H\tX", 1, 2, {{80, 1, 'X'}}},
        {"a tab at the last column stays there and does not wrap", "\x1b[1;80H\t\t", 80, 1, {}},
        {"a character after a tab at the last column wraps", "\x1b[1;80H\tX", 1, 2, {{80, 1, 'X'}}},
        {"a cursor moved forward stops at the edge", "\x1b[1;75H\x1b[40CX", 1, 2, {{80, 1, 'X'}}},
        {"ESC[3C moves three columns", "ab\x1b[3Cc", 7, 1, {{6, 1, 'c'}, {3, 1, ' '}}},
        {"a count of 0 or none moves one", "\x1b[5;5H\x1b[0C\x1b[C\x1b[0A\x1b[B", 7, 5, {}},
        {"moves up, down and back stop at the edges and never scroll",
         "x\x1b[99A\x1b[99D\x1b[3;3H\x1b[99B",
         3,
         25,
         {{1, 1, 'x'}}},
        {"ED 0 erases from the cursor to the end",
         THREE_ROWS + "\x1b[2;5H\x1b[J",
         5,
         2,
         {{4, 2, '#'}, {5, 2, ' '}, {80, 3, ' '}, {1, 1, '#'}}},
        {"ED 1 erases from the start to the cursor, the cursor's cell included",
         THREE_ROWS + "\x1b[2;5H\x1b[1J",
         5,
         2,
         {{80, 1, ' '}, {5, 2, ' '}, {6, 2, '#'}, {1, 3, '#'}}},
        {"ED 2 erases all in the background of the moment and homes the cursor",
         THREE_ROWS + "\x1b[44m\x1b[2J",
         1,
         1,
         {{1, 1, ' ', 7, 1}, {80, 25, ' ', 7, 1}}},
        {"ED 2 with a second parameter is ED 2",
         THREE_ROWS + "\x1b[2;1J",
         1,
         1,
         {{1, 1, ' '}, {80, 3, ' '}}},
        {"EL 0, 1 and 2 erase the line's part, the cursor stays",
         THREE_ROWS + "\x1b[1;5H\x1b[K\x1b[2;5H\x1b[1K\x1b[3;5H\x1b[2K",
         5,
         3,
         {{4, 1, '#'}, {5, 1, ' '}, {5, 2, ' '}, {6, 2, '#'}, {1, 3, ' '}, {80, 3, ' '}}},
        {"a wrap and then CR stay on the new row",
         std::string(80, 'x') + "\rY",
         2,
         2,
         {{80, 1, 'x'}, {1, 2, 'Y'}}},
        {"a line of exactly 80 and a line end take two rows",
         std::string(80, 'x') + "\r\n",
         1,
         3,
         {}},
        {"the last cell scrolls the screen as it is written",
         "\x1b[25;80HZ",
         1,
         25,
         {{80, 24, 'Z'}, {80, 25, ' '}}},
        {"a line feed on row 25 scrolls and keeps the column",
         "top\x1b[25;5H\nz",
         6,
         25,
         {{1, 1, ' '}, {5, 25, 'z'}}},
        {"BS stops at column 1", "\b\bq", 2, 1, {{1, 1, 'q'}}},
        {"a control byte changes nothing",
         "a\x01\x07\x0b\x0c\x0e\x18\x1a\x7f"
         "b",
         3,
         1,
         {{2, 1, 'b'}}},
        {"code page 437 bytes are characters",
         "\xdb\xff\x80",
         4,
         1,
         {{1, 1, 0xDB}, {2, 1, 0xFF}, {3, 1, 0x80}}},
        {"SGR: bright, blinking, reset and the default colours",
         "\x1b[1;5;32;41ma\x1b[22mb\x1b[25mc\x1b[39;49md\x1b[0;1;33me\x1b[mf",
         7,
         1,
         {{1, 1, 'a', 26, 4},
          {2, 1, 'b', 18, 4},
          {3, 1, 'c', 2, 4},
          {4, 1, 'd'},
          {5, 1, 'e', 14},
          {6, 1, 'f'}}},
        {"ESC 7 and 8 keep the place and the colours",
         "\x1b[3;3H\x1b[31m\x1b"
         "7\x1b[0m\x1b[9;9Hx\x1b"
         "8y",
         4,
         3,
         {{3, 3, 'y', 4}}},
        {"ESC[s and ESC[u keep the place only",
         "\x1b[3;3H\x1b[31m\x1b[s\x1b[0m\x1b[9;9H\x1b[uy",
         4,
         3,
         {{3, 3, 'y', 7}}},
        {"CUP and HVP: 0 or none is 1, beyond the screen is its edge",
         "\x1b[5;5H\x1b[0;0Ha\x1b[99;99f",
         80,
         25,
         {{1, 1, 'a'}}},
        {"an unknown sequence is consumed", "\x1b[5Za\x1b[3;4~b", 3, 1, {{1, 1, 'a'}, {2, 1, 'b'}}},
        {"a private marker, a colon or an intermediate byte drops the sequence",
         "\x1b[?25l\x1b[2;3?H\x1b[1:2H\x1b[0 q\x1b[3 Cok",
         3,
         1,
         {{1, 1, 'o'}}},
        {"a negative number is an intermediate byte", "\x1b[5;-1Hx", 2, 1, {{1, 1, 'x'}}},
        {"sixteen parameters are taken, more drop the sequence",
         "\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;31mx\x1b[0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;1my",
         3,
         1,
         {{1, 1, 'x', 12}, {2, 1, 'y', 12}}},
        {"a control string is consumed to its end",
         "\x1b]0;title\x07"
         "a\x1bPq#1\x1b\\b",
         3,
         1,
         {{1, 1, 'a'}, {2, 1, 'b'}}},
        {"another ESC sequence is consumed",
         "\x1b(B\x1b"
         "c"
         "a",
         2,
         1,
         {{1, 1, 'a'}}},
        {"CAN and SUB abandon a sequence",
         "\x1b[12\x18"
         "a\x1b[3\x1a"
         "b",
         3,
         1,
         {{1, 1, 'a'}, {2, 1, 'b'}}},
        {"ESC inside a sequence begins another", "\x1b[12\x1b[3Ca", 5, 1, {{4, 1, 'a'}}},
        {"a control byte inside a sequence acts and the sequence goes on",
         "xyz\x1b[\r2Ca",
         4,
         1,
         {{3, 1, 'a'}}},
        {"a byte of 128 or more ends a sequence and is consumed",
         "\x1b[3\xdb"
         "A",
         2,
         1,
         {{1, 1, 'A'}}},
    };
}

// Makes a failure print the case's name and not the bytes of the struct.
void PrintTo(const Disputed& c, std::ostream* out) {
    *out << c.name;
}

class DisputedBytes : public ::testing::TestWithParam<Disputed> {};

// The cursor and the chosen cells are checked against values written by hand first, so an error
// shared by the model and the virtual screen still shows.
TEST_P(DisputedBytes, AreTakenAsTheTerminalTakesThem) {
    const Disputed& c = GetParam();
    const ScreenModel model = model_of(c.bytes);
    EXPECT_EQ(model.now().column, c.column);
    EXPECT_EQ(model.now().row, c.row);
    for (const CellIs& want : c.cells) {
        const ScreenModel::Cell& got = model.cell(want.column, want.row);
        EXPECT_EQ(got.glyph, want.glyph) << want.column << "," << want.row;
        EXPECT_EQ(got.foreground, want.foreground) << want.column << "," << want.row;
        EXPECT_EQ(got.background, want.background) << want.column << "," << want.row;
    }
    // The cases list a few cells; this compares the whole screen, so a stray change elsewhere is
    // caught as well.
    EXPECT_EQ(difference(model, screen_of(c.bytes)), "") << "the tests' terminal agrees";
}

INSTANTIATE_TEST_SUITE_P(Cases, DisputedBytes, ::testing::ValuesIn(disputed_cases()),
                         [](const ::testing::TestParamInfo<Disputed>& info) {
                             // GoogleTest takes letters, digits and underscores in names, so
                             // "ESC[3C moves three columns" becomes ESC_3C_moves_three_columns.
                             std::string name;
                             for (const char* c = info.param.name; *c != '\0'; ++c) {
                                 // The cast is needed because isalnum is undefined for a negative
                                 // char.
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             }
                             return name;
                         });

TEST(ScreenModel, FollowsTheRecordedRunsAsTheVirtualScreenDoes) {
    const std::vector<std::string> runs = recorded_runs();
    // Without this, a folder with no recordings would let the test pass with nothing compared.
    ASSERT_FALSE(runs.empty());
    for (const std::string& run : runs) {
        ScreenModel model;
        VirtualScreen screen;
        std::size_t fed = 0;
        for (const std::size_t cut : cuts_of(run)) {
            // The bytes since the last cut. Both sides keep their state from piece to piece, so a
            // sequence split by a cut must be finished by the next piece.
            const std::string_view more = std::string_view(run).substr(fed, cut - fed);
            model.feed(more);
            screen.feed(more);
            fed = cut;
            // Stops at the first difference, since one wrong cell or cursor would carry on into
            // the later cuts.
            ASSERT_EQ(difference(model, screen), "") << "at byte " << cut;
        }
    }
}

// A watcher that attaches at any byte sees what the caller sees, then and from then on.
TEST(RedrawBytes, DrawTheRecordedRunsOnATerminalInAnyState) {
    const std::vector<std::string> runs = recorded_runs();
    // Built once and copied for each watcher, so that a redraw starts from the garbage and not
    // from what an earlier redraw left.
    std::vector<VirtualScreen> states;
    for (const std::string& bytes : garbage()) {
        states.push_back(screen_of(bytes));
        // Emptied so that the many copies made below do not carry it along.
        states.back().log.clear();
    }
    for (const std::string& run : runs) {
        // What a watcher must show once it has been fed the rest of the run, wherever it attached.
        const VirtualScreen whole = screen_of(run);
        ScreenModel model;
        // Follows the run up to the current cut and gives the screen that a redraw made there must
        // reproduce.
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
                // With eight states, cut 0 takes states 0 and 4, cut 1 takes 1 and 5, and after
                // four cuts each state has had its turn.
                VirtualScreen watcher = states[g];
                watcher.feed(redraw);
                ASSERT_EQ(difference(caller, watcher), "") << "at byte " << cut << ", state " << g;
            }
            // A watcher of every third cut, from each state in turn, stays with the run to its end.
            if (attached % 3 == 0) {
                // Cuts 0, 3 and 6 give states 0, 1 and 2, and cut 24 comes round to state 0 again.
                const std::size_t g = attached / 3 % states.size();
                VirtualScreen watcher = states[g];
                watcher.feed(redraw);
                // The rest may begin in the middle of a sequence, so the redraw must leave the
                // watcher as far into it as the caller is. Otherwise the remaining numbers and
                // letter would be printed as text.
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
    // There are eight letters here, which the remainder that picks one of them must match.
    const char* finals = "HfJmABK@";
    std::string bytes;
    for (int i = 0; i < pieces; ++i) {
        switch (random() % 8) {
            case 0:
                // Up to 89 equal letters, so some pieces are longer than a row and wrap whatever
                // column they start in.
                bytes += std::string(random() % 90, static_cast<char>('A' + random() % 26));
                break;
            case 1:
                bytes += random() % 2 == 0 ? "\r\n" : "\b";
                break;
            case 2:
            case 3: {
                bytes += "\x1b[";
                // None to four numbers, so sequences with their parameters left out come up as
                // well.
                const auto numbers = random() % 5;
                for (unsigned n = 0; n < numbers; ++n) {
                    if (n > 0) {
                        bytes += ';';
                    }
                    // About one number in six gets a private marker in front, which should make
                    // the whole sequence be dropped.
                    if (random() % 6 == 0) {
                        bytes += '?';
                    }
                    // Numbers from 0 to 49 take in the attribute and colour codes up to the
                    // default background, and moves longer than the screen is high.
                    bytes += std::to_string(random() % 50);
                }
                bytes += finals[random() % 8];
                break;
            }
            case 4:
                bytes += random() % 2 == 0 ? SAVE : RESTORE;
                break;
            case 5:
                // Rows run from 0 to 26 and columns from 0 to 82, so some places lie just outside
                // the 25 by 80 screen on either side and must be brought to its edge.
                bytes += "\x1b[" + std::to_string(random() % 27) + ";" +
                         std::to_string(random() % 83) + "H";
                break;
            // Two of the eight choices end here with one byte of any value, which may begin a
            // sequence that the next piece then runs into.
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
        // The watcher has made-up bytes of its own behind it, so its screen, colours, saved place
        // and unfinished sequence have nothing to do with the model's.
        VirtualScreen watcher = screen_of(made_up_bytes(random, 50));
        watcher.feed(redraw_bytes(model));
        ASSERT_EQ(difference(model, watcher), "") << "redrawn, trial " << trial;
        // ESC 8 after the redraw brings back what the caller's ESC 7 saved.
        const std::string restore = RESTORE + "X";
        // The X shows the colours that came back as well as the place. If the bytes ended inside a
        // sequence, both sides must take this from the same point in it.
        watcher.feed(restore);
        ASSERT_EQ(difference(screen_of(bytes + restore), watcher), "")
            << "restored, trial " << trial;
    }
}

TEST(ScreenModel, TakesBytesInOnePieceAsItTakesThemOneByOne) {
    // Sequences begun and broken off by every kind of byte, among made-up bytes of all kinds.
    const std::string odd =
        std::string("0123456789;?: !/\x7f\x18\x1a\x07\b\r\n\x1b[]7HmJKAf") + "\x80\xdb\xff";
    std::mt19937 random(4321);
    for (int trial = 0; trial < 300; ++trial) {
        std::string bytes = made_up_bytes(random, 50);
        for (int piece = 0; piece < 100; ++piece) {
            bytes += "\x1b[";
            // None to five odd bytes after the opening. With none, the next opening breaks into
            // this sequence at once.
            for (auto n = random() % 6; n > 0; --n) {
                bytes += odd[random() % odd.size()];
            }
        }
        ScreenModel whole;
        whole.feed(bytes);
        ScreenModel by_bytes;
        for (const char byte : bytes) {
            // The view points at the loop's variable and holds for this call alone, so feed must
            // have used the byte when it returns.
            by_bytes.feed(std::string_view(&byte, 1));
        }
        // One string stands for the whole state: the redraw carries the cells, the cursor, the
        // colours, the saved place and the unfinished sequence, so equal strings mean that the
        // pieces made no difference.
        ASSERT_EQ(redraw_bytes(whole), redraw_bytes(by_bytes)) << "trial " << trial;
    }
}

// A character in the last cell scrolls the screen as it is written, so a redraw that wrote there
// would push its own picture up a row.
TEST(RedrawBytes, NeverWriteTheLastCellSoTheScreenCannotScroll) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Erased in cyan and then written in another background up to the cell before the last. The
    // last cell stays a cyan blank, which the redraw has to reproduce without printing it.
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
        // Starts on the last cell, so a redraw that printed before moving the cursor would be
        // caught.
        VirtualScreen watcher = screen_of("\x1b[25;80H");
        // Drops what the setup logged, so that the check on the last cell sees the redraw's own
        // writes.
        watcher.log.clear();
        watcher.feed(redraw_bytes(model));
        EXPECT_TRUE(watcher.writes_at(80, 25).empty());
        // Leaving the last cell unwritten is not enough: its colour and the cursor must still come
        // out right.
        EXPECT_EQ(difference(model, watcher), "");
    }
}

TEST(ScreenModel, DropsAnOverlongOrUnknownSequence) {
    ScreenModel model;
    model.feed("\x1b[0;32;44m");
    // Kept as a copy to show that none of the sequences that follow changes the place or the
    // colours.
    const ScreenModel::State before = model.now();
    std::string overlong = "\x1b[";
    // Far more parameters than the sixteen that are taken, with no final byte yet, so the sequence
    // is already given up while it still goes on.
    for (int i = 0; i < 100000; ++i) {
        overlong += "1;";
    }
    model.feed(overlong);
    // A redraw now leaves a terminal in a sequence that is dropped whatever ends it.
    EXPECT_EQ(model.unfinished_sequence(), "\x1b[?");
    // The first part ends the overlong sequence and would turn the text red on black if it were
    // obeyed. The other two are whole sequences with final bytes the model does not know.
    model.feed("31;40m\x1b[12Z\x1b[3;3q");
    EXPECT_EQ(model.now(), before);
    model.feed("ok");
    EXPECT_EQ(model.cell(1, 1).glyph, 'o');
    // Still the 32 and 44 from the start, which are 2 and 1 in the model's numbering.
    EXPECT_EQ(model.cell(1, 1).foreground, 2);
    EXPECT_EQ(model.cell(1, 1).background, 1);
    // The model holds its screen and nothing else, whatever comes.
    static_assert(sizeof(ScreenModel) < std::size_t{2000} * sizeof(ScreenModel::Cell) + 512);
}

// A sequence may be split anywhere between two feeds. The model gives back the part it has, so
// that a redraw can put another terminal at the same point.
TEST(ScreenModel, KeepsAnUnfinishedSequenceToGoOnWith) {
    ScreenModel model;
    model.feed("\x1b");
    EXPECT_EQ(model.unfinished_sequence(), "\x1b");
    model.feed("[1;3");
    EXPECT_EQ(model.unfinished_sequence(), "\x1b[1;3");
    EXPECT_TRUE(model.in_sequence());
    // The 3 from the last piece and this one make 33, so the sequence reads 1;33;44: bright adds 8
    // to colour 6 for 14, and the background is 1.
    model.feed("3;44m");
    EXPECT_EQ(model.unfinished_sequence(), "");
    EXPECT_FALSE(model.in_sequence());
    EXPECT_EQ(model.now().attributes.foreground(), 14);
    EXPECT_EQ(model.now().attributes.background, 1);
}

TEST(ScreenModel, TellsWhichRowsChanged) {
    ScreenModel model;
    model.feed("\x1b[3;1Hab\x1b[25;79Hc");
    // Row r is bit r - 1, so rows 3 and 25 are bits 2 and 24. The c goes to column 79 because one
    // at column 80 would scroll and mark the other rows too.
    EXPECT_EQ(model.changes().rows, (1u << 2) | (1u << 24));
    EXPECT_FALSE(model.changes().scrolled);
    EXPECT_TRUE(model.changes().changed(2, 3));
    EXPECT_FALSE(model.changes().changed(3, 3));
    EXPECT_TRUE(model.changes().changed(79, 25));
    model.forget_changes();
    // These cells were blank before, so a change means that a cell was written or erased, not that
    // it looks different. The tab moves the cursor from column 70 to 73 and adds no change.
    model.feed("\x1b[4;10H\x1b[1K\x1b[5;70H\x1b[K\t");
    EXPECT_EQ(model.changes().rows, (1u << 3) | (1u << 4));
    EXPECT_TRUE(model.changes().changed(1, 4));
    EXPECT_TRUE(model.changes().changed(10, 4));
    // Erasing to the cursor takes in the cursor's own cell, so column 10 has changed and column 11
    // has not.
    EXPECT_FALSE(model.changes().changed(11, 4));
    EXPECT_FALSE(model.changes().changed(69, 5));
    EXPECT_TRUE(model.changes().changed(80, 5));
    model.forget_changes();
    // Moving the cursor and choosing colours touch no cell, so no row is marked.
    model.feed("\x1b[10;10H\x1b[0;31;40m");
    EXPECT_EQ(model.changes().rows, 0u);
    model.feed("\x1b[2J");
    // The low 25 bits, one for each row.
    EXPECT_EQ(model.changes().rows, (1u << 25) - 1);
    model.forget_changes();
    // A line feed on the bottom row moves the others up, so the rows are all marked, and the flag
    // tells a scroll from a clearing.
    model.feed("\x1b[25;1H\n");
    EXPECT_TRUE(model.changes().scrolled);
    EXPECT_EQ(model.changes().rows, (1u << 25) - 1);
}

}  // namespace

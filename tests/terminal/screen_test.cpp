// The byte sequences of the screen primitives, and the buffering and cursor following beneath.
#include "terminal/screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <type_traits>

#include "fakes.h"
#include "terminal/screen_model.h"
#include "virtual_screen.h"

namespace {

using testing_support::Rig;

// One call of set_color and the bytes it must produce. The foreground runs from 0 to 31 and the
// background from 0 to 7; the table also steps just outside both ranges.
struct ColourCase {
    int foreground;
    int background;
    const char* sent;  // after ESC; empty when nothing is sent
};

// GoogleTest finds this overload through the argument's namespace and uses it to describe a
// failing case by its call, in place of a raw dump of the struct.
void PrintTo(const ColourCase& c, std::ostream* out) {
    *out << "set_color(" << c.foreground << ", " << c.background << ")";
}

class SetColor : public ::testing::TestWithParam<ColourCase> {};

TEST_P(SetColor, SendsTheAttributeSequence) {
    Rig rig;
    terminal::set_color(rig.term, GetParam().foreground, GetParam().background);
    // The table leaves out the escape byte, so it is put back here. An empty entry must stay
    // empty, since a refused colour may not send even a lone ESC.
    const std::string expected = *GetParam().sent ? std::string("\x1b") + GetParam().sent : "";
    EXPECT_EQ(rig.written(), expected);
}

// In the foreground, 16 adds blink (5) and 8 adds bold (1); the low three bits are the colour,
// with bits 0 and 2 swapped to get the ANSI digit. So 25 = 16 + 8 + 1 gives 5;1;34, and 3 on 6
// gives 36;43. A value out of range in either argument suppresses the whole sequence: 32, -1, or
// background 8.
INSTANTIATE_TEST_SUITE_P(
    Colours, SetColor,
    ::testing::Values(ColourCase{7, 0, "[0;37;40m"}, ColourCase{0, 0, "[0;30;40m"},
                      ColourCase{9, 0, "[0;1;34;40m"}, ColourCase{14, 0, "[0;1;33;40m"},
                      ColourCase{15, 4, "[0;1;37;41m"}, ColourCase{25, 0, "[5;1;34;40m"},
                      ColourCase{31, 1, "[5;1;37;44m"}, ColourCase{18, 0, "[5;32;40m"},
                      ColourCase{16, 0, "[5;30;40m"}, ColourCase{3, 6, "[0;36;43m"},
                      ColourCase{12, 5, "[0;1;31;45m"}, ColourCase{32, 0, ""},
                      ColourCase{-1, 0, ""}, ColourCase{7, 8, ""}, ColourCase{7, -1, ""}));

struct OutputCase {
    // Also becomes the suffix of the generated test's name, so it must be unique in the table and
    // hold just letters, digits and underscores.
    const char* name;
    // Wrapped in std::function so that lambdas of different types fit in one table; each runs
    // against the fresh terminal of its own test.
    std::function<void(terminal::Terminal&)> call;
    std::string sent;
};

void PrintTo(const OutputCase& c, std::ostream* out) {
    *out << c.name;
}

class Primitive : public ::testing::TestWithParam<OutputCase> {};

TEST_P(Primitive, SendsExactlyItsBytes) {
    Rig rig;
    GetParam().call(rig.term);
    EXPECT_EQ(rig.written(), GetParam().sent);
}

// The arguments are column then row, but the sequence carries row first: goto_xy(34, 24) sends
// 24;34. Coordinates go out unchecked, even negative ones. put_text with a bad colour drops the
// colour sequence and still sends the text. A line feed in text becomes CR LF, while a lone CR
// passes unchanged.
INSTANTIATE_TEST_SUITE_P(
    Operations, Primitive,
    ::testing::Values(
        OutputCase{"clear", [](auto& t) { terminal::clear_screen(t); }, "\x1b[2J"},
        OutputCase{"goto_row_first", [](auto& t) { terminal::goto_xy(t, 34, 24); }, "\x1b[24;34H"},
        OutputCase{"goto_home", [](auto& t) { terminal::goto_xy(t, 1, 1); }, "\x1b[1;1H"},
        OutputCase{"goto_unchecked", [](auto& t) { terminal::goto_xy(t, -1, 99); }, "\x1b[99;-1H"},
        OutputCase{"goto_widest",
                   [](auto& t) {
                       // The longest numbers an int can give, 11 characters with the sign and 10
                       // without, so any fixed space used for formatting must hold both in full.
                       terminal::goto_xy(t, std::numeric_limits<int>::min(),
                                         std::numeric_limits<int>::max());
                   },
                   "\x1b[2147483647;-2147483648H"},
        OutputCase{"new_line", [](auto& t) { terminal::new_line(t); }, "\r\n"},
        OutputCase{"new_lines_3", [](auto& t) { terminal::new_lines(t, 3); }, "\r\n\r\n\r\n"},
        OutputCase{"new_lines_0", [](auto& t) { terminal::new_lines(t, 0); }, ""},
        OutputCase{"new_lines_negative", [](auto& t) { terminal::new_lines(t, -2); }, ""},
        OutputCase{"put_text", [](auto& t) { terminal::put_text(t, 3, "Hi\xFE"); },
                   "\x1b[0;36;40mHi\xFE"},
        OutputCase{"put_text_bad_colour", [](auto& t) { terminal::put_text(t, 40, "x"); }, "x"},
        OutputCase{"put_text_at", [](auto& t) { terminal::put_text_at(t, 28, 24, 3, "Press"); },
                   "\x1b[24;28H\x1b[0;36;40mPress"},
        OutputCase{"put_int_negative", [](auto& t) { terminal::put_int(t, 3, -12); },
                   "\x1b[0;36;40m-12"},
        OutputCase{"put_int_zero", [](auto& t) { terminal::put_int(t, 7, 0); }, "\x1b[0;37;40m0"},
        OutputCase{"erase_left", [](auto& t) { terminal::erase_left(t); }, "\b \b"},
        OutputCase{"line_feed_in_text", [](auto& t) { terminal::put_text(t, 7, "a\nb\r"); },
                   "\x1b[0;37;40ma\r\nb\r"},
        OutputCase{"repeats_in_full",
                   [](auto& t) {
                       // Setting the same colour twice must send it twice; the terminal may not
                       // skip a sequence as redundant.
                       terminal::set_color(t, 7, 0);
                       terminal::set_color(t, 7, 0);
                   },
                   "\x1b[0;37;40m\x1b[0;37;40m"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each box character takes several bytes in a UTF-8 source but must come out as a single code page
// 437 byte, while the ASCII spaces between them stay as they are.
TEST(Cp437, SpellsBoxGlyphsAsTheirBytes) {
    EXPECT_EQ(terminal::cp437("┌───┐"), "\xDA\xC4\xC4\xC4\xBF");
    EXPECT_EQ(terminal::cp437("│ ■ ∙ ß ▄"), "\xB3 \xFE \xF9 \xE1 \xDC");
}

TEST(Output, IsHeldUntilFlushedAndThenWrittenOnce) {
    Rig rig;
    terminal::clear_screen(rig.term);
    terminal::put_text_at(rig.term, 1, 1, 7, "abc");
    EXPECT_TRUE(rig.output.writes.empty());
    terminal::flush(rig.term);
    // The clear, the positioning and the text arrive as one write, not one for each primitive.
    ASSERT_EQ(rig.output.writes.size(), 1u);
    terminal::flush(rig.term);
    EXPECT_EQ(rig.output.writes.size(), 1u) << "an empty flush writes nothing";
}

TEST(Output, AFullBufferIsWrittenWithoutWaitingForAFlush) {
    Rig rig;
    // Ten bytes more than the buffer holds, so it must overflow. The checks below want a single
    // write carrying the surplus as well, with no flush called here.
    terminal::send(rig.term, std::string(terminal::OUTPUT_BUFFER_SIZE + 10, 'x'));
    EXPECT_EQ(rig.output.writes.size(), 1u);
    EXPECT_EQ(rig.output.bytes().size(), terminal::OUTPUT_BUFFER_SIZE + 10);
}

TEST(Output, RawBytesKeepTheirLineFeedsAndDoNotMoveTheCursor) {
    Rig rig;
    terminal::goto_xy(rig.term, 5, 7);
    // The literal is split because a hex escape takes every hex digit that follows: "\x1b7" would
    // be read as one oversized escape, not as ESC and then 7.
    terminal::send_raw(rig.term,
                       "\x1b"
                       "7\x1b[25;28Hx\n\x1b"
                       "8");
    EXPECT_EQ(rig.written(),
              "\x1b[7;5H\x1b"
              "7\x1b[25;28Hx\n\x1b"
              "8");
    // The raw bytes place the cursor on row 25, yet the tracked row is still the 7 set by goto_xy.
    // Raw senders therefore have to restore the cursor themselves, as the ESC 7 and ESC 8 around
    // these bytes do.
    EXPECT_EQ(terminal::cursor_row(rig.term), 7);
}

// Bytes to send and the cursor position expected afterwards, counted from 1. Column comes before
// row here, the reverse of their order in a positioning sequence.
struct CursorCase {
    const char* name;
    std::string bytes;
    int column;
    int row;
};

// Prints the name alone, which keeps the megabyte-long byte strings of some cases out of the
// failure output.
void PrintTo(const CursorCase& c, std::ostream* out) {
    *out << c.name;
}

class CursorFollowing : public ::testing::TestWithParam<CursorCase> {};

// The terminal's own idea of the cursor must agree with what the tests' terminal shows.
TEST_P(CursorFollowing, AgreesWithTheScreen) {
    Rig rig;
    terminal::send(rig.term, GetParam().bytes);
    EXPECT_EQ(terminal::cursor_column(rig.term), GetParam().column);
    EXPECT_EQ(terminal::cursor_row(rig.term), GetParam().row);
    // Both sides are held to the table as well as to each other, so a mistake they share would
    // still show.
    EXPECT_EQ(rig.screen().cursor_column(), GetParam().column);
    EXPECT_EQ(rig.screen().cursor_row(), GetParam().row);
}

// Wrapping happens as soon as column 80 is filled: 80 characters leave the cursor at column 1 of
// row 2, and a line feed then moves on to row 3. With 170 characters, two full rows and ten more
// end at column 11 of row 3. Clearing homes the cursor, and line feeds at row 25 leave it there.
INSTANTIATE_TEST_SUITE_P(
    Bytes, CursorFollowing,
    ::testing::Values(CursorCase{"start", "", 1, 1}, CursorCase{"text", "abc", 4, 1},
                      CursorCase{"position", "\x1b[12;40H", 40, 12},
                      CursorCase{"clear_homes", "\x1b[5;5Hx\x1b[2J", 1, 1},
                      CursorCase{"line_ends", "ab\ncd\n", 1, 3},
                      CursorCase{"backspace", "abc\b\b", 2, 1},
                      CursorCase{"colour_does_not_move", "\x1b[0;1;34;40m", 1, 1},
                      CursorCase{"wrap_after_80", std::string(80, 'x'), 1, 2},
                      CursorCase{"wrap_then_line_end", std::string(80, 'x') + "\n", 1, 3},
                      CursorCase{"long_line", std::string(170, 'x'), 11, 3},
                      CursorCase{"bottom_stays", std::string(30, '\n'), 1, 25}),
    [](const auto& info) { return std::string(info.param.name); });

// A document may hold any sequence: a count far beyond the screen moves the cursor to the edge,
// however many digits it has.
class CursorOfHugeCounts : public ::testing::TestWithParam<CursorCase> {};

TEST_P(CursorOfHugeCounts, StopsAtTheScreensEdge) {
    Rig rig;
    // Starting at column 40, row 10 keeps the cursor away from every edge, so a dropped sequence
    // can be told from one that was clamped.
    terminal::send(rig.term, "\x1b[10;40H" + GetParam().bytes);
    EXPECT_EQ(terminal::cursor_column(rig.term), GetParam().column);
    EXPECT_EQ(terminal::cursor_row(rig.term), GetParam().row);
}

// 4294967297 is 2^32 + 1: a count that wrapped in 32 bits would move down one row to 11 instead of
// stopping at 25. Leading zeros must not count as size, so a mebibyte of them before a 3 still
// moves from row 10 to 13. The last two cases expect the cursor unmoved at 40,10.
INSTANTIATE_TEST_SUITE_P(
    Bytes, CursorOfHugeCounts,
    ::testing::Values(CursorCase{"down_int_max", "\x1b[2147483647B", 40, 25},
                      CursorCase{"right_int_max", "\x1b[2147483647C", 80, 10},
                      CursorCase{"up_int_max", "\x1b[2147483647A", 40, 1},
                      CursorCase{"left_int_max", "\x1b[2147483647D", 1, 10},
                      CursorCase{"down_beyond_32_bits", "\x1b[4294967297B", 40, 25},
                      CursorCase{"right_beyond_64_bits", "\x1b[99999999999999999999C", 80, 10},
                      CursorCase{"position_beyond_32_bits", "\x1b[4294967297;4294967298H", 80, 25},
                      CursorCase{"leading_zeros", "\x1b[0000000000000000000003B", 40, 13},
                      CursorCase{"a_mebibyte_of_zeros", "\x1b[" + std::string(1 << 20, '0') + "3B",
                                 40, 13},
                      CursorCase{"a_mebibyte_of_digits_placing",
                                 "\x1b[" + std::string(1 << 20, '7') + ";5H", 5, 25},
                      CursorCase{"a_mebibyte_of_digits_then_a_second_number",
                                 "\x1b[3;" + std::string(1 << 20, '1') + "H", 80, 3},
                      // More parameters than a sequence may have: it is dropped.
                      CursorCase{"a_mebibyte_of_separators",
                                 "\x1b[2;" + std::string(1 << 20, ';') + "5H", 40, 10},
                      CursorCase{"a_mebibyte_of_private_marks",
                                 "\x1b[" + std::string(1 << 20, '?') + "2J", 40, 10}),
    [](const auto& info) { return std::string(info.param.name); });

// A sequence of any length is followed in a fixed space: nothing of it is kept on the heap.
static_assert(std::is_trivially_copyable_v<terminal::ScreenModel>);

// Streams of sequences, text and controls, cut short and run together in every way: the cursor
// stands where the tests' own terminal puts it after every byte, and so does every cell.
TEST(CursorFollowingAnyStream, AgreesWithTheModelAfterEveryByte) {
    // The separator and the question mark are doubled to be drawn twice as often as any one digit.
    const std::string parameter_bytes = "0123456789;;??";
    // Mixes letters that end a sequence with bytes that break into one, such as CR and a fresh
    // ESC.
    const std::string final_bytes = "HfJABCDmK~ x\r\x1b";
    // Holds ESC, the bracket, a digit, a separator and H singly, so neighbouring draws can also
    // assemble a sequence piece by piece.
    const std::string other_bytes = "x\xdb\r\n\b\t\x7f\x01[2;H\x1b";
    // The fixed seed makes a failing stream come back on the next run with the same standard
    // library; the distribution's mapping may differ between libraries.
    std::mt19937 random(20240613);
    // Uniform from 0 to n - 1. n must not be 0, as n - 1 would wrap to the largest size. The
    // generator is captured by reference so that each draw advances it.
    const auto below = [&random](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    for (int stream = 0; stream < 2000; ++stream) {
        std::string sent;
        // The length is drawn once, from 0 to 11 tokens; an empty stream still compares the two
        // starting screens.
        for (std::size_t token = below(12); token > 0; --token) {
            if (below(3) == 0) {
                sent += other_bytes[below(other_bytes.size())];
                continue;
            }
            sent += "\x1b[";
            // One sequence in eight gets 40 parameter bytes, enough for very long numbers or many
            // separators; the rest get 0 to 5.
            for (std::size_t k = below(8) == 0 ? 40 : below(6); k > 0; --k) {
                sent += parameter_bytes[below(parameter_bytes.size())];
            }
            if (below(8) != 0) {  // else cut short by what follows
                sent += final_bytes[below(final_bytes.size())];
            }
        }
        // Both models start fresh for each stream, so a failure depends on the printed bytes
        // alone.
        terminal::ScreenModel model;
        testing_support::VirtualScreen screen;
        for (std::size_t i = 0; i < sent.size(); ++i) {
            // The cast keeps bytes such as 0xDB from turning negative where char is signed.
            model.feed(static_cast<unsigned char>(sent[i]));
            // Fed directly, without a Terminal in between, so a line feed reaches both models as
            // it is and not as CR LF.
            screen.feed(std::string_view(sent).substr(i, 1));
            ASSERT_EQ(model.now().column, screen.cursor_column())
                << "after byte " << i << " of " << testing::PrintToString(sent);
            ASSERT_EQ(model.now().row, screen.cursor_row())
                << "after byte " << i << " of " << testing::PrintToString(sent);
        }
        // Cells are compared once the whole stream has been fed, unlike the cursor, which is
        // checked after each byte. Rows and columns count from 1, hence the inclusive bounds.
        for (int row = 1; row <= terminal::SCREEN_ROWS; ++row) {
            for (int column = 1; column <= terminal::SCREEN_COLUMNS; ++column) {
                ASSERT_EQ(model.cell(column, row).glyph, screen.glyph(column, row))
                    << column << "," << row << " of " << testing::PrintToString(sent);
                ASSERT_EQ(model.cell(column, row).foreground, screen.colour(column, row));
                ASSERT_EQ(model.cell(column, row).background, screen.background(column, row));
            }
        }
    }
}

}  // namespace

#include "run/instructions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "fakes.h"
#include "program_rig.h"
#include "run/document_reader.h"

namespace {

using testing_support::count_of;
using testing_support::Rig;
using testing_support::VirtualScreen;

constexpr const char* PROMPT = "Press any key to continue";
constexpr unsigned char FILL = 0xFF;
constexpr int PAGE_ROWS = 22;
// More key checks than a page makes while it prints: a key typed this late comes at the prompt.
constexpr int AFTER_PRINTING = 5000;

// One key for each "Press any key to continue", pressed only once the page has printed.
void press_at_prompts(testing_support::FakeConsole& console, std::size_t prompts) {
    for (std::size_t k = 0; k < prompts; ++k) {
        console.type(" ", AFTER_PRINTING);
    }
}

// "Line 01\n" to "Line nn\n".
std::string numbered_lines(int first, int last) {
    std::string text;
    for (int n = first; n <= last; ++n) {
        text += (n < 10 ? "Line 0" : "Line ") + std::to_string(n) + "\n";
    }
    return text;
}

std::string line_name(int n) {
    return (n < 10 ? "Line 0" : "Line ") + std::to_string(n);
}

// The screen as it stood at each "Press any key to continue" prompt.
std::vector<VirtualScreen> screens_at_prompts(const std::string& bytes) {
    std::vector<VirtualScreen> screens;
    for (std::size_t at = bytes.find(PROMPT); at != std::string::npos;
         at = bytes.find(PROMPT, at + 1)) {
        VirtualScreen screen;
        screen.feed(std::string_view(bytes).substr(0, at + std::string(PROMPT).size()));
        screens.push_back(screen);
    }
    return screens;
}

bool is_fill(const VirtualScreen& s, int column, int row) {
    return s.glyph(column, row) == FILL;
}

// Every cell from (column, row) to the end of row 22 holds the fill, and nothing before it does.
void expect_fill_from(const VirtualScreen& s, int column, int row) {
    for (int y = 1; y <= PAGE_ROWS; ++y) {
        for (int x = 1; x <= 80; ++x) {
            const bool filled = y > row || (y == row && x >= column);
            ASSERT_EQ(is_fill(s, x, y), filled) << "column " << x << " row " << y << "\n"
                                                << s.dump();
        }
    }
}

// The document never reaches row 23: the page ends before it, and row 24 holds the prompt.
void expect_page_shape(const VirtualScreen& s) {
    EXPECT_TRUE(s.blank(1, 23, 80)) << s.dump();
    EXPECT_EQ(s.text(28, 24, 25), PROMPT);
}

struct Pager : ::testing::Test {
    Rig rig;

    bool page(const std::string& name) {
        return run::page_document(rig.term, rig.files, name.c_str()).has_value();
    }
    std::vector<VirtualScreen> pages() { return screens_at_prompts(rig.written()); }
};

TEST_F(Pager, TwentyTwoLinesFillOnePageAndAPageOfFillFollows) {
    rig.files.files["DOC"] = numbered_lines(1, 22);
    press_at_prompts(rig.console, 2);
    ASSERT_TRUE(page("DOC"));
    const auto screens = pages();
    ASSERT_EQ(screens.size(), 2u);
    for (int n = 1; n <= 22; ++n) {
        EXPECT_EQ(screens[0].row_text(n), line_name(n));
    }
    expect_fill_from(screens[0], 81, 22);  // no fill at all on the first page
    expect_page_shape(screens[0]);
    expect_fill_from(screens[1], 1, 1);
    expect_page_shape(screens[1]);
    EXPECT_EQ(count_of(rig.written(), "\xFF"), 22u * 80u);
    EXPECT_TRUE(rig.console.empty());
    EXPECT_TRUE(rig.screen().blank(1, 1, 80)) << "the screen is cleared at the end";
}

TEST_F(Pager, ThirtyLinesMakeTwoPagesAndTheSecondEndsInFill) {
    rig.files.files["DOC"] = numbered_lines(1, 30);
    press_at_prompts(rig.console, 2);
    ASSERT_TRUE(page("DOC"));
    const auto screens = pages();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0].row_text(1), "Line 01");
    EXPECT_EQ(screens[0].row_text(22), "Line 22");
    for (int n = 23; n <= 30; ++n) {
        EXPECT_EQ(screens[1].row_text(n - 22), line_name(n));
    }
    expect_fill_from(screens[1], 1, 9);
    expect_page_shape(screens[0]);
    expect_page_shape(screens[1]);
    EXPECT_TRUE(rig.console.empty());
}

TEST_F(Pager, LineThatWrapsUsesTheRowsItCovers) {
    rig.files.files["DOC"] = std::string(100, 'x') + "\n" + numbered_lines(2, 30);
    press_at_prompts(rig.console, 2);
    ASSERT_TRUE(page("DOC"));
    const auto screens = pages();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0].row_text(1), std::string(80, 'x'));
    EXPECT_EQ(screens[0].row_text(2), std::string(20, 'x'));
    EXPECT_EQ(screens[0].row_text(3), "Line 02");
    EXPECT_EQ(screens[0].row_text(22), "Line 21");
    EXPECT_EQ(screens[1].row_text(1), "Line 22");
    EXPECT_EQ(screens[1].row_text(9), "Line 30");
    expect_fill_from(screens[1], 1, 10);
    expect_page_shape(screens[0]);
}

TEST_F(Pager, PageEndsWhereTheTextMeetsRow23EvenWithoutALineEnd) {
    // The last row of the page is filled to its end by a line without a line end.
    rig.files.files["DOC"] = numbered_lines(1, 21) + std::string(80, 'z') + "after";
    press_at_prompts(rig.console, 2);
    ASSERT_TRUE(page("DOC"));
    const auto screens = pages();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0].row_text(22), std::string(80, 'z'));
    expect_page_shape(screens[0]);
    EXPECT_EQ(screens[1].text(1, 1, 5), "after");
    expect_fill_from(screens[1], 6, 1);
}

TEST_F(Pager, EmptyFileShowsOnePageOfFill) {
    rig.files.files["DOC"] = "";
    press_at_prompts(rig.console, 1);
    ASSERT_TRUE(page("DOC"));
    const auto screens = pages();
    ASSERT_EQ(screens.size(), 1u);
    expect_fill_from(screens[0], 1, 1);
    expect_page_shape(screens[0]);
    EXPECT_TRUE(rig.console.empty());
}

TEST_F(Pager, EndMarkEndsTheTextAndWhatFollowsIsNeverShown) {
    rig.files.files["DOC"] =
        "Shown\n\x1A"
        "Hidden\n" +
        numbered_lines(1, 40);
    press_at_prompts(rig.console, 1);
    ASSERT_TRUE(page("DOC"));
    const auto screens = pages();
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0].row_text(1), "Shown");
    expect_fill_from(screens[0], 1, 2);
    EXPECT_EQ(rig.written().find("Hidden"), std::string::npos);
    EXPECT_EQ(rig.written().find("Line"), std::string::npos);
}

TEST_F(Pager, CarriageReturnsAreDropped) {
    rig.files.files["DOC"] = "One\r\nTw\ro\r\n";
    press_at_prompts(rig.console, 1);
    ASSERT_TRUE(page("DOC"));
    const auto screens = pages();
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0].row_text(1), "One");
    EXPECT_EQ(screens[0].row_text(2), "Two");
    expect_fill_from(screens[0], 1, 3);
    EXPECT_EQ(rig.written().find("\r\r"), std::string::npos);
}

TEST_F(Pager, KeyPressedWhilePrintingStopsAtOnceWithoutAPromptAndStaysWaiting) {
    rig.files.files["DOC"] = numbered_lines(1, 60);
    rig.console.type("x", 100);  // appears while the first page prints
    ASSERT_TRUE(page("DOC"));
    const std::string& out = rig.written();
    EXPECT_EQ(out.find(PROMPT), std::string::npos);
    EXPECT_NE(out.find("Line 05"), std::string::npos);
    EXPECT_EQ(out.find("Line 22"), std::string::npos);
    EXPECT_EQ(out.find('\xFF'), std::string::npos);
    EXPECT_EQ(out.substr(out.size() - 4), "\x1b[2J") << "the screen is cleared last";
    // The key was not taken.
    ASSERT_FALSE(rig.console.empty());
    EXPECT_EQ(rig.console.read(0), platform::character_key('x'));
}

TEST_F(Pager, KeyPressedDuringALaterPageStopsThatPage) {
    rig.files.files["DOC"] = numbered_lines(1, 60);
    press_at_prompts(rig.console, 1);
    rig.console.type("x", 100);  // counted from the prompt's key: on the second page
    ASSERT_TRUE(page("DOC"));
    const std::string& out = rig.written();
    EXPECT_EQ(count_of(out, PROMPT), 1u);
    EXPECT_NE(out.find("Line 23"), std::string::npos);
    EXPECT_EQ(out.find("Line 44"), std::string::npos);
}

// A cursor key at a page's prompt is one key: the next page follows, and none of it is left
// waiting to stop that page (PgDn's scan code would be a "Q", End's an "O").
TEST_F(Pager, ACursorKeyAtThePromptTurnsThePage) {
    rig.files.files["DOC"] = numbered_lines(1, 60);
    rig.console.type_key(81, AFTER_PRINTING);
    rig.console.type_key(79, AFTER_PRINTING);
    press_at_prompts(rig.console, 1);
    ASSERT_TRUE(page("DOC"));
    EXPECT_EQ(pages().size(), 3u);
    EXPECT_NE(rig.written().find("Line 60"), std::string::npos);
    EXPECT_TRUE(rig.console.empty());
}

TEST_F(Pager, EachScreenLineIsHandedOverAsItEnds) {
    rig.files.files["DOC"] = "Alpha\nBravo\nCharlie\n";
    press_at_prompts(rig.console, 1);
    ASSERT_TRUE(page("DOC"));
    rig.written();
    std::vector<std::string> line_writes;
    for (const std::string& w : rig.output.writes) {
        for (const char* line : {"Alpha\r\n", "Bravo\r\n", "Charlie\r\n"}) {
            const std::string ending(line);
            if (w.size() >= ending.size() &&
                w.compare(w.size() - ending.size(), ending.size(), ending) == 0) {
                line_writes.push_back(line);
            }
        }
    }
    EXPECT_EQ(line_writes, (std::vector<std::string>{"Alpha\r\n", "Bravo\r\n", "Charlie\r\n"}));
}

// Records every look for a waiting key: whether it was due to ask the line, and the cursor's
// row at that moment. Each look still counts as a poll of the fake keyboard.
class LookingConsole : public testing_support::FakeConsole {
  public:
    struct Look {
        bool due;
        int row;
    };
    const terminal::Terminal* term = nullptr;
    std::vector<Look> looks;

    bool glance(bool due) override {
        looks.push_back({due, terminal::cursor_row(*term)});
        return FakeConsole::glance(due);
    }
};

// A look precedes every character, but only some ask the line: the first of a page, the first
// after each finished screen line, and one at least every 256 characters, even where the text
// keeps the cursor on one row (colour sequences of ANSI art). Most looks ask nothing.
TEST(PagerLooks, TheLineIsAskedAtEveryScreenLineAndEveryFewHundredCharacters) {
    testing_support::FakeMachine<LookingConsole> m;
    terminal::Terminal term{m.console, m.output, m.carrier};
    m.console.term = &term;
    std::string colours;
    for (int k = 0; k < 300; ++k) {
        colours += "\x1b[0m";
    }
    m.files.files["DOC"] = numbered_lines(1, 10) + colours + numbered_lines(11, 60);
    m.console.type(" ", AFTER_PRINTING);
    m.console.type("x", 100);  // while the second page prints
    ASSERT_TRUE(run::page_document(term, m.files, "DOC").has_value());

    const auto& looks = m.console.looks;
    ASSERT_FALSE(looks.empty());
    EXPECT_TRUE(looks.front().due);
    std::size_t unasked = 0;
    std::size_t not_due = 0;
    for (std::size_t k = 1; k < looks.size(); ++k) {
        if (looks[k].row != looks[k - 1].row) {
            EXPECT_TRUE(looks[k].due) << "look " << k << ", the first on row " << looks[k].row;
        }
        unasked = looks[k].due ? 0 : unasked + 1;
        EXPECT_LT(unasked, 256u) << "look " << k;
        if (!looks[k].due) {
            ++not_due;
        }
    }
    EXPECT_GT(not_due * 10, looks.size() * 9) << "most looks cost nothing";
    // Every look was a poll of the keyboard, as when each asked the line: the key typed 100
    // looks into the second page stopped it there.
    const std::string& out = m.output.bytes();
    EXPECT_EQ(count_of(out, PROMPT), 1u);
    EXPECT_NE(out.find("Line 23"), std::string::npos);
    EXPECT_EQ(out.find("Line 40"), std::string::npos);
}

TEST_F(Pager, FileThatCannotBeOpenedIsReportedAndBlankedAgain) {
    for (const bool unreadable : {false, true}) {
        Rig fresh;
        if (unreadable) {
            fresh.files.files["SETUP.DOC"] = "text";
            fresh.files.unreadable.insert("SETUP.DOC");
        }
        fresh.console.type(" ");
        ASSERT_TRUE(run::page_document(fresh.term, fresh.files, "SETUP.DOC"));
        const auto screens = screens_at_prompts(fresh.written());
        ASSERT_EQ(screens.size(), 1u);
        EXPECT_EQ(screens[0].text(28, 10, 21), "Cannot find SETUP.DOC");
        EXPECT_EQ(screens[0].colour(28, 10), 14);
        EXPECT_EQ(screens[0].colour(48, 10), 14);
        EXPECT_EQ(fresh.screen().clears, 0);
        EXPECT_TRUE(fresh.screen().blank(28, 10, 24));
        EXPECT_TRUE(fresh.screen().blank(28, 24, 25));
        EXPECT_EQ(fresh.written().find("text"), std::string::npos);
    }
}

// A document is read from its file a piece at a time as it is shown, never whole: a stopped
// document costs at most one piece, and each page no more than it shows and one piece.
TEST_F(Pager, LongDocumentIsReadInPiecesAsItIsShown) {
    std::string document;
    for (int n = 1; document.size() < 10'000'000; ++n) {
        document += std::string(72, static_cast<char>('a' + n % 26)) + " " +
                    std::to_string(100000 + n) + "\n";
    }
    constexpr std::size_t LINE = 80;  // 79 characters and a line end: one row each
    ASSERT_EQ(document.find('\n'), LINE - 1);
    rig.files.files["DOC"] = document;
    press_at_prompts(rig.console, 2);
    rig.console.type("x", 100);  // counted from the second prompt's key: on the third page
    ASSERT_TRUE(page("DOC"));

    const std::size_t page_bytes = static_cast<std::size_t>(PAGE_ROWS) * LINE;
    const std::size_t shown = 2 * page_bytes;  // and part of the third page
    EXPECT_GE(rig.files.text_bytes_read, shown);
    EXPECT_LE(rig.files.text_bytes_read, 3 * page_bytes + 4096);
    EXPECT_LE(rig.files.largest_text_read, 4096u);
    EXPECT_EQ(rig.files.texts_opened, 1);
    EXPECT_EQ(rig.files.texts_open, 0) << "the document is closed";
    const auto screens = pages();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[1].row_text(22), document.substr(43 * LINE, LINE - 1));
}

// However the file's bytes come in pieces, the screen gets the same bytes: line ends split
// between pieces, carriage returns at the end of a piece, an end mark in a later piece.
TEST(PagerPieces, WhateverTheSizeOfThePiecesTheOutputIsTheSame) {
    std::string document = "First line\r\n\r\r\nSecond\rline\r\n";
    for (int n = 1; n <= 50; ++n) {
        document +=
            "Line " + std::to_string(n) + std::string(static_cast<std::size_t>(n), '-') + "\r\n";
    }
    document += "The end\x1AHidden after the mark\n";
    auto shown_with_pieces = [&](std::size_t piece) {
        Rig rig;
        rig.files.files["DOC"] = document;
        rig.files.text_piece = piece;
        press_at_prompts(rig.console, 3);
        EXPECT_TRUE(run::page_document(rig.term, rig.files, "DOC"));
        EXPECT_LE(rig.files.largest_text_read, piece);
        return rig.written();
    };
    const std::string whole = shown_with_pieces(1 << 20);
    ASSERT_NE(whole.find("The end"), std::string::npos);
    ASSERT_EQ(whole.find("Hidden"), std::string::npos);
    ASSERT_EQ(count_of(whole, PROMPT), 3u);
    for (const std::size_t piece : {1u, 2u, 3u, 7u, 11u, 64u, 4096u}) {
        EXPECT_EQ(shown_with_pieces(piece), whole) << "pieces of " << piece;
    }
}

// --- The document reader on its own ---

// Runs a reader over pieces, handing over the next piece whenever it asks for more and an empty
// one once they are all given. Returns the text up to the first fill, and checks that the end
// is met by that read and not before.
std::string read_through(const std::vector<std::string>& pieces) {
    run::DocumentReader reader;
    std::size_t given = 0;
    std::string text;
    for (int guard = 0; guard < 100000; ++guard) {
        const bool ended_before = reader.ended();
        const std::optional<char> c = reader.next();
        if (!c) {
            EXPECT_FALSE(ended_before);
            reader.feed(given < pieces.size() ? pieces[given++] : std::string());
            continue;
        }
        if (*c == run::DocumentReader::FILL && reader.ended()) {
            EXPECT_FALSE(ended_before) << "the end is met by the read that finds nothing";
            // From the end on, every read gives the fill and nothing more is asked for.
            reader.feed("more");
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(reader.next(), std::optional<char>(run::DocumentReader::FILL));
            }
            return text;
        }
        EXPECT_FALSE(reader.ended());
        text += *c;
    }
    ADD_FAILURE() << "the reader never ended";
    return text;
}

TEST(DocumentReader, AppliesTheTextRulesAcrossPieces) {
    struct Case {
        std::vector<std::string> pieces;
        std::string text;
    };
    const Case cases[] = {
        {{}, ""},
        {{"abc"}, "abc"},
        {{"a\r\nb\r"}, "a\nb"},
        {{"\r", "\r", "\n"}, "\n"},
        {{"ab\x1A", "never"}, "ab"},
        {{"ab", "\x1A"}, "ab"},
        {{"\x1A"}, ""},
        {{std::string("\xFF\x00\x1B", 3)}, std::string("\xFF\x00\x1B", 3)},
        {{"a", "", "b"}, "a"},  // an empty piece is the end of the file
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& piece : c.pieces) {
            joined += piece + "|";
        }
        EXPECT_EQ(read_through(c.pieces), c.text) << joined;
    }
}

TEST(DocumentReader, AnySplitOfTheBytesReadsAlike) {
    const std::string bytes = "One\r\nTw\ro\r\r\n\x01\xFF\x1A after";
    const std::string expected = "One\nTwo\n\x01\xFF";
    EXPECT_EQ(read_through({bytes}), expected);
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
        for (std::size_t second = cut; second <= bytes.size(); ++second) {
            std::vector<std::string> pieces;
            for (const std::string& piece :
                 {bytes.substr(0, cut), bytes.substr(cut, second - cut), bytes.substr(second)}) {
                if (!piece.empty()) {  // an empty piece would end the file
                    pieces.push_back(piece);
                }
            }
            EXPECT_EQ(read_through(pieces), expected) << "cut at " << cut << " and " << second;
        }
    }
    std::vector<std::string> single_bytes;
    for (const char c : bytes) {
        single_bytes.emplace_back(1, c);
    }
    EXPECT_EQ(read_through(single_bytes), expected);
}

TEST(DocumentReader, AsksForBytesBeforeAnyAreGiven) {
    run::DocumentReader reader;
    EXPECT_EQ(reader.next(), std::nullopt);
    EXPECT_FALSE(reader.ended());
    reader.feed("\r\r");
    EXPECT_EQ(reader.next(), std::nullopt) << "carriage returns alone give no character";
    reader.feed("z");
    EXPECT_EQ(reader.next(), std::optional<char>('z'));
}

// --- The menu ---

struct Menu : ::testing::Test {
    Rig rig;

    bool run_menu() { return run::instructions_menu(rig.term, rig.files).has_value(); }
    std::size_t menus_drawn() { return count_of(rig.written(), "Instructions Menu"); }
};

TEST_F(Menu, TitleBarItemsNoteAndPrompt) {
    rig.console.type("q");
    ASSERT_TRUE(run_menu());
    const std::string& out = rig.written();
    VirtualScreen s;
    s.feed(std::string_view(out).substr(0, out.rfind("\x1b[2J")));

    EXPECT_EQ(s.text(1, 1, 49), "  TANGORYL" + std::string(39, ' '));
    EXPECT_EQ(s.text(50, 1, 29), "               Instructions  ");
    for (int x = 1; x <= 78; ++x) {
        ASSERT_EQ(s.background(x, 1), 1) << "column " << x;
        ASSERT_EQ(s.colour(x, 1), x <= 49 ? 15 : 7) << "column " << x;
    }
    EXPECT_EQ(s.background(79, 1), 0);
    EXPECT_EQ(s.text(5, 5, 17), "Instructions Menu");
    EXPECT_EQ(s.colour(5, 5), 15);
    const char* items[] = {"How to play Tangoryl", "How to set up Tangoryl",
                           "Updates for version 1.02", "Information about Quorin Software"};
    for (int k = 0; k < 4; ++k) {
        const int row = 7 + k;
        EXPECT_EQ(s.text(7, row, 3), std::to_string(k + 1) + ". ");
        EXPECT_EQ(s.colour(7, row), 11);
        EXPECT_EQ(s.row_text(row), "      " + std::to_string(k + 1) + ". " + items[k]);
        EXPECT_EQ(s.colour(10, row), 7);
    }
    EXPECT_EQ(s.colour(33, 9), 7) << "the version in the item's colour";
    EXPECT_EQ(s.text(2, 23, 77),
              "You can abort information screens by pressing any key while text is printing.");
    EXPECT_EQ(s.colour(2, 23), 8);
    EXPECT_EQ(s.text(7, 13, 8), "[1-4,Q] ");
    EXPECT_EQ(s.colour(7, 13), 2);

    // After Q the screen is clear.
    EXPECT_TRUE(rig.screen().blank(1, 1, 80));
    EXPECT_TRUE(rig.screen().blank(1, 13, 80));
}

TEST_F(Menu, VersionFollowsTheItemTextWithoutAColourOfItsOwn) {
    rig.console.type("Q");
    ASSERT_TRUE(run_menu());
    EXPECT_NE(rig.written().find("\x1b[9;7H\x1b[0;1;36;40m3. \x1b[0;37;40mUpdates for version "
                                 "1.02\x1b[10;7H"),
              std::string::npos);
}

struct ChoiceCase {
    const char* what;
    std::string keys;
    const char* file;
};

void PrintTo(const ChoiceCase& c, std::ostream* out) {
    *out << c.what;
}

class MenuChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(MenuChoice, OpensItsDocument) {
    Rig rig;
    rig.console.type(GetParam().keys);
    rig.console.type(" Q");  // the prompt under "Cannot find", then leave
    ASSERT_TRUE(run::instructions_menu(rig.term, rig.files));
    EXPECT_NE(rig.written().find(std::string("Cannot find ") + GetParam().file), std::string::npos);
    EXPECT_EQ(count_of(rig.written(), "Cannot find "), 1u);
    EXPECT_TRUE(rig.console.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Menu, MenuChoice,
    ::testing::Values(ChoiceCase{"Key1", "1", "TANGORYL.DOC"}, ChoiceCase{"Key2", "2", "SETUP.DOC"},
                      ChoiceCase{"Key3", "3", "UPDATES.DOC"}, ChoiceCase{"Key4", "4", "QUORIN.DOC"},
                      ChoiceCase{"End", std::string("\0\x4F", 2), "TANGORYL.DOC"},
                      ChoiceCase{"Down", std::string("\0\x50", 2), "SETUP.DOC"},
                      ChoiceCase{"PgDn", std::string("\0\x51", 2), "UPDATES.DOC"},
                      ChoiceCase{"Left", std::string("\0\x4B", 2), "QUORIN.DOC"}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return info.param.what; });

TEST_F(Menu, EnterAndOtherKeysDoNothingAndSlashDrawsTheMenuAgain) {
    rig.console.type("\r5x0");
    rig.console.type_key(71);  // Home is 7 on the keypad: not an item
    rig.console.type("Q");
    ASSERT_TRUE(run_menu());
    EXPECT_EQ(menus_drawn(), 1u);
    EXPECT_EQ(rig.written().find("Cannot find"), std::string::npos);

    Rig again;
    again.console.type("/q");
    ASSERT_TRUE(run::instructions_menu(again.term, again.files));
    EXPECT_EQ(count_of(again.written(), "Instructions Menu"), 2u);
    EXPECT_EQ(again.written().find("Cannot find"), std::string::npos);
}

TEST_F(Menu, DocumentIsShownAndTheMenuComesBack) {
    rig.files.files["QUORIN.DOC"] = "About us\n";
    rig.console.type("4");
    press_at_prompts(rig.console, 1);
    rig.console.type("Q");
    ASSERT_TRUE(run_menu());
    const auto screens = screens_at_prompts(rig.written());
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0].row_text(1), "About us");
    EXPECT_EQ(menus_drawn(), 2u);
}

TEST_F(Menu, KeyThatStopsADocumentActsAsTheNextChoice) {
    rig.files.files["TANGORYL.DOC"] = numbered_lines(1, 60);
    rig.console.type("1");
    rig.console.type("2", 80);  // pressed while TANGORYL.DOC prints
    rig.console.type(" Q");
    ASSERT_TRUE(run_menu());
    const std::string& out = rig.written();
    EXPECT_NE(out.find("Line 03"), std::string::npos);
    EXPECT_EQ(out.find("Line 22"), std::string::npos);
    EXPECT_EQ(count_of(out, PROMPT), 1u) << "only the one under Cannot find";
    EXPECT_NE(out.find("Cannot find SETUP.DOC"), std::string::npos);
    EXPECT_EQ(menus_drawn(), 3u);
    EXPECT_TRUE(rig.console.empty());
}

TEST_F(Menu, QuitPressedWhileADocumentPrintsLeavesTheMenu) {
    rig.files.files["TANGORYL.DOC"] = numbered_lines(1, 60);
    rig.console.type("1");
    rig.console.type("Q", 80);
    ASSERT_TRUE(run_menu());
    EXPECT_EQ(count_of(rig.written(), PROMPT), 0u);
    EXPECT_EQ(menus_drawn(), 2u);
    EXPECT_TRUE(rig.console.empty());
}

TEST_F(Menu, OtherKeyThatStopsADocumentIsDroppedByTheMenu) {
    rig.files.files["TANGORYL.DOC"] = numbered_lines(1, 60);
    rig.console.type("1");
    rig.console.type("x", 80);
    rig.console.type("q");
    ASSERT_TRUE(run_menu());
    EXPECT_EQ(count_of(rig.written(), PROMPT), 0u);
    EXPECT_EQ(menus_drawn(), 2u);
}

// A lost line in the menu, or in a document or message opened from it, ends the menu at once:
// it is not drawn again and nothing is written after the wait that found the line gone.
TEST(MenuLineGone, EndsTheMenuWithNothingWrittenAfter) {
    struct Case {
        const char* what;
        std::string typed;
        std::size_t menus;
    };
    const Case cases[] = {
        {"at the choice", "", 1},      {"after ignored keys", "x\r5", 1},
        {"after a slash", "/", 2},     {"in a document", "4", 1},
        {"under Cannot find", "2", 1}, {"after a document", std::string("4") + " ", 2}};
    for (const Case& c : cases) {
        Rig rig;
        rig.files.files["QUORIN.DOC"] = "About us\n";
        rig.console.type(c.typed);
        std::string at_wait;
        rig.console.on_line_gone = [&] { at_wait = rig.output.bytes() + rig.term.pending; };
        EXPECT_FALSE(run::instructions_menu(rig.term, rig.files)) << c.what;
        EXPECT_EQ(rig.output.bytes() + rig.term.pending, at_wait) << c.what;
        EXPECT_EQ(count_of(at_wait, "Instructions Menu"), c.menus) << c.what;
        EXPECT_EQ(rig.files.texts_open, 0) << c.what;
    }
}

// --- The documents that come with the program ---

class Document : public ::testing::TestWithParam<const char*> {
  protected:
    std::string bytes;
    void SetUp() override {
        const char* data = std::getenv("TANGORYL_DATA");
        ASSERT_NE(data, nullptr) << "TANGORYL_DATA names the data folder";
        std::ifstream in(std::string(data) + "/" + GetParam(), std::ios::binary);
        ASSERT_TRUE(in) << GetParam();
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> result;
        std::string line;
        for (const char c : bytes) {
            if (c == '\n') {
                result.push_back(line);
                line.clear();
            } else if (c != '\r') {
                line += c;
            }
        }
        if (!line.empty()) {
            result.push_back(line);
        }
        return result;
    }
};

TEST_P(Document, IsPlainTextOfShortLines) {
    ASSERT_FALSE(bytes.empty());
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        const auto c = static_cast<unsigned char>(bytes[k]);
        const bool line_end =
            c == '\n' || (c == '\r' && k + 1 < bytes.size() && bytes[k + 1] == '\n');
        ASSERT_TRUE(line_end || (c >= 32 && c < 127)) << "byte " << k << " is " << int(c);
    }
    EXPECT_EQ(bytes.back(), '\n') << "the last line is ended";
    const auto all = lines();
    for (std::size_t n = 0; n < all.size(); ++n) {
        EXPECT_LT(all[n].size(), 80u) << "line " << n + 1 << ": " << all[n];
        EXPECT_TRUE(all[n].empty() || all[n].back() != ' ') << "line " << n + 1;
    }
}

// Pages break between paragraphs: every page but the last ends with a blank line and the next
// begins with text, and the last page holds text, so no page of fill alone follows.
TEST_P(Document, PagesBreakBetweenParagraphs) {
    const auto all = lines();
    ASSERT_FALSE(all.empty());
    EXPECT_NE(all.size() % PAGE_ROWS, 0u) << "a last page of fill alone";
    EXPECT_FALSE(all.front().empty());
    for (std::size_t end = PAGE_ROWS; end < all.size(); end += PAGE_ROWS) {
        EXPECT_TRUE(all[end - 1].empty()) << "line " << end << " ends a page: " << all[end - 1];
        EXPECT_FALSE(all[end].empty()) << "line " << end + 1 << " begins a page";
    }
}

TEST_P(Document, PagesThroughAsMeant) {
    Rig rig;
    rig.files.files[GetParam()] = bytes;
    const std::size_t pages = (lines().size() + PAGE_ROWS - 1) / PAGE_ROWS;
    press_at_prompts(rig.console, pages);
    ASSERT_TRUE(run::page_document(rig.term, rig.files, GetParam()));
    const auto screens = screens_at_prompts(rig.written());
    ASSERT_EQ(screens.size(), pages);
    const auto all = lines();
    for (std::size_t p = 0; p < pages; ++p) {
        expect_page_shape(screens[p]);
        for (std::size_t r = 0; r < PAGE_ROWS && p * PAGE_ROWS + r < all.size(); ++r) {
            std::string shown = screens[p].row_text(static_cast<int>(r) + 1);
            EXPECT_EQ(shown, all[p * PAGE_ROWS + r]) << GetParam() << " page " << p + 1;
        }
    }
    EXPECT_TRUE(rig.console.empty());
}

INSTANTIATE_TEST_SUITE_P(Documents, Document,
                         ::testing::Values("TANGORYL.DOC", "SETUP.DOC", "UPDATES.DOC",
                                           "QUORIN.DOC"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name(info.param);
                             return name.substr(0, name.find('.'));
                         });

}  // namespace

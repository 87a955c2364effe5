// The commands of a turn: their keys in both phases, the key help, chat mode
// and the quit question.
#include "game/commands.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/board_screen.h"
#include "game/play.h"
#include "game/turns.h"
#include "game_rig.h"
#include "terminal/news_source.h"
#include "terminal/screen.h"

namespace {

using game::Cell;
using game::GameEnd;
using game::Side;
using testing_support::end_of;
using testing_support::GameRig;
using testing_support::still_waiting;
using testing_support::VirtualScreen;

// Widens a text with spaces to the width of the screen slice it is compared with. resize also
// cuts, so a text longer than the width loses its end. padded("", 20) is twenty spaces, which the
// tests use for a blanked stretch.
std::string padded(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

// --- The command keys ---------------------------------------------------------------------

// Each command key does its command in both phases, whichever case its letter is typed in.
TEST(CommandTable, EachKeyActsInBothPhases) {
    // x and y give the column and row where the shown text begins. The number of columns read is
    // strlen of that text, which holds because each of these texts is plain ASCII, one byte to a
    // column.
    struct Case {
        const char* key;
        const char* shows;  // what the command puts on the screen
        int x, y;
    };
    const Case cases[] = {
        {"?", "7 8 9", 2, 19},
        {"C", " Chat mode on. [*] to exit.", 2, 23},
        {"c", " Chat mode on. [*] to exit.", 2, 23},
        {"S", "Speed mode ON", 33, 24},
        {"s", "Speed mode ON", 33, 24},
    };
    // The jumping pass types "5" before the command key. The 5 chooses Blue's piece under the
    // cursor at (0,0), so the turn is in the Jump phase when the command comes. Each case gets a
    // fresh rig, so nothing one command writes can satisfy the check of another.
    for (const bool jumping : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (jumping ? "Jump" : "Move") << " phase, " << c.key);
            GameRig rig;
            rig.settings.players = 2;
            rig.set_board({"BR......", "........", "........", "........", "........", "........"});
            rig.console.type(jumping ? std::string("5") + c.key : std::string(c.key));
            const std::optional<testing_support::Ended> end =
                end_of(game::human_turn(rig.g, Side::blue));
            // No key follows the command, so the turn ends when the keys run out, which comes back
            // as line_gone. For C this happens inside chat mode, and the stop has to pass out
            // through the turn.
            EXPECT_EQ(end, terminal::Stop::line_gone);
            EXPECT_EQ(rig.screen().text(c.x, c.y, static_cast<int>(std::strlen(c.shows))), c.shows);
            // The prompt on row 17 shows that the command left the phase alone: a piece chosen
            // before the key is still chosen after it.
            EXPECT_EQ(rig.screen().text(2, 17, 10), jumping ? "Jump [#,?]" : "Move [#,?]");
        }
        // Redraw is checked apart from the table because it leaves no text of its own. One
        // clearing of the screen and a board on it equal to the board in memory stand for it.
        for (const char* key : {"R", "r"}) {
            SCOPED_TRACE(testing::Message() << (jumping ? "Jump" : "Move") << " phase, " << key);
            GameRig rig;
            rig.settings.players = 2;
            rig.set_board({"BR......", "........", "........", "........", "........", "........"});
            rig.console.type(jumping ? std::string("5") + key : std::string(key));
            EXPECT_TRUE(still_waiting(rig, game::human_turn(rig.g, Side::blue)));
            EXPECT_EQ(rig.screen().clears, 1);
            EXPECT_EQ(rig.board_on_screen(), rig.board_rows());
        }
        // Q is the one command here that differs by phase. In the Jump phase it gives up the
        // chosen piece, so the question's twenty columns stay blank and the prompt is back to
        // Move.
        for (const char* key : {"Q", "q"}) {
            SCOPED_TRACE(testing::Message() << (jumping ? "Jump" : "Move") << " phase, " << key);
            GameRig rig;
            rig.settings.players = 2;
            rig.set_board({"BR......", "........", "........", "........", "........", "........"});
            rig.console.type(jumping ? std::string("5") + key : std::string(key));
            EXPECT_TRUE(still_waiting(rig, game::human_turn(rig.g, Side::blue)));
            // The Move phase asks; the Jump phase goes back to the Move phase.
            EXPECT_EQ(rig.screen().text(30, 24, 20),
                      jumping ? padded("", 20) : "Quit. Are you sure? ");
            EXPECT_EQ(rig.screen().text(2, 17, 10), "Move [#,?]");
        }
    }
}

// --- Key help -------------------------------------------------------------------------------

TEST(KeyHelp, StandsInTheMoversPanelInItsColours) {
    // The panels mirror each other. Blue's keypad takes columns 2 to 6 with the words from 9;
    // Red's words start at 67 with the keypad in columns 74 to 78. Each side has a bright colour c
    // and a darker one d.
    struct Case {
        Side side;
        int keypad_x;
        int words_x;
        int c;  // digits and first letters
        int d;  // the rest of each word
    };
    for (const Case& k : {Case{Side::blue, 2, 9, 9, 1}, Case{Side::red, 74, 67, 12, 4}}) {
        SCOPED_TRACE(testing::PrintToString(k.side));
        GameRig rig;
        game::show_key_help(rig.term, k.side);
        const VirtualScreen& s = rig.screen();

        EXPECT_EQ(s.text(k.keypad_x, 19, 5), "7 8 9");
        // The 5 counts screen columns, not bytes: the square takes several bytes in UTF-8 but one
        // column.
        EXPECT_EQ(s.text(k.keypad_x, 20, 5), "4 ■ 6");
        EXPECT_EQ(s.text(k.keypad_x, 21, 5), "1 2 3");
        for (int dx = 0; dx < 5; ++dx) {
            EXPECT_EQ(s.colour(k.keypad_x + dx, 19), k.c);
            EXPECT_EQ(s.colour(k.keypad_x + dx, 21), k.c);
        }
        EXPECT_EQ(s.colour(k.keypad_x, 20), k.c);
        EXPECT_EQ(s.colour(k.keypad_x + 1, 20), k.c);
        // Only the square and the space after it are in colour 8. The space before it still has
        // the digits' colour, so these checks also fix where in the row the colour changes.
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
            // The limits come from the widths drawn. The keypad is five columns wide and the
            // longest word, Redraw, is six: Blue's words end at 9 + 5 = 14 and Red's at 67 + 5 =
            // 72. A move of a block or a longer word has to change these numbers too.
            if (k.side == Side::blue) {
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

// The second drawing starts from the cursor and colours the first one left behind. Equal bytes
// mean that the help sets all it needs itself and does not build on that state. forget_output
// drops the first drawing so that the second is compared alone.
TEST(KeyHelp, DrawnAgainUnchangedEachTime) {
    GameRig rig;
    game::show_key_help(rig.term, Side::red);
    const std::string first = rig.written();
    rig.forget_output();
    game::show_key_help(rig.term, Side::red);
    EXPECT_EQ(rig.written(), first);
}

// --- Chat mode ------------------------------------------------------------------------------

struct ChatRig : GameRig {
    // True means that chat mode ended by itself, on a line beginning with an asterisk. False means
    // that it was stopped because the keys ran out or the line went. chat("") adds no keys and
    // runs on what the test queued before.
    bool chat(std::string_view typed) {
        console.type(typed);
        return game::chat_mode(term, g.chat).has_value();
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
    // The two chat rows as a chat leaves them: their text, the cyan band, the caller's black
    // and nothing written outside columns 2 to 79.
    void expect_band(const char* row_23, const char* row_24) {
        // The 78 columns of a band row are a margin space in column 2, up to 76 characters in
        // columns 3 to 78, and a space in column 79. That is why the expected texts of the cases
        // begin with a space.
        EXPECT_EQ(band(23), padded(row_23, 78));
        EXPECT_EQ(band(24), padded(row_24, 78));
        EXPECT_TRUE(band_has_background(23, 3));
        EXPECT_TRUE(band_has_background(24, 3));
        EXPECT_EQ(screen().colour(3, 23), 0);
        EXPECT_EQ(screen().colour(3, 24), 0);
        EXPECT_TRUE(screen().writes_at(1, 23).empty());
        EXPECT_TRUE(screen().writes_at(80, 24).empty());
    }
};

// One run of chat mode from a fresh rig: the keys typed, then both rows and the cursor's row at
// the moment the keys ran out.
struct ChatCase {
    const char* typed;
    const char* row_23;  // from column 2
    const char* row_24;
    int cursor_row;  // where the next line is typed
};

TEST(ChatMode, LinesAlternateBetweenTheTwoRows) {
    for (const ChatCase& c : {
             // Typing starts on row 24, under the header on row 23, and Enter moves it to the
             // other row, which is cleared. With "first\rsecond\rthird", first goes on 24, second
             // clears the header and goes on 23, and third replaces first on 24. So row 23 holds
             // second, row 24 holds third, and the cursor is on 24.
             ChatCase{"", " Chat mode on. [*] to exit.", "", 24},
             ChatCase{"first\r", "", " first", 23},
             ChatCase{"first\rsecond\r", " second", "", 24},
             ChatCase{"first\rsecond\rthird", " second", " third", 24},
             ChatCase{"first\rsecond\rthird\rfourth", " fourth", " third", 23},
             ChatCase{"ab\bc\r", "", " ac", 23},
         }) {
        SCOPED_TRACE(c.typed);
        ChatRig rig;
        EXPECT_FALSE(rig.chat(c.typed)) << "still chatting when the keys ran out";
        EXPECT_TRUE(rig.quiet_since_line_went());
        rig.expect_band(c.row_23, c.row_24);
        EXPECT_EQ(rig.screen().cursor_row(), c.cursor_row);
    }
}

TEST(ChatMode, APasteGoesOutInOneWriteWithTheBytesOfKeysTypedOneByOne) {
    // The paste mixes what could make the two ways differ: two lines, backspaces, a line of 90
    // characters that is cut at 76, and the asterisk line that ends chat mode.
    const std::string paste =
        "first line\rsecond, with a typo\b\bo\r" + std::string(90, 'z') + "\rlast\r*\r";
    ChatRig pasted;
    pasted.console.type(paste + "#");  // "#": the key after chat mode, already waiting
    ChatRig typed;
    for (const char c : paste) {
        // The second argument is the number of looks that find nothing before the key is there.
        // With 1, chat mode meets an empty console before each key and has to send what it has so
        // far.
        typed.console.type(std::string(1, c), 1);  // each key after a look that finds none
    }
    typed.console.type("#", 1);
    EXPECT_TRUE(game::chat_mode(pasted.term, pasted.g.chat));
    EXPECT_TRUE(game::chat_mode(typed.term, typed.g.chat));
    // This has to be checked before written() is called below, because that call sends what is
    // still held back. It accounts for the single write counted after it.
    EXPECT_TRUE(pasted.output.writes.empty()) << "nothing went out while keys were waiting";
    EXPECT_EQ(pasted.written(), typed.written()) << "the same bytes either way";
    EXPECT_EQ(pasted.output.writes.size(), 1u);
    // The paste is 132 keys, so the bound is 66 writes. It is well under one per key because some
    // keys, such as the 14 z's past the 76th, add nothing to the row.
    EXPECT_GT(typed.output.writes.size(), paste.size() / 2) << "a write per key typed alone";
    // Chat mode stops reading at the Enter of the asterisk line. A key typed ahead belongs to
    // whatever reads next and must still be in the console.
    EXPECT_EQ(pasted.console.read(0), platform::character_key('#'));
}

TEST(ChatMode, ALineBeginningWithAnAsteriskEndsItOnEitherRow) {
    // The number of Enters before the asterisk decides the row: "*\r" ends on row 24, "hello\r*\r"
    // on row 23, and two lines before it bring it back to row 24. Text after the asterisk makes no
    // difference.
    for (const char* typed : {"*\r", "*bye\r", "hello\r*\r", "one\rtwo\r* and more\r"}) {
        SCOPED_TRACE(typed);
        ChatRig rig;
        EXPECT_TRUE(rig.chat(typed));
        EXPECT_TRUE(rig.console.empty());
        // Both rows are wiped whichever one the last line was typed on, and to black rather than
        // to the cyan of the band.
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
    // An asterisk counts only as the very first character, so a space before it is enough to make
    // an ordinary line. Empty lines are ordinary too, however many follow each other.
    for (const char* typed : {"\r", "a*\r", " *\r", "\r\r\r"}) {
        SCOPED_TRACE(typed);
        ChatRig rig;
        EXPECT_FALSE(rig.chat(typed));
        EXPECT_TRUE(rig.quiet_since_line_went());
        EXPECT_TRUE(rig.band_has_background(23, 3));
    }
}

TEST(ChatMode, LinesStopAtSeventySixCharacters) {
    ChatRig rig;
    // Of 80 characters the first 76 fill columns 3 to 78 and the other four are dropped. They
    // neither wrap to the other row nor take the margin in column 79.
    EXPECT_FALSE(rig.chat(std::string(80, 'x')));
    EXPECT_EQ(rig.screen().text(3, 24, 76), std::string(76, 'x'));
    EXPECT_EQ(rig.screen().glyph(79, 24), ' ');
    EXPECT_EQ(rig.screen().background(79, 24), 3);
    EXPECT_EQ(rig.screen().cursor_row(), 24);
}

TEST(ChatMode, CarrierLossEndsItWithNothingMoreWritten) {
    ChatRig rig;
    rig.go_remote(4);
    rig.console.type("hi\r");
    // This line would end chat mode, but it is held back for 1000 looks, so the carrier is gone
    // long before it could be read.
    rig.console.type("*\r", 1000);
    rig.carrier.drop_after = 6;  // the two reads around each of the first three keys
    EXPECT_FALSE(game::chat_mode(rig.term, rig.g.chat));
    EXPECT_TRUE(rig.quiet_since_line_went()) << "nothing written after the line went";
    EXPECT_TRUE(rig.band_has_background(23, 3)) << "the band stays as the line left it";
    EXPECT_EQ(rig.band(24), padded(" hi", 78));
}

// The empty line is the edge case: it has no first character to look at and must give false.
TEST(ChatMode, ChatExitLooksAtTheFirstCharacterOnly) {
    struct Case {
        const char* line;
        bool expected;
    };
    for (const Case& c : {Case{"*", true}, Case{"**", true}, Case{"*abc", true}, Case{"", false},
                          Case{"a*", false}, Case{" *", false}, Case{"x", false}}) {
        EXPECT_EQ(game::is_chat_exit(c.line), c.expected) << '"' << c.line << '"';
    }
}

// --- Chat lines from elsewhere --------------------------------------------------------------

// Chat lines that a test sends through a socket pair, each ended by a line feed, shown as they
// come; and the lines the caller entered in chat mode.
class ScriptedChatLines : public terminal::NewsSource, public game::ChatHearer {
  public:
    // The pair works in one direction: send() writes to ends_[1] and take_news() reads from
    // ends_[0]. A real descriptor is used so that the console can wait on it along with the keys.
    explicit ScriptedChatLines(game::ChatState& chat) : chat_(chat) {
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends_), 0);
    }
    ~ScriptedChatLines() override {
        ::close(ends_[0]);
        ::close(ends_[1]);
    }
    // Each object closes its two descriptors when it goes, so a copy would close them a second
    // time. This also keeps the rigs that hold one from being copied, which would leave their
    // pointers on the old rig.
    ScriptedChatLines(const ScriptedChatLines&) = delete;
    ScriptedChatLines& operator=(const ScriptedChatLines&) = delete;

    int handle() const { return ends_[0]; }
    void send(std::string_view lines) {
        EXPECT_EQ(::write(ends_[1], lines.data(), lines.size()),
                  static_cast<ssize_t>(lines.size()));
    }

    // Reads without waiting: with nothing sent, recv returns a negative count and nothing is
    // added. Bytes are gathered in arrived_ and shown only up to a line feed, so a line that came
    // in part waits for its end. "one\ntwo\n" gives two calls of show_chat_line, in order. The
    // empty result lets the terminal carry on.
    std::optional<terminal::Stop> take_news(terminal::Terminal& t) override {
        char buffer[4096];
        const ssize_t got = ::recv(ends_[0], buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) {
            arrived_.append(buffer, static_cast<std::size_t>(got));
        }
        for (std::size_t end = arrived_.find('\n'); end != std::string::npos;
             end = arrived_.find('\n')) {
            game::show_chat_line(t, chat_, sender, arrived_.substr(0, end));
            arrived_.erase(0, end + 1);
        }
        return std::nullopt;
    }
    bool news_for_waiter() const override { return false; }
    void chat_line_entered(std::string_view line) override { entered.emplace_back(line); }

    // What chat mode handed to its hearer, in order. Tests compare it with the lines ended by
    // Enter; text still being typed must not be in it.
    std::vector<std::string> entered;
    // Put before each arriving line as "Bob: hello". Tests that leave it unset expect the line
    // without a name.
    std::string sender;

  private:
    game::ChatState& chat_;
    int ends_[2] = {-1, -1};
    std::string arrived_;
};

// The base class is built first, then news, then the constructor's body runs. So g.chat exists
// when news takes its reference, and the socket is open when its handle is given to the console.
struct NewsChatRig : ChatRig {
    NewsChatRig() {
        term.news = &news;
        g.chat.hearer = &news;
        console.also_wait_for({news.handle()});
    }
    ScriptedChatLines news{g.chat};
};

// The caller types a line in two parts, and chat lines come between them.
struct ArrivingCase {
    const char* name;
    const char* before;  // typed before the lines come
    const char* lines;   // each ended by a line feed
    const char* after;
    const char* row_23;  // from column 2
    const char* row_24;
    int cursor_column;
    int cursor_row;
};

TEST(ChatLinesFromElsewhere, InChatModeStandOnTheRowNotTypedOn) {
    const std::string long_line(90, 'L');
    // The first and last cases type on row 24. In the second, Enter after "first" has moved typing
    // to row 23, so "Noted" replaces "first" on row 24. Where several lines come at once they
    // share the one free row and the last is left. The cursor stands just past the typed text:
    // "second" starts in column 3, so the cursor is in 3 + 6 = 9.
    const ArrivingCase cases[] = {
        {"typing on row 24", "hel", "Hello from the operator\n", "lo", " Hello from the operator",
         " hello", 8, 24},
        {"typing on row 23", "first\rsec", "Noted\n", "ond", " second", " Noted", 9, 23},
        {"several at once", "ab", "one\ntwo\nthree\n", "c", " three", " abc", 6, 24},
        {"cut short, no characters shown as such", "x", "tab\there\x7f\n", "y", " tab?here?", " xy",
         5, 24},
    };
    for (const ArrivingCase& c : cases) {
        SCOPED_TRACE(c.name);
        NewsChatRig rig;
        rig.console.type(c.before);
        rig.news.send(c.lines);
        // The three empty looks before the rest of the keys give the terminal its chance to take
        // the news in the middle of the typed line.
        rig.console.type(c.after, 3);
        EXPECT_FALSE(rig.chat(""));
        const std::string& bytes = rig.written();
        // Finds the start of the last line sent. The search backwards starts before the closing
        // line feed; for "one\ntwo\nthree\n" it finds the one at index 7 and the line starts at 8.
        // With a single line it finds nothing, and npos + 1 wraps to 0, the start of the text.
        const std::string last_line = std::string(c.lines).substr(
            std::string(c.lines).rfind('\n', std::strlen(c.lines) - 2) + 1, 4);
        // Three characters are enough to find the line, and they stop short of the tab in the last
        // case, which is shown as a question mark. If the line was not shown at all, find gives
        // npos and the comparison fails as well.
        EXPECT_LT(bytes.find(last_line.substr(0, 3)), bytes.rfind(c.after))
            << "the lines came while the caller was typing";
        rig.expect_band(c.row_23, c.row_24);
        EXPECT_EQ(rig.screen().cursor_column(), c.cursor_column);
        EXPECT_EQ(rig.screen().cursor_row(), c.cursor_row);
        EXPECT_EQ(rig.term.foreground, 0) << "the caller types on in black on cyan";
        EXPECT_EQ(rig.term.background, 3);
        // Each Enter in the first part is one line handed on. That is 1 for "first\rsec" and 0 for
        // the others, so an arriving line sent back out again would be noticed.
        EXPECT_EQ(rig.news.entered.size(), static_cast<std::size_t>(std::count(
                                               c.before, c.before + std::strlen(c.before), '\r')))
            << "only lines the caller entered went elsewhere";
    }
    NewsChatRig rig;
    rig.console.type("a");
    rig.news.send(long_line + "\n");
    rig.console.type("b", 3);
    EXPECT_FALSE(rig.chat(""));
    std::string shown(1, ' ');
    shown += long_line.substr(0, 76);
    EXPECT_EQ(rig.band(23), padded(shown, 78));
}

TEST(ChatLinesFromElsewhere, AreNamedByTheirSender) {
    for (const char* sender : {"Sysop", "Bob"}) {
        SCOPED_TRACE(sender);
        NewsChatRig rig;
        rig.news.sender = sender;
        rig.console.type("a");
        rig.news.send("hello\n");
        rig.console.type("b", 3);
        EXPECT_FALSE(rig.chat(""));
        rig.expect_band((" " + std::string(sender) + ": hello").c_str(), " ab");
    }
}

TEST(ChatLinesFromElsewhere, OutsideChatModeAreANoticeTheNextKeyTakesAway) {
    // Both inputs end in the same line, so the same screen is expected: of several lines that come
    // together, the last is the one left in the notice.
    for (const char* lines : {"Hello there\n", "first\nsecond\nHello there\n"}) {
        SCOPED_TRACE(lines);
        NewsChatRig rig;
        // Row 23 is filled in colour 12 so that it can be seen whether taking the notice away
        // brings back both text and colour. The cursor and colours set next must come through
        // unchanged too.
        terminal::put_text_at(rig.term, 1, 23, 12, std::string(80 - 1, '='));
        terminal::goto_xy(rig.term, 40, 10);
        terminal::set_color(rig.term, 14, 1);
        rig.news.send(lines);
        rig.console.type("k", 3);
        EXPECT_EQ(terminal::read_key(rig.term), platform::character_key('k'));
        // What went out before the key came, and what stands after it.
        VirtualScreen shown;
        // This copy of the screen is fed before rig.screen() is called, which also takes in the
        // output not yet sent. The notice is visible in the one and gone from the other.
        shown.feed(rig.output.bytes());
        // The notice is centred in 79 columns: 11 characters leave 68, so 34 on each side, and the
        // text stands in columns 35 to 45.
        EXPECT_EQ(shown.row_text(23), std::string(34, '=') + "Hello there" + std::string(34, '='));
        for (int x = 35; x < 46; ++x) {
            EXPECT_EQ(shown.colour(x, 23), 0) << x;
            EXPECT_EQ(shown.background(x, 23), 3) << x;
        }
        EXPECT_EQ(shown.cursor_column(), 40);
        EXPECT_EQ(shown.cursor_row(), 10);
        const VirtualScreen& after = rig.screen();
        EXPECT_EQ(after.row_text(23), std::string(79, '='));
        EXPECT_EQ(after.colour(40, 23), 12);
        EXPECT_EQ(after.background(40, 23), 0);
        EXPECT_EQ(after.cursor_column(), 40);
        EXPECT_EQ(after.cursor_row(), 10);
        EXPECT_EQ(rig.term.foreground, 14);
        EXPECT_EQ(rig.term.background, 1);
    }
}

TEST(ChatLinesFromElsewhere, AfterChatModeEndsAreANoticeAgain) {
    NewsChatRig rig;
    rig.console.type("*\r");
    EXPECT_TRUE(game::chat_mode(rig.term, rig.g.chat));
    EXPECT_FALSE(rig.g.chat.on);
    rig.news.send("later\n");
    rig.console.type("k", 3);
    EXPECT_EQ(terminal::read_key(rig.term), platform::character_key('k'));
    VirtualScreen shown;
    shown.feed(rig.output.bytes());
    // Five characters centred in 79 columns leave 37 before them, so the notice begins in column
    // 38.
    EXPECT_EQ(shown.text(38, 23, 5), "later");
    EXPECT_EQ(shown.background(38, 23), 3);
    EXPECT_TRUE(rig.screen().blank(2, 23, 78)) << "taken away with the key";
}

// --- The last two lines ---------------------------------------------------------------------

// A step of a chat: lines of the others arrive (each ended by a line feed), then the caller types.
struct ChatStep {
    const char* lines;
    const char* keys;
};

// Runs chat mode through the steps, one after the other, until the keys run out.
class ChatThrough {
  public:
    // The whole chat runs inside the constructor; when it returns, the steps are used up. The
    // first step is started by the console running empty, since chat("") types nothing.
    ChatThrough(NewsChatRig& rig, std::vector<ChatStep> steps)
        : rig_(rig), steps_(std::move(steps)) {
        rig_.console.on_empty = [this] { next(); };
        EXPECT_FALSE(rig_.chat("")) << "still chatting when the keys ran out";
        // The hook holds a pointer to this object, which is gone soon after the chat while the rig
        // lives on, so it has to be taken off the console here.
        rig_.console.on_empty = nullptr;
    }

  private:
    void next() {
        // With no step left the hook adds no keys and is not set again. The console stays empty,
        // and that is what ends chat mode.
        if (step_ == steps_.size()) {
            return;
        }
        const ChatStep& s = steps_[step_++];
        rig_.news.send(s.lines);
        rig_.console.type(s.keys, 3);  // the lines are shown before the keys come
        // The hook serves one step, so each step sets it for the next. A step without keys only
        // lets its lines be shown.
        rig_.console.on_empty = [this] { next(); };
    }

    NewsChatRig& rig_;
    std::vector<ChatStep> steps_;
    std::size_t step_ = 0;
};

void chat_through(NewsChatRig& rig, const std::vector<ChatStep>& steps) {
    const ChatThrough run(rig, steps);
}

struct LastTwoCase {
    const char* name;
    std::vector<ChatStep> steps;
    const char* row_23;  // from column 2
    const char* row_24;
    int cursor_column;
    int cursor_row;
};

TEST(ChatRows, TheLastTwoLinesStayReadableWhoeverSentThem) {
    // An arriving line takes the row being typed on if nothing is typed there, and typing moves to
    // the other row, whose old text stays until a key comes. After "hi\r", hello lands on 23 and
    // the cursor goes back to 24 with hi still on it; typing ok then replaces hi. If something is
    // typed, the arriving line takes the other row. For "three at once" the rows go 24, 23, 24, so
    // one is overwritten by three.
    const LastTwoCase cases[] = {
        {"own line then incoming", {{"", "hi\r"}, {"hello\n", ""}}, " Bob: hello", " hi", 3, 24},
        {"own line, incoming, then typing again",
         {{"", "hi\r"}, {"hello\n", "ok"}},
         " Bob: hello",
         " ok",
         5,
         24},
        {"the answer to an incoming line keeps it",
         {{"", "hi\r"}, {"hello\n", "ok\r"}},
         " Bob: hello",
         " ok",
         3,
         23},
        {"incoming then own", {{"hello\n", "hi"}}, " hi", " Bob: hello", 5, 23},
        {"incoming then own, entered", {{"hello\n", "hi\r"}}, " hi", " Bob: hello", 3, 24},
        {"incoming before anything",
         {{"hello\n", ""}},
         " Chat mode on. [*] to exit.",
         " Bob: hello",
         3,
         23},
        {"three lines: the oldest goes",
         {{"", "hi\r"}, {"one\n", ""}, {"two\n", ""}},
         " Bob: one",
         " Bob: two",
         3,
         23},
        {"three at once", {{"one\ntwo\nthree\n", ""}}, " Bob: two", " Bob: three", 3, 23},
        {"own lines alone alternate as ever", {{"", "one\rtwo\rthree\r"}}, "", " three", 3, 23},
        {"a line erased to nothing gives its row up",
         {{"", "ab\b\b"}, {"hello\n", "x"}},
         " x",
         " Bob: hello",
         4,
         23},
        {"an empty line entered takes its row, the incoming one stays",
         {{"hello\n", "\r"}},
         "",
         " Bob: hello",
         3,
         24},
    };
    for (const LastTwoCase& c : cases) {
        SCOPED_TRACE(c.name);
        NewsChatRig rig;
        rig.news.sender = "Bob";
        chat_through(rig, c.steps);
        rig.expect_band(c.row_23, c.row_24);
        EXPECT_EQ(rig.screen().cursor_column(), c.cursor_column);
        EXPECT_EQ(rig.screen().cursor_row(), c.cursor_row);
        EXPECT_EQ(rig.term.foreground, 0) << "the caller types on in black on cyan";
        EXPECT_EQ(rig.term.background, 3);
    }
}

TEST(ChatRows, TheOperatorsLineWhileTheCallerTypesLeavesTheLineBeingTyped) {
    NewsChatRig rig;
    rig.news.sender = "Sysop";
    // After "hi\r", "one" lands on row 23 and "ab" replaces hi on row 24. "look here" finds ab
    // half typed, so it goes over "one" instead, and c completes abc. Only hi was ended by Enter,
    // so only hi is handed on.
    chat_through(rig, {{"", "hi\r"}, {"one\n", "ab"}, {"look here\n", "c"}});
    rig.expect_band(" Sysop: look here", " abc");
    EXPECT_EQ(rig.screen().cursor_column(), 6);
    EXPECT_EQ(rig.screen().cursor_row(), 24);
    EXPECT_EQ(rig.news.entered, std::vector<std::string>{"hi"});
}

TEST(ChatRows, ALongLineIsCutToTheBandAndTheCallersLongLineStays) {
    NewsChatRig rig;
    rig.news.sender = "Bob";
    const std::string typed(76, 't');
    // The steps hold bare pointers into temporary strings. That works because the chat is over
    // before the call returns, and the temporaries last until the end of this statement.
    chat_through(rig, {{"", typed.c_str()}, {(std::string(90, 'L') + "\n").c_str(), ""}});
    // The name counts towards the 76 characters of a row: "Bob: " takes 5, which leaves 71 for the
    // line. The caller's full row puts the cursor in column 3 + 76 = 79.
    rig.expect_band((" Bob: " + std::string(71, 'L')).c_str(), (" " + typed).c_str());
    EXPECT_EQ(rig.screen().cursor_column(), 79);
    EXPECT_EQ(rig.screen().cursor_row(), 24);
}

// A warning shown over the band when a line comes stays shown, and goes with the next key.
TEST(ChatRows, ALineThatComesUnderAWarningLeavesTheWarning) {
    NewsChatRig rig;
    rig.news.sender = "Bob";
    const std::string warning = "You have 2 minutes left.";
    // Runs once "hi\r" has been used up, with typing on the empty row 23. The warning is put up
    // first, so the line arrives on a row that is already covered.
    rig.console.on_empty = [&] {
        terminal::show_notice(rig.term, 14, warning);
        rig.news.send("hello there, how is the game going on your side\n");
        rig.console.type("x", 3);
    };
    rig.console.type("hi\r");
    EXPECT_FALSE(rig.chat(""));
    const std::string& bytes = rig.output.bytes();
    const std::size_t line_at = bytes.find("Bob: hello");
    ASSERT_NE(line_at, std::string::npos);
    // The search starts at the chat line because the warning was also written before it. Only a
    // second drawing after the line shows that the warning was put back on top.
    const std::size_t drawn_again = bytes.find(warning, line_at);
    ASSERT_NE(drawn_again, std::string::npos) << "the warning is drawn again over the line";
    VirtualScreen before_key;
    before_key.feed(bytes.substr(0, drawn_again + warning.size()));
    // The 24 characters of the warning stand in columns 29 to 52. The line's beginning in columns
    // 3 to 12 lies clear of them, so both can be read on the same row until the key comes.
    EXPECT_EQ(before_key.text(29, 23, 24), warning) << before_key.dump();
    EXPECT_EQ(before_key.text(3, 23, 10), "Bob: hello");
    rig.expect_band(" Bob: hello there, how is the game going on your side", " x");
    EXPECT_EQ(rig.screen().cursor_column(), 4) << "the caller types on the other row";
    EXPECT_EQ(rig.screen().cursor_row(), 24);
}

// --- Lines of the others during a game -------------------------------------------------------

struct GameChatRig : NewsChatRig {
    // during_game is what makes an arriving line stand on row 23 instead of being a notice that
    // the next key removes. The cursor and colours are set to known values so that a test can see
    // whether showing a line disturbs them.
    GameChatRig() {
        g.chat.during_game = true;
        news.sender = "Sysop";
        terminal::goto_xy(term, 40, 10);
        terminal::set_color(term, 14, 1);
    }
    void read_a_key() {
        // The key comes only after three empty looks, so lines sent before this call are taken and
        // shown first.
        console.type("k", 3);
        EXPECT_EQ(terminal::read_key(term), platform::character_key('k'));
    }
};

TEST(ChatRowsInAGame, ALineOfTheOthersStandsOnRow23AndKeysLeaveIt) {
    GameChatRig rig;
    rig.news.send("first\n");
    rig.read_a_key();
    rig.news.send("Hello there\n");
    rig.read_a_key();
    // The second key is the point of the test: outside a game the first one would already have
    // removed the line.
    rig.read_a_key();
    EXPECT_EQ(rig.band(23), padded(" Sysop: Hello there", 78)) << rig.screen().dump();
    EXPECT_TRUE(rig.band_has_background(23, 3));
    EXPECT_EQ(rig.screen().colour(3, 23), 0);
    EXPECT_TRUE(rig.screen().blank(1, 24, 80)) << "row 24 is left to the prompts";
    EXPECT_EQ(rig.screen().cursor_column(), 40);
    EXPECT_EQ(rig.screen().cursor_row(), 10);
    EXPECT_EQ(rig.term.foreground, 14);
    EXPECT_EQ(rig.term.background, 1);
}

TEST(ChatRowsInAGame, AWarningCoversTheLineForAKeyAndGivesItBack) {
    GameChatRig rig;
    // The text has to be long enough to run under the warning. With the name it fills columns 3 to
    // 58, and the warning covers 29 to 52, so its middle must be restored from what is remembered.
    rig.news.send("Hello there, this is the operator speaking to you\n");
    rig.read_a_key();
    const std::string line = rig.band(23);
    terminal::show_notice(rig.term, 14, "You have 2 minutes left.");
    EXPECT_NE(rig.band(23), line);
    rig.read_a_key();
    EXPECT_EQ(rig.band(23), line);
    EXPECT_TRUE(rig.band_has_background(23, 3));
}

TEST(ChatRowsInAGame, ChatModeKeepsTheLineUnderItsHeader) {
    GameChatRig rig;
    rig.news.send("Hello there\n");
    rig.read_a_key();
    rig.console.type("hi");
    EXPECT_FALSE(game::chat_mode(rig.term, rig.g.chat));
    // On entering chat mode the standing line moves from row 23 to row 24 to make room for the
    // header. Typing then starts on row 23, not 24, and "hi" replaces the header instead of the
    // other's line.
    rig.expect_band(" hi", " Sysop: Hello there");
    EXPECT_EQ(rig.screen().cursor_row(), 23);

    GameChatRig before_a_key;
    before_a_key.news.send("Hello there\n");
    before_a_key.read_a_key();
    EXPECT_FALSE(game::chat_mode(before_a_key.term, before_a_key.g.chat));
    before_a_key.expect_band(" Chat mode on. [*] to exit.", " Sysop: Hello there");
    EXPECT_EQ(before_a_key.screen().cursor_column(), 3);
    EXPECT_EQ(before_a_key.screen().cursor_row(), 23);
}

TEST(ChatRowsInAGame, ChatModeEndedByAnAsteriskTakesTheLineAway) {
    GameChatRig rig;
    rig.news.send("Hello there\n");
    rig.read_a_key();
    rig.console.type("*\r");
    EXPECT_TRUE(game::chat_mode(rig.term, rig.g.chat));
    EXPECT_TRUE(rig.screen().blank(2, 23, 78));
    EXPECT_TRUE(rig.screen().blank(2, 24, 78));
    // The game is still on, so a line that comes after chat mode stands on row 23 again. Ending
    // chat mode removed the old line, not the way of showing new ones.
    rig.news.send("later\n");
    rig.read_a_key();
    EXPECT_EQ(rig.band(23), padded(" Sysop: later", 78));
}

TEST(ChatRowsInAGame, TheLineIsDrawnAgainAfterTheScreenIs) {
    GameChatRig rig;
    rig.news.send("Hello there\n");
    rig.read_a_key();
    terminal::clear_screen(rig.term);
    // Clearing wipes the line from the screen but not from the chat state, so whoever clears the
    // screen has to call this afterwards. It puts the cursor back where it found it.
    game::show_standing_chat_line(rig.term, rig.g.chat);
    EXPECT_EQ(rig.band(23), padded(" Sysop: Hello there", 78));
    EXPECT_EQ(rig.screen().cursor_column(), 1) << "where the clearing left it";
}

// A line that stood through one game of a run stands whole in the next, over what the clearing
// of the side panels left of it; the game's end leaves it where it is.
TEST(ChatRowsInAGame, ALineStandingThroughAGameStandsWholeInTheNext) {
    GameChatRig rig;
    rig.news.send("Hello there, this line runs right across the panels of the board\n");
    rig.read_a_key();
    const std::string line = rig.band(23);
    rig.g.chat.during_game = false;  // between two games
    // The panels reach into row 23, so clearing them blanks parts of the line. The check after it
    // makes sure that the line really was damaged before the next game has to restore it.
    game::clear_side_panels(rig.board_screen);
    EXPECT_NE(rig.band(23), line);
    rig.set_board({
        "B.......",
        "........",
        "........",
        "........",
        "........",
        ".......R",
    });
    // Blue and Red stand in opposite corners, so the game is over without a key being read, and
    // any repair of row 23 must come from play_game itself.
    EXPECT_EQ(game::play_game(rig.g), GameEnd::over) << "no piece touches another";
    EXPECT_EQ(rig.band(23), line);
    EXPECT_TRUE(rig.band_has_background(23, 3));
    EXPECT_FALSE(rig.g.chat.during_game);
}

// --- The closing line of a match after chat ---------------------------------------------------

struct ClosingCase {
    const char* name;
    bool in_chat_mode;   // the match ends while the caller is in chat mode
    const char* lines;   // of the others, before it ends
    const char* keys;    // typed before it ends
    const char* row_23;  // from column 2, as the closing line leaves it
    int row_23_background;
};

TEST(ChatRows, TheClosingLineKeepsTheLastChatLineAboveIt) {
    // In the first case "bye now" lands on row 24 and "half typ" is on row 23; the unfinished text
    // gives way to the last complete line. In the second, the caller's entered line is the newer
    // one. With no line at all the header is not kept, and row 23 goes black.
    const ClosingCase cases[] = {
        {"in chat mode, an incoming line last", true, "bye now\n", "half typ", " Bob: bye now", 3},
        {"in chat mode, the caller's line last", true, "bye now\n", "see you\r", " see you", 3},
        {"in chat mode with no line", true, "", "", "", 0},
        {"a line standing outside chat mode", false, "bye now\n", "", " Bob: bye now", 3},
    };
    for (const ClosingCase& c : cases) {
        SCOPED_TRACE(c.name);
        GameChatRig rig;
        rig.news.sender = "Bob";
        if (c.in_chat_mode) {
            chat_through(rig, {{c.lines, c.keys}});
        } else {
            rig.news.send(c.lines);
            rig.read_a_key();
        }
        rig.g.chat.during_game = false;  // the game has stopped
        game::keep_last_chat_line(rig.term, rig.g.chat);
        rig.console.type(" ", 3);
        // The closing line has to be looked at during the wait, because the key that ends the wait
        // blanks row 24. The hook therefore feeds a screen of its own with what has gone out so
        // far.
        rig.console.on_empty = [&rig] {
            VirtualScreen shown;
            shown.feed(rig.output.bytes());
            EXPECT_EQ(shown.row_text(24),
                      padded(std::string(13, ' ') + "Bob has quit the game.  Press any key to "
                                                    "continue",
                             79));
        };
        EXPECT_TRUE(terminal::press_any_key_after(rig.term, terminal::MATCH_OVER_LINE, 14,
                                                  "Bob has quit the game."));
        EXPECT_EQ(rig.band(23), padded(c.row_23, 78)) << rig.screen().dump();
        EXPECT_TRUE(rig.band_has_background(23, c.row_23_background));
        EXPECT_TRUE(rig.screen().blank(1, 24, 80)) << "the key blanks the row";
    }
}

TEST(ChatMode, HandsEachEnteredLineButTheLastElsewhere) {
    NewsChatRig rig;
    rig.console.type("first\r\rthird line\r*bye\r");
    EXPECT_TRUE(game::chat_mode(rig.term, rig.g.chat));
    // Empty lines are handed on as well, so the others see as many lines as were entered. The line
    // beginning with an asterisk is a command and stays here.
    EXPECT_EQ(rig.news.entered, (std::vector<std::string>{"first", "", "third line"}));
    EXPECT_FALSE(rig.g.chat.on);
}

// --- Quit -----------------------------------------------------------------------------------

// A one-player game at level 3 with Blue's piece at (0,0) beside Red's at (1,0).
struct QuitRig : GameRig {
    QuitRig() {
        settings.players = 1;
        settings.level = 3;
        set_board({
            "BR......",
            "........",
            "........",
            "........",
            "........",
            "........",
        });
    }
};

TEST(Quit, AnsweredNoLeavesTheGameAsItWas) {
    // Enter alone means no. In "x\r" the x is no answer and is passed over, and the Enter after it
    // decides.
    for (const char* answer : {"\r", "n", "N", "x\r"}) {
        SCOPED_TRACE(answer);
        QuitRig rig;
        const testing_support::BoardRows board_before = rig.board_rows();
        rig.console.type("q");
        rig.console.type(answer);
        // If the turn really goes on in the Move phase, this key chooses the piece at (0,0) and
        // the prompt changes to Jump.
        rig.console.type("5");  // then choose the piece under the cursor
        EXPECT_TRUE(still_waiting(rig, game::human_turn(rig.g, Side::blue)));
        EXPECT_EQ(rig.screen().text(2, 17, 10), "Jump [#,?]") << "the piece was chosen";
        EXPECT_EQ(rig.settings.level, 3);
        EXPECT_EQ(rig.board_rows(), board_before);

        const VirtualScreen& s = rig.screen();
        // The question has been wiped by now, so its colour is taken from the first write to the
        // cell and not from the screen. The same goes for the N of the answer in column 50.
        EXPECT_EQ(s.writes_at(30, 24).front().colour, 2);  // the question was shown in green
        EXPECT_EQ(s.writes_at(50, 24).front().glyph, 'N');
        EXPECT_EQ(s.writes_at(50, 24).front().colour, 11);
        // The wiped stretch is the question's 20 columns, 30 to 49, and 5 more from column 50 for
        // the answer. Column 55 must not be touched.
        for (int x = 30; x <= 54; ++x) {
            EXPECT_EQ(s.glyph(x, 24), ' ') << x;
            EXPECT_EQ(s.colour(x, 24), 0) << x;
        }
        EXPECT_TRUE(s.writes_at(55, 24).empty());
    }
}

TEST(Quit, QuestionStandsAtColumnThirtyOfRowTwentyFour) {
    QuitRig rig;
    // An empty result is neither yes nor no: the keys ran out before an answer came.
    EXPECT_FALSE(game::confirm_quit(rig.term).has_value()) << "waiting for the answer";
    EXPECT_TRUE(rig.quiet_since_line_went());
    EXPECT_EQ(rig.screen().text(30, 24, 20), "Quit. Are you sure? ");
    for (int x = 30; x < 50; ++x) {
        EXPECT_EQ(rig.screen().colour(x, 24), 2);
    }
}

TEST(Quit, AnsweredYesStopsTheGameAtOnce) {
    for (const char* answer : {"y", "Y"}) {
        SCOPED_TRACE(answer);
        QuitRig rig;
        rig.console.type("Q");
        rig.console.type(answer);
        // A key typed ahead after the yes. It must still be in the console afterwards, or the turn
        // went on reading after the game was quit.
        rig.console.type("5");
        EXPECT_EQ(end_of(game::human_turn(rig.g, Side::blue)), GameEnd::quit);
        EXPECT_FALSE(rig.console.empty()) << "no further key of the game was read";
        EXPECT_EQ(rig.screen().text(50, 24, 3), "Yes");
        // The answer is the last thing written; the game leaves the level to the run.
        const std::string& bytes = rig.written();
        // Comparing the end of the bytes, not the screen, also rules out a colour change or cursor
        // move sent after the answer.
        EXPECT_EQ(bytes.substr(bytes.size() - 3), "Yes");
        EXPECT_EQ(rig.settings.level, 3);
    }
}

TEST(Quit, ConfirmQuitAnswers) {
    struct Case {
        const char* keys;
        bool quits;
    };
    // In "?xq y" the first four keys, the space among them, are no answers and are passed over
    // until the y.
    for (const Case& c : {Case{"y", true}, Case{"Y", true}, Case{"n", false}, Case{"\r", false},
                          Case{"?xq y", true}}) {
        SCOPED_TRACE(c.keys);
        QuitRig rig;
        rig.console.type(c.keys);
        // The result is optional, and an empty one equals neither true nor false. A question cut
        // short therefore fails here and does not pass as a no.
        EXPECT_EQ(game::confirm_quit(rig.term), c.quits);
        EXPECT_TRUE(rig.console.empty());
    }
}

TEST(Quit, CarrierLossDuringTheQuestionStopsTheGame) {
    QuitRig rig;
    rig.go_remote(2);
    rig.console.type("q");
    // The yes is held back for 1000 looks and the carrier drops first, so the turn has to end as
    // line_gone and not as quit.
    rig.console.type("y", 1000);
    rig.carrier.drop_after = 5;
    EXPECT_EQ(end_of(game::human_turn(rig.g, Side::blue)), terminal::Stop::line_gone);
    EXPECT_TRUE(rig.quiet_since_line_went()) << "nothing written after the line went";
    EXPECT_EQ(rig.screen().text(30, 24, 20), "Quit. Are you sure? ");
    EXPECT_TRUE(rig.screen().blank(50, 24, 3)) << "no answer shown";
    EXPECT_EQ(rig.settings.level, 3);
}

}  // namespace

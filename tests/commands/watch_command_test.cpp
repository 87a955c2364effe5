// tangoryl-watch on the fakes: its command line, and a watch of a node's screen through a link of
// the fake meeting place, with the operator's line on row 25 and the lines it sends.
#include "commands/watch_command.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "fakes.h"
#include "nodes/watchers.h"
#include "virtual_screen.h"

namespace {

using commands::WATCH_USAGE;
using commands::WatchCommand;

// Checks a watch command in two halves: how arguments and endings become commands, messages and
// exit statuses, then the watch itself. For the second half a rig holds both ends of one fake
// link. The test sends the run's bytes into one end, the watch reads the other along with faked
// keys, and its output is replayed on a virtual screen. The run's bytes are replayed on a second
// screen, and rows 1 to 24 of the two are compared. Bytes and keys are queued before the watch
// starts or from the console's callback, because the call returns only when the watch has ended.
std::variant<WatchCommand, std::string> parse(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "tangoryl-watch");
    return commands::parse_watch_command(static_cast<int>(arguments.size()), arguments.data());
}

WatchCommand command(int node, std::optional<std::string> folder = std::nullopt,
                     bool help = false) {
    // Fills the first three members by position, so their order in the struct matters; the version
    // flag keeps its default.
    return WatchCommand{node, std::move(folder), help};
}

struct WatchCommandLineCase {
    std::vector<const char*> arguments;
    std::variant<WatchCommand, std::string> expected;
};

// GoogleTest finds this by argument-dependent lookup and names a failing case by its arguments.
// The quotes keep an empty argument visible.
void PrintTo(const WatchCommandLineCase& c, std::ostream* out) {
    *out << "arguments";
    for (const char* argument : c.arguments) {
        *out << " \"" << argument << '"';
    }
}

class WatchCommandLineTable : public ::testing::TestWithParam<WatchCommandLineCase> {};

TEST_P(WatchCommandLineTable, GivesTheCommandOrTheMessage) {
    // Variants compare the held alternative first, so a message where a command is due fails
    // whatever its text.
    EXPECT_EQ(parse(GetParam().arguments), GetParam().expected);
}

// Sets members by name because version lies beyond those that command() fills; the node stays at
// its default.
WatchCommand version_command(std::optional<std::string> folder = std::nullopt) {
    WatchCommand c;
    c.folder = std::move(folder);
    c.version = true;
    return c;
}

// A std::string, so that it converts to the message alternative of the expected variant.
const std::string USAGE(WATCH_USAGE);
// Takes the argument as the message shows it, which can differ from what was typed: the case with
// an escape byte passes "?[2J".
std::string bad_node(const char* given) {
    return std::string("tangoryl-watch: NODE must be a node number from 0 to 65535 (it is \"") +
           given + "\").";
}

// Node numbers are tried at both ends, 0 and 65535, one past the top, and far beyond 32 bits. A
// bare "-1" is read as an option and gives the usage, while after "--" it is an operand and gives
// the node message. Help wins over a bad operand: "-h x" is no error and leaves the node at 0. An
// empty folder after -d counts as a usage error.
INSTANTIATE_TEST_SUITE_P(
    Arguments, WatchCommandLineTable,
    ::testing::Values(
        WatchCommandLineCase{{"7"}, command(7)}, WatchCommandLineCase{{"0"}, command(0)},
        WatchCommandLineCase{{"65535"}, command(65535)}, WatchCommandLineCase{{"007"}, command(7)},
        WatchCommandLineCase{{"-d", "/run/bbs/meet", "12"}, command(12, "/run/bbs/meet")},
        WatchCommandLineCase{{"12", "-d", "meet"}, command(12, "meet")},
        WatchCommandLineCase{{"-dmeet", "3"}, command(3, "meet")},
        WatchCommandLineCase{{"--", "4"}, command(4)},
        WatchCommandLineCase{{"--help"}, command(0, std::nullopt, true)},
        WatchCommandLineCase{{"--version"}, version_command()},
        WatchCommandLineCase{{"-d", "meet", "--version"}, version_command("meet")},
        WatchCommandLineCase{{"-h", "x"}, command(0, std::nullopt, true)},
        WatchCommandLineCase{{"65536"}, bad_node("65536")},
        WatchCommandLineCase{{"99999999999"}, bad_node("99999999999")},
        WatchCommandLineCase{{"7a"}, bad_node("7a")}, WatchCommandLineCase{{"+7"}, bad_node("+7")},
        WatchCommandLineCase{{"\x1b[2J"}, bad_node("?[2J")},
        WatchCommandLineCase{{"--", "-1"}, bad_node("-1")}, WatchCommandLineCase{{}, USAGE},
        WatchCommandLineCase{{"-1"}, USAGE}, WatchCommandLineCase{{"1", "2"}, USAGE},
        WatchCommandLineCase{{"-d"}, USAGE}, WatchCommandLineCase{{"-d", "", "1"}, USAGE},
        WatchCommandLineCase{{"-d", "meet"}, USAGE}, WatchCommandLineCase{{"--node", "1"}, USAGE}));

TEST(WatchExit, SaysHowTheWatchEnded) {
    struct Case {
        commands::WatchEnd end;
        const char* line;
        bool on_error_output;
        int status;
    };
    const Case cases[] = {
        {commands::WatchEnd::detached, "Detached from node 7.\n", false, 0},
        {commands::WatchEnd::run_ended, "The game on node 7 has ended.\n", false, 0},
        {commands::WatchEnd::turned_away, "tangoryl-watch: node 7 takes no more watchers now.\n",
         true, 1},
        {commands::WatchEnd::dropped,
         "tangoryl-watch: node 7 let this watch go: it fell behind the game, which goes on.\n",
         true, commands::WATCH_DROPPED_STATUS},
        // main then ends the process by the signal, unless it was a hang-up.
        {commands::WatchEnd::signalled, "", false, 1},
    };
    // The line labels the later checks, as the table has no name for its cases; the signalled case
    // has an empty line and so an empty label.
    for (const Case& c : cases) {
        const commands::WatchExit f = commands::exit_of(c.end, 7);
        EXPECT_EQ(f.line, c.line);
        EXPECT_EQ(f.on_error_output, c.on_error_output) << c.line;
        EXPECT_EQ(f.status, c.status) << c.line;
    }
    // A different node number from the loop above, so a fixed 7 in the text would be noticed.
    EXPECT_EQ(commands::no_game_on(8), "tangoryl-watch: no game is running on node 8\n");
}

// --- A watch ----------------------------------------------------------------------------------

using commands::WatchEnd;
using testing_support::VirtualScreen;

// The screen a run sends: a frame, colours, text on rows 24 and 25.
std::string run_screen() {
    // Row 25 carries a status line on purpose: it is the row the operator's line must cover. The
    // cursor is left at row 12, column 40, where later bytes of the run go on, and away from the
    // operator's own cursor.
    return "\x1b[0;37;40m\x1b[2J\x1b[3;10H\x1b[0;1;34;40m\xda\xc4\xc4\xbf"
           "\x1b[4;10H\x1b[5;1;31;40m\xb3\xfe \xb3\x1b[24;28H\x1b[0;36;40mPress any key"
           "\x1b[25;30H\x1b[0;30;41mStatus line\x1b[12;40H";
}

// Rows 1 to 24 of two screens, cell for cell: "" when they agree.
std::string difference_above_row_25(const VirtualScreen& run, const VirtualScreen& watcher) {
    // Stops one row short because row 25 differs by design, with the run's text on one screen and
    // the operator's on the other.
    return testing_support::cell_difference(run, watcher, VirtualScreen::ROWS - 1);
}

// A watcher's link to a run whose end the test holds, the operator's keys and screen.
struct WatchRig {
    // The order is fixed: the name must be listened on before the connect, and accept then yields
    // the run's end of that same link. The console keeps a pointer to this rig's clock, so the rig
    // has to stay in place while it is used.
    WatchRig() {
        listener = place.listen("node-7.watch");
        link = place.connect("node-7.watch");
        run = listener->accept();
        keys.clock = &clock;
    }
    // The run sends bytes, which the watch takes before the next key.
    void run_sends(std::string_view bytes) {
        // A failed send leaves this helper before the bytes are recorded, so the stream holds only
        // what the link took. The assertion also needs a function that returns void.
        ASSERT_TRUE(run->send(bytes));
        stream += bytes;
    }
    WatchEnd watch() {
        // The lambda captures the rig and reads the flag when the watch asks, not when the watch
        // is started.
        return commands::watch_node(*link, keys, screen_output, [this] { return node_listens; });
    }
    VirtualScreen screen() const {
        // Replays the output from the first write on a fresh screen, so it includes the write that
        // leaves the screen.
        VirtualScreen s;
        s.feed(screen_output.bytes());
        return s;
    }
    // The operator's screen before the last write, which leaves it as the watch found it.
    VirtualScreen screen_before_leaving() const {
        VirtualScreen s;
        // Written as i + 1 < size because size() - 1 would wrap round when there are no writes.
        // With none or one the result is an untouched screen.
        for (std::size_t i = 0; i + 1 < screen_output.writes.size(); ++i) {
            s.feed(screen_output.writes[i]);
        }
        return s;
    }
    VirtualScreen run_screen_now() const {
        // Feeds the recorded stream as one piece, so a sequence split over two sends is whole here
        // and gives the screen the watch should arrive at.
        VirtualScreen s;
        s.feed(stream);
        return s;
    }
    // What the run has heard from the watcher.
    std::string heard() {
        std::string bytes;
        // Counts on receive adding to the string rather than replacing it. The loop ends when a
        // call fails or when the second call of a round adds nothing, so it stops on an open link
        // that has run dry as well as on a closed one.
        while (run->receive(bytes, 1 << 16)) {
            const std::size_t before = bytes.size();
            if (!run->receive(bytes, 1 << 16) || bytes.size() == before) {
                break;
            }
        }
        return bytes;
    }

    // Declared before the listener and the links, so it is destroyed after them.
    testing_support::FakeMeetingPlace place;
    std::unique_ptr<platform::Listener> listener;
    // The end handed to the watch; the test keeps the other, and resetting that one is how a test
    // closes the link.
    std::unique_ptr<platform::Link> link;
    std::unique_ptr<platform::Link> run;
    testing_support::FakeClock clock;
    testing_support::FakeConsole keys;
    // Keeps the writes apart as well as joined, which lets a test leave out the last one.
    testing_support::FakeOutput screen_output;
    std::string stream;
    // Whether the run still listens for watchers once the link has closed.
    bool node_listens = false;
};

std::string operator_row(const VirtualScreen& s) {
    // Reads 79 cells, as the watch leaves column 80 of the bottom row unwritten; a character there
    // can make a terminal scroll.
    return s.text(1, 25, 79);
}

std::string hint_row() {
    std::string row = "> " + std::string(commands::OPERATOR_HINT);
    // Pads with blanks to the 79 cells that operator_row reads, so leftovers of an earlier line
    // would show as a difference.
    row.resize(79, ' ');
    return row;
}

TEST(Watch, ShowsTheNodesScreenWithTheOperatorsRowBelowIt) {
    WatchRig rig;
    rig.run_sends(run_screen());
    rig.keys.type("\x1d", 2);
    EXPECT_EQ(rig.watch(), WatchEnd::detached);
    // As it stood before the watch left it: the last write is the one that puts the screen back.
    ASSERT_GE(rig.screen_output.writes.size(), 2u);
    VirtualScreen shown;
    for (std::size_t i = 0; i + 1 < rig.screen_output.writes.size(); ++i) {
        shown.feed(rig.screen_output.writes[i]);
    }
    EXPECT_EQ(difference_above_row_25(rig.run_screen_now(), shown), "");
    EXPECT_EQ(operator_row(shown), hint_row());
    // Colours are numbered as in PC text attributes, not as in escape sequences: blue is 1 here
    // although the sequence for it is 34. The row is thus black on cyan.
    EXPECT_EQ(shown.colour(1, 25), 0);
    EXPECT_EQ(shown.background(1, 25), 3);
    EXPECT_EQ(shown.colour(3, 25), 1) << "the hint in blue";
    // Column 3 is the first cell after "> ", where typing starts.
    EXPECT_EQ(shown.cursor_column(), 3);
    EXPECT_EQ(shown.cursor_row(), 25);
    EXPECT_TRUE(shown.writes_at(80, 25).empty());
    // Detached: plain colours and an empty row 25 with the cursor at its start.
    const VirtualScreen left = rig.screen();
    // All 80 columns this time, since the operator's shell goes on from this row.
    EXPECT_TRUE(left.blank(1, 25, 80));
    EXPECT_EQ(left.colour(1, 25), 7);
    EXPECT_EQ(left.background(1, 25), 0);
    EXPECT_EQ(left.cursor_column(), 1);
    EXPECT_EQ(left.cursor_row(), 25);
    EXPECT_EQ(difference_above_row_25(rig.run_screen_now(), left), "");
    EXPECT_EQ(rig.heard(), "") << "nothing was typed";
}

TEST(Watch, SendsTheLinesTheOperatorTypes) {
    struct Case {
        const char* name;
        std::string typed;
        std::string heard;
        // Empty means that no draft is left, and the hint is then expected in its place.
        std::string row;  // from column 3, as it stands when the operator detaches
    };
    // A line goes out as SAY, the hexadecimal of its bytes and a newline: "Hello" is 48 65 6C 6C
    // 6F. The ctrl-x literal is split because "\x18def" would be read as one long escape. A zero
    // byte followed by H is a cursor key, so both bytes vanish and "b" follows "a"; the zero is
    // added as a char because it would end a C string. Of 80 typed letters 76 are kept, which fill
    // columns 3 to 78 and leave column 79 for the cursor.
    const Case cases[] = {
        {"a line", "Hello\r", "SAY 48656C6C6F\n", ""},
        {"being typed", "Hel", "", "Hel"},
        {"backspace", "Helx\bp\r", "SAY 48656C70\n", ""},
        {"ctrl-x clears",
         "abc\x18"
         "def",
         "", "def"},
        {"an empty line sends nothing", "\r\r", "", ""},
        {"controls and cursor keys are ignored", std::string("a\x01\x1b") + '\0' + "Hb\x7f", "",
         "ab"},
        {"two lines", "one\rtwo\r", "SAY 6F6E65\nSAY 74776F\n", ""},
        {"code page 437", "\x82t\xe9\r", "SAY 8274E9\n", ""},
        {"at most 76", std::string(80, 'z') + "\r", nodes::say_line(std::string(76, 'z')), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WatchRig rig;
        rig.run_sends(run_screen());
        rig.keys.type(c.typed, 2);
        // Typed after the case's own keys, so the screen before leaving shows the row as those
        // keys left it.
        rig.keys.type("\x1d");
        EXPECT_EQ(rig.watch(), WatchEnd::detached);
        EXPECT_EQ(rig.heard(), c.heard);
        const VirtualScreen before_leaving = rig.screen_before_leaving();
        if (c.row.empty()) {
            EXPECT_EQ(operator_row(before_leaving), hint_row());
        } else {
            std::string row = "> " + c.row;
            row.resize(79, ' ');
            EXPECT_EQ(operator_row(before_leaving), row);
            // The cursor follows the draft: "Hel" fills columns 3 to 5 and puts it at column 6.
            EXPECT_EQ(before_leaving.cursor_column(), 3 + static_cast<int>(c.row.size()));
        }
        EXPECT_EQ(difference_above_row_25(rig.run_screen_now(), before_leaving), "");
    }
}

TEST(Watch, KeepsTheOperatorsRowOverWhatTheRunWritesThere) {
    WatchRig rig;
    rig.run_sends(run_screen());
    rig.keys.type("draft", 2);
    // The run's status line on row 25, saved cursor and all, then more above it, then a line
    // that ends in the middle of a sequence while the operator types on.
    rig.keys.on_empty = [&rig] {
        // The literals are split after the escape byte because "\x1b7" and "\x1b8" would each be
        // read as a single escape. The run saves its cursor, writes on row 25 and restores it, so
        // the X must land at row 12, column 40, where the first screen left off.
        rig.run_sends(
            "\x1b"
            "7\x1b[25;1H\x1b[0;37;44m Monitoring \x1b"
            "8X\x1b[0;33;40m");
        // Stops inside a colour sequence; the "2;40m" of the next send completes it to 0;1;32;40,
        // bright green.
        rig.run_sends("\x1b[10;5HMore text\x1b[0;1;3");
        // Makes the watch redraw its row while the run's sequence is still half read, so its own
        // output must not disturb that parsing.
        rig.keys.type("!", 2);
        rig.keys.on_empty = [&rig] {
            rig.run_sends("2;40mgreen\x1b[20;20H");
            rig.keys.type("\x1d", 3);
        };
    };
    EXPECT_EQ(rig.watch(), WatchEnd::detached);
    const VirtualScreen before_leaving = rig.screen_before_leaving();
    EXPECT_EQ(difference_above_row_25(rig.run_screen_now(), before_leaving), "");
    std::string row = "> draft!";
    row.resize(79, ' ');
    EXPECT_EQ(operator_row(before_leaving), row);
    // "More text" starts at column 5 and ends at column 13, so column 15 is the second letter of
    // "green"; 10 is bright green.
    EXPECT_EQ(before_leaving.colour(15, 10), 10) << "the sequence went on whole";
}

TEST(Watch, DrawsEverythingAgainWhenTheRunsScreenScrolls) {
    WatchRig rig;
    rig.run_sends(run_screen());
    rig.keys.type("x", 2);
    rig.keys.on_empty = [&rig] {
        // Two line feeds on the bottom row scroll the run's screen by two. Its status line moves
        // from row 25, where the operator never saw it, to row 23, so the watch has to know that
        // hidden row to draw the result.
        rig.run_sends("\x1b[25;1H\n\n\x1b[5;5Hafter");
        rig.keys.type("\x1d", 2);
    };
    EXPECT_EQ(rig.watch(), WatchEnd::detached);
    const VirtualScreen before_leaving = rig.screen_before_leaving();
    EXPECT_EQ(difference_above_row_25(rig.run_screen_now(), before_leaving), "");
    EXPECT_EQ(operator_row(before_leaving).substr(0, 3), "> x");
}

// What a run sends is only ever taken into the watch's model: titles, clipboard writes, modes,
// device strings and a string left open reach the operator's terminal in no form.
TEST(Watch, PassesNothingOfTheRunsBytesButItsScreen) {
    WatchRig rig;
    rig.run_sends(run_screen());
    rig.keys.type("hi", 2);
    rig.keys.on_empty = [&rig] {
        // Only "Seen" at row 6, column 6 should show. The last title is never closed, so nothing
        // may follow it in this send, or it would be taken as part of the title.
        rig.run_sends(
            "\x1b]0;owned\x07\x1b]52;c;ZWNobyBvd25lZA==\x1b\\\x1b[?1049h\x1b[?25l"
            "\x1bP+q544e\x1b\\\x1b[6;6HSeen\x1b[5n\x1b[21t\x1b_x\x1b\\\x1b]2;open");
        rig.keys.type("\x1d", 2);
    };
    EXPECT_EQ(rig.watch(), WatchEnd::detached);
    const std::string shown = rig.screen_output.bytes();
    // Introducers and payloads are both searched for, so a payload printed as plain text is caught
    // too. "?25l" bans only hiding the cursor; showing it stays allowed.
    for (const char* forbidden : {"\x1b]", "\x1bP", "\x1b_", "\x1b^", "\x1bX", "?1049", "?25l",
                                  "[5n", "[21t", "owned", "open"}) {
        // PrintToString escapes the control bytes, which keeps the report of a failure readable.
        EXPECT_EQ(shown.find(forbidden), std::string::npos) << testing::PrintToString(forbidden);
    }
    const VirtualScreen before_leaving = rig.screen_before_leaving();
    EXPECT_EQ(before_leaving.text(6, 6, 4), "Seen");
    EXPECT_EQ(difference_above_row_25(rig.run_screen_now(), before_leaving), "");
    std::string row = "> hi";
    row.resize(79, ' ');
    EXPECT_EQ(operator_row(before_leaving), row);
}

TEST(Watch, EndsWhenTheLinkCloses) {
    struct Case {
        const char* name;
        bool sends_first;
        bool node_listens;
        WatchEnd end;
    };
    // Two facts decide the end. If nothing was ever shown the watch was turned away, whether or
    // not the node listens; otherwise a node that still listens means this watch was dropped, and
    // one that does not means the run ended.
    const Case cases[] = {
        {"after showing the screen", true, false, WatchEnd::run_ended},
        {"while the run goes on", true, true, WatchEnd::dropped},
        {"before showing anything", false, false, WatchEnd::turned_away},
        {"before showing anything, the run going on", false, true, WatchEnd::turned_away},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WatchRig rig;
        rig.node_listens = c.node_listens;
        if (c.sends_first) {
            rig.run_sends(run_screen());
        }
        // Closed before the watch starts but after the send, so the bytes already under way must
        // still be taken for the first two cases to differ from the others.
        rig.run.reset();
        // The next test leaves this flag alone and its watch, also without a key, ends as a
        // detach; here the closed link has to decide the end.
        rig.keys.silent_when_dry = false;
        EXPECT_EQ(rig.watch(), c.end);
        EXPECT_TRUE(rig.screen().blank(1, 25, 80));
    }
}

TEST(Watch, EndsAsADetachWhenTheOperatorsInputEnds) {
    // No key is queued and the link stays open, so only the end of the input can stop this watch.
    WatchRig rig;
    rig.run_sends(run_screen());
    EXPECT_EQ(rig.watch(), WatchEnd::detached);
    EXPECT_EQ(difference_above_row_25(rig.run_screen_now(), rig.screen()), "");
}

// A signal that asks the watch to end ends its wait at once, even with the operator's line typed
// and waiting: nothing of it is sent.
TEST(Watch, EndsAtOnceWhenASignalAsksItTo) {
    WatchRig signalled;
    signalled.run_sends(run_screen());
    // A complete line with its Enter, which would be sent if the keys were read before the signal
    // was looked at.
    signalled.keys.type("hello\r");
    // Set on the fake console as a plain value; no signal is raised in the test process.
    signalled.keys.signal = SIGTERM;
    EXPECT_EQ(signalled.watch(), WatchEnd::signalled);
    EXPECT_EQ(signalled.heard(), "") << "no line was sent";
}

}  // namespace

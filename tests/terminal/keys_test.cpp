// Key input: choices with the keypad mapping, the Yes/No answers, the prompt for any key, the
// line editor, the carrier watch around every read, and every wait's answer once the line is
// gone.
#include "terminal/keys.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "fakes.h"
#include "terminal/news_source.h"
#include "terminal/screen.h"
#include "waited.h"

namespace {

using terminal::Stop;
using testing_support::Rig;
using testing_support::stop_of;

// Scan codes that follow the 0 of an extended key. Many are letters as well: 71 is "G", 75 is "K"
// and 81 is "Q", so a reader that took the 0 alone would leave a letter behind.
constexpr int HOME = 71, UP = 72, PGUP = 73, LEFT = 75, CENTRE = 76, RIGHT = 77, END = 79,
              DOWN = 80, PGDN = 81, F1 = 59, SHIFT_TAB = 15;
// The mode in which waits watch the carrier, as long as the line has modem status. A Rig starts in
// local mode, so tests must set this one themselves.
constexpr terminal::Mode REMOTE{2};
// The order counts: Enter chooses the first key, here 5.
constexpr std::string_view MOVE_KEYS = "512346789QqCcSsRr?";

// Keys typed as text, or an extended key as a doorway terminal sends it: 0 and its scan code.
struct Typed {
    // Negative means that `text` holds the keys. 0 would already count as a scan code, as type()
    // tests for >= 0.
    int scan = -1;
    std::string text;
};
Typed text(std::string s) {
    return Typed{-1, std::move(s)};
}
Typed extended(int scan) {
    return Typed{scan, ""};
}

// The cast keeps bytes from 0x80 up positive where char is signed.
platform::Key ch(char c) {
    return platform::character_key(static_cast<unsigned char>(c));
}

// Queues the keys in the order given, so a case can mix text and extended keys.
void type(Rig& rig, const std::vector<Typed>& keys) {
    for (const Typed& key : keys) {
        if (key.scan >= 0) {
            rig.console.type_key(key.scan);
        } else {
            rig.console.type(key.text);
        }
    }
}

// A Waited compares directly with a plain value and with a Stop. The tests below lean on this when
// they compare a read's result with ch('a') or Stop::line_gone without unpacking it first.
TEST(Waited, HoldsTheValueOrWhyTheWaitStopped) {
    const terminal::Waited<int> key = 'a';
    ASSERT_TRUE(key);
    EXPECT_EQ(*key, 'a');
    EXPECT_EQ(key, 'a');
    EXPECT_NE(key, Stop::line_gone);
    for (const Stop stop : {Stop::line_gone, Stop::time_up, Stop::idle}) {
        const terminal::Waited<int> stopped = stop;
        EXPECT_FALSE(stopped);
        EXPECT_EQ(stopped.stop(), stop);
        EXPECT_EQ(stopped, stop);
        EXPECT_NE(stopped, 'a');
        EXPECT_EQ(stop_of(stopped), stop);
    }
    // A wait that gave its value has no reason for stopping, so stop_of() must be empty rather
    // than hold some default Stop.
    EXPECT_EQ(stop_of(key), std::nullopt);
}

TEST(KeypadMapping, OnlyTheEightCursorKeysBecomeDigits) {
    using platform::CursorKey;
    // The digits follow the layout of a numeric keypad: 7 8 9 on top, 4 and 6 at the sides, 1 2 3
    // below.
    const std::pair<CursorKey, char> mapped[] = {
        {CursorKey::home, '7'}, {CursorKey::up, '8'},       {CursorKey::page_up, '9'},
        {CursorKey::left, '4'}, {CursorKey::right, '6'},    {CursorKey::end, '1'},
        {CursorKey::down, '2'}, {CursorKey::page_down, '3'}};
    for (const auto& [name, digit] : mapped) {
        EXPECT_EQ(terminal::keypad_digit(platform::cursor_key(name)), digit)
            << platform::cursor_key(name);
    }
    // Every other key, whatever a doorway terminal's scan code for it: the keypad's middle, the
    // digits themselves, Enter, function keys and the rest.
    for (int scan = 0; scan <= 255; ++scan) {
        // Goes through all 256 codes, so a key wrongly mapped outside the eight above shows up.
        // The centre key is of the cursor kind too but has no digit, hence its own condition.
        const platform::Key key = platform::key_of_scan_code(static_cast<unsigned char>(scan));
        if (key.kind != platform::KeyKind::cursor ||
            key == platform::cursor_key(CursorKey::centre)) {
            EXPECT_EQ(terminal::keypad_digit(key), std::nullopt) << key;
        }
        // The same number as a plain character must not be mapped either: a typed "7" is already a
        // digit, and "G" (71) is not Home.
        EXPECT_EQ(terminal::keypad_digit(ch(static_cast<char>(scan))), std::nullopt) << scan;
    }
    EXPECT_EQ(terminal::keypad_digit(platform::KEY_ENTER), std::nullopt);
}

struct ChoiceCase {
    // Also becomes part of the gtest name, so it must be unique in its list and hold only letters,
    // digits and underscores.
    const char* name;
    std::string_view keys;
    std::vector<Typed> typed;
    int chosen;
};

// gtest finds this by the argument's type, so it must stay in the namespace of ChoiceCase; without
// it a failure would print the case as raw bytes.
void PrintTo(const ChoiceCase& c, std::ostream* out) {
    *out << c.name;
}

class ChooseKey : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChooseKey, ReturnsTheFirstAcceptedKey) {
    Rig rig;
    type(rig, GetParam().typed);
    rig.console.type("#");  // left over unless the choice read too far
    EXPECT_EQ(terminal::choose_key(rig.term, GetParam().keys), GetParam().chosen);
    // Shows that the choice took exactly its own keys. In "others_ignored" the 3, the x, F1 and
    // the 2 are all gone, and "#" comes next.
    EXPECT_EQ(rig.console.read(0), ch('#'));
}

// Cursor keys become digits before the list is searched: End chooses 1 from "12" but is ignored
// with "/ ", which has no 1. Enter gives the first key of "12" and of MOVE_KEYS, while with "/ "
// it is passed over like the 1 and the a after it, and the space is chosen.
INSTANTIATE_TEST_SUITE_P(
    Lists, ChooseKey,
    ::testing::Values(ChoiceCase{"enter_defaults_to_first", "12", {text("\r")}, '1'},
                      ChoiceCase{"end_is_1", "12", {extended(END)}, '1'},
                      ChoiceCase{"down_is_2", "12", {extended(DOWN)}, '2'},
                      ChoiceCase{
                          "others_ignored", "12", {text("3x"), extended(F1), text("2")}, '2'},
                      ChoiceCase{"no_enter_default", "/ ", {text("\r1a"), text(" ")}, ' '},
                      ChoiceCase{"slash_accepted", "/ ", {text("/")}, '/'},
                      ChoiceCase{"mapped_digit_not_listed", "/ ", {extended(END), text(" ")}, ' '},
                      ChoiceCase{"move_enter", MOVE_KEYS, {text("\r")}, '5'},
                      ChoiceCase{"move_home", MOVE_KEYS, {extended(HOME)}, '7'},
                      ChoiceCase{"move_up", MOVE_KEYS, {extended(UP)}, '8'},
                      ChoiceCase{"move_pgup", MOVE_KEYS, {extended(PGUP)}, '9'},
                      ChoiceCase{"move_left", MOVE_KEYS, {extended(LEFT)}, '4'},
                      ChoiceCase{"move_right", MOVE_KEYS, {extended(RIGHT)}, '6'},
                      ChoiceCase{"move_pgdn", MOVE_KEYS, {extended(PGDN)}, '3'},
                      ChoiceCase{"centre_ignored", MOVE_KEYS, {extended(CENTRE), text("q")}, 'q'},
                      ChoiceCase{"case_exact", "/1234Qq", {text("x"), text("Q")}, 'Q'},
                      ChoiceCase{"scan_code_not_a_key", "/KH", {extended(HOME), text("K")}, 'K'}),
    [](const auto& info) { return std::string(info.param.name); });

// The x is passed over and Enter ends the choice, so two keys are read but the colour is sent
// once: it belongs before the loop, not to each key. Neither key is echoed.
TEST(ChooseKeyOutput, SetsBlackOnBlackOnceBeforeWaiting) {
    Rig rig;
    rig.console.type("x\r");
    EXPECT_EQ(terminal::choose_key(rig.term, "12"), '1');
    EXPECT_EQ(rig.written(), "\x1b[0;30;40m");
}

struct ConfirmCase {
    const char* name;
    bool default_yes;
    std::string typed;
    bool answer;
    // The word alone; the test puts the colour sequence before it.
    const char* shown;
};

void PrintTo(const ConfirmCase& c, std::ostream* out) {
    *out << c.name;
}

class Confirm : public ::testing::TestWithParam<ConfirmCase> {};

TEST_P(Confirm, PrintsTheAnswerInLightCyan) {
    Rig rig;
    rig.console.type(GetParam().typed);
    const terminal::Waited<bool> answer = GetParam().default_yes
                                              ? terminal::confirm_default_yes(rig.term)
                                              : terminal::confirm_default_no(rig.term);
    // Stops the test here if the line was reported gone, as *answer needs a value.
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, GetParam().answer);
    // Compares all the output, so an echo of an ignored key would fail it: "x 1N" must show
    // nothing but the colour and "No".
    EXPECT_EQ(rig.written(), std::string("\x1b[0;1;36;40m") + GetParam().shown);
    EXPECT_TRUE(rig.console.empty());
}

// Enter gives the default and Y or N overrides it in either direction; both cases of the letter
// count. Other keys neither answer nor end the wait.
INSTANTIATE_TEST_SUITE_P(Answers, Confirm,
                         ::testing::Values(ConfirmCase{"yes_enter", true, "\r", true, "Yes"},
                                           ConfirmCase{"yes_y", true, "y", true, "Yes"},
                                           ConfirmCase{"yes_Y", true, "Y", true, "Yes"},
                                           ConfirmCase{"yes_n", true, "n", false, "No"},
                                           ConfirmCase{"yes_ignores_others", true, "x 1N", false,
                                                       "No"},
                                           ConfirmCase{"no_enter", false, "\r", false, "No"},
                                           ConfirmCase{"no_N", false, "N", false, "No"},
                                           ConfirmCase{"no_y", false, "qy", true, "Yes"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PressAnyKey, ShowsThePromptAndBlanksIt) {
    Rig rig;
    rig.console.type("z");
    EXPECT_TRUE(terminal::press_any_key(rig.term));
    auto& screen = rig.screen();
    // The prompt is 25 characters long and covers columns 28 to 52 of row 24. This check would
    // also pass if the prompt had never been shown, so the bytes are searched below.
    EXPECT_TRUE(screen.blank(28, 24, 25));
    // The blanks are written in black, so the cell keeps no trace of the prompt's colour.
    EXPECT_EQ(screen.colour(28, 24), 0);
    const std::string& bytes = rig.written();
    // Position 0 means that nothing is written before the move to the prompt's place.
    EXPECT_EQ(bytes.find("\x1b[24;28H\x1b[0;36;40mPress any key to continue"), 0u);
    EXPECT_TRUE(rig.console.empty());
}

// An extended key is one key: none of it is left for whoever reads next (End's scan code would
// be an "O", PgDn's a "Q").
TEST(PressAnyKey, TakesAnExtendedKeyWhole) {
    for (const int scan : {END, PGDN, F1}) {
        Rig rig;
        rig.console.type_key(scan);
        rig.console.type("#");
        EXPECT_TRUE(terminal::press_any_key(rig.term));
        EXPECT_EQ(terminal::read_key(rig.term), ch('#')) << scan;
    }
}

// Text written earlier must go out together with the prompt, or the caller would be asked for a
// key before seeing what it is about.
TEST(PressAnyKey, ThePromptIsOnTheScreenBeforeTheWait) {
    Rig rig;
    rig.console.type("z");
    terminal::put_text(rig.term, 7, "before");
    EXPECT_TRUE(terminal::press_any_key(rig.term));
    // An assertion, as the lines below index the first write. One write also means that the blanks
    // are still pending when press_any_key() returns; they go out with the next flush.
    ASSERT_EQ(rig.output.writes.size(), 1u);
    EXPECT_NE(rig.output.writes[0].find("Press any key to continue"), std::string::npos);
    EXPECT_EQ(rig.output.writes[0].find(std::string(25, ' ')), std::string::npos)
        << "the prompt is blanked only after the key";
}

// One run of the line editor. `echoed` is the exact byte stream, in which each character taken
// back shows as "\b \b": back, blank, back again.
struct LineCase {
    const char* name;
    int max_length;
    std::vector<Typed> typed;
    std::string line;
    std::string echoed;
};

void PrintTo(const LineCase& c, std::ostream* out) {
    *out << c.name;
}

class ReadLine : public ::testing::TestWithParam<LineCase> {};

// Checks the line, its echo and the key after it, since a wrong echo can go with a right line. The
// end key itself is taken but not echoed.
TEST_P(ReadLine, EditsAndEchoes) {
    Rig rig;
    type(rig, GetParam().typed);
    rig.console.type("#");  // left over: the line ends at its end key
    EXPECT_EQ(terminal::read_line(rig.term, GetParam().max_length), GetParam().line);
    EXPECT_EQ(rig.written(), GetParam().echoed);
    EXPECT_EQ(rig.console.read(0), platform::character_key('#'));
}

// Two backspaces cut "Ann" to "A", and "da" makes it "Ada".
TEST(ReadLine, KeysThatCameTogetherAreEchoedInOneWrite) {
    Rig rig;
    rig.console.type("Ann\b\bda\r");
    EXPECT_EQ(terminal::read_line(rig.term, 11), "Ada");
    // Must be checked before written() is called, which sends what is pending and so causes the
    // single write counted below.
    EXPECT_TRUE(rig.output.writes.empty()) << "nothing goes out while keys are waiting";
    EXPECT_EQ(rig.written(), "Ann\b \b\b \bda");
    EXPECT_EQ(rig.output.writes.size(), 1u);
}

TEST(ReadLine, AKeyThatComesLaterIsAnsweredOnItsOwn) {
    Rig rig;
    rig.console.type("ab");
    rig.console.type("c", 2);  // arrives after two looks that find nothing
    rig.console.type("\r");
    EXPECT_EQ(terminal::read_line(rig.term, 11), "abc");
    // "ab" goes out because the editor has to wait for the next key. The c is still pending on
    // return, as Enter was already there behind it; written() below then completes the output.
    EXPECT_EQ(rig.output.writes, std::vector<std::string>{"ab"})
        << "what came first went out before the wait for the rest";
    EXPECT_EQ(rig.written(), "abc");
}

// The opposite of the local case, where waiting keys are answered in one write: here output is
// flushed before each look at the carrier, so a and b go out apart although all the keys were
// there from the start. Enter adds nothing.
TEST(ReadLine, WhereTheCarrierIsWatchedEveryKeyIsAnsweredBeforeTheNextLook) {
    Rig rig;
    rig.term.mode = REMOTE;
    rig.console.type("ab\r");
    EXPECT_EQ(terminal::read_line(rig.term, 11), "ab");
    EXPECT_EQ(rig.output.writes, (std::vector<std::string>{"a", "b"}));
}

// Characters beyond the limit are dropped without an echo, and a backspace makes room again: with
// a limit of 2, "abc" keeps "ab", the backspace takes the b, x fits and y is dropped, giving "ax".
// Ctrl-X sends one "\b \b" for each character held, so none on an empty line. The literal in
// "controls_ignored" is split because "\x1bb" would be read as a single hex escape.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReadLine,
    ::testing::Values(
        LineCase{"plain", 11, {text("Ann\r")}, "Ann", "Ann"},
        LineCase{"ctrl_n_ends", 11, {text("Bo\x0e")}, "Bo", "Bo"},
        LineCase{"empty_enter", 11, {text("\r")}, "", ""},
        LineCase{"empty_ctrl_n", 11, {text("\x0e")}, "", ""},
        LineCase{"overlong_not_echoed", 11, {text("abcdefghijkl\r")}, "abcdefghijk", "abcdefghijk"},
        LineCase{"eleven_kept_whole", 11, {text("abcdefghijk\r")}, "abcdefghijk", "abcdefghijk"},
        LineCase{"backspace", 11, {text("abc\bd\r")}, "abd", "abc\b \bd"},
        LineCase{"backspace_on_empty", 11, {text("\b\ba\r")}, "a", "a"},
        LineCase{"ctrl_x_takes_back_all", 11, {text("abc\x18z\r")}, "z", "abc\b \b\b \b\b \bz"},
        LineCase{"ctrl_x_on_empty", 11, {text("\x18\r")}, "", ""},
        LineCase{"controls_ignored",
                 11,
                 {text("a\x01\t\x1b"
                       "b\r")},
                 "ab",
                 "ab"},
        LineCase{"high_bytes_kept", 11, {text("\x84\xE1\r")}, "\x84\xE1", "\x84\xE1"},
        LineCase{"cursor_key_ignored",
                 11,
                 {extended(HOME), text("a"), extended(LEFT), text("\r")},
                 "a",
                 "a"},
        LineCase{"function_key_ignored", 11, {extended(F1), text("\r")}, "", ""},
        LineCase{"other_extended_key_ignored", 11, {extended(SHIFT_TAB), text("\r")}, "", ""},
        LineCase{"room_after_backspace", 2, {text("abc\bxy\r")}, "ax", "ab\b \bx"}),
    [](const auto& info) { return std::string(info.param.name); });

class CarrierWatch : public ::testing::Test {
  protected:
    // Here the carrier counts: remote mode and, as the Rig is made, a line with modem status and
    // the carrier present. Each test then changes only what it is about.
    CarrierWatch() { rig.term.mode = REMOTE; }
    Rig rig;
};

// One look comes before the key is read and one after it, so the second key brings the count from
// 2 to 4.
TEST_F(CarrierWatch, AKeyReadCostsTwoModemReadsWithTheCarrierPresent) {
    rig.console.type("ab");
    EXPECT_EQ(terminal::read_key(rig.term), ch('a'));
    EXPECT_EQ(rig.carrier.reads, 2);
    EXPECT_EQ(terminal::read_key(rig.term), ch('b'));
    EXPECT_EQ(rig.carrier.reads, 4);
}

TEST_F(CarrierWatch, A_LostCarrierIsRead501TimesThenTheLineIsGone) {
    rig.console.type("a");
    // The a is ready to be read, so only the look before the read can keep it from being taken.
    rig.carrier.present = false;
    terminal::put_text(rig.term, 7, "unsent");
    EXPECT_EQ(terminal::read_key(rig.term), Stop::line_gone);
    // A missing carrier is not believed at once: it is read again until 501 reads have all failed.
    EXPECT_EQ(rig.carrier.reads, 501);
    EXPECT_EQ(rig.console.reads, 0) << "no key is taken after the carrier is gone";
    EXPECT_EQ(rig.output.bytes(), "\x1b[0;37;40munsent")
        << "what was written before the read went out before the carrier was looked at";
    EXPECT_TRUE(rig.term.pending.empty());
}

// The first look finds the carrier and the a is read, but the look after it fails. The key is then
// thrown away and the caller gets the stop, not the a.
TEST_F(CarrierWatch, ADropAfterTheByteLosesTheLineAfterTheRead) {
    rig.console.type("a");
    rig.carrier.drop_after = 1;
    EXPECT_EQ(terminal::read_key(rig.term), Stop::line_gone);
    EXPECT_EQ(rig.console.reads, 1);
    EXPECT_EQ(rig.carrier.reads, 1 + 501);
}

TEST_F(CarrierWatch, RunsEvery100MsWhileWaiting) {
    rig.console.type("a", 3);  // arrives after three empty waits
    EXPECT_EQ(terminal::read_key(rig.term), ch('a'));
    // Three waits that ran out and one that brought the key.
    EXPECT_EQ(rig.console.reads, 4);
    for (int timeout : rig.console.timeouts) {
        EXPECT_EQ(timeout, terminal::CARRIER_POLL_MS);
    }
    // The two looks of any key read, and one more after each wait that ran out.
    EXPECT_EQ(rig.carrier.reads, 2 + 3);
}

TEST_F(CarrierWatch, AHangUpWhileWaitingIsNoticedAtTheNextLook) {
    rig.console.type("a", 2);
    rig.carrier.drop_after = 2;  // present for the first watch and the first wait
    EXPECT_EQ(terminal::read_key(rig.term), Stop::line_gone);
    // A look, an empty read, a second look, another empty read, and the third look fails. The a
    // would have come with a third read.
    EXPECT_EQ(rig.console.reads, 2);
    EXPECT_FALSE(rig.console.empty()) << "the key that came too late is never taken";
}

// Nothing is typed, so the console reports the end of its input. That must end the wait even
// though the carrier is still present.
TEST_F(CarrierWatch, EndOfInputIsALostCaller) {
    EXPECT_EQ(terminal::read_key(rig.term), Stop::line_gone);
    EXPECT_EQ(terminal::wait_key(rig.term), Stop::line_gone);
}

TEST_F(CarrierWatch, TheWaitAfterAMessageWatchesTheCarrierAndLeavesTheKey) {
    rig.console.type("6", 2);
    EXPECT_TRUE(terminal::wait_for_waiting_key(rig.term).has_value());
    // One look at the start and one after each of the two empty polls; the third poll finds the
    // key and the wait ends without another look.
    EXPECT_EQ(rig.carrier.reads, 1 + 2);
    EXPECT_EQ(rig.console.polls, 3);
    // The key is still there: the wait only saw it and left it for this read.
    EXPECT_EQ(terminal::read_key(rig.term), ch('6'));
}

TEST_F(CarrierWatch, TheWaitAfterAMessageEndsWhenTheCarrierDrops) {
    rig.console.type("6", 5);
    rig.carrier.drop_after = 2;
    EXPECT_EQ(terminal::wait_for_waiting_key(rig.term), Stop::line_gone);
    // As with a key read, two looks succeed with a poll after each, and the third look ends the
    // wait well before the key is due.
    EXPECT_EQ(rig.console.polls, 2);
    EXPECT_FALSE(rig.console.empty()) << "the key is not taken";
}

// A carrier that is missing for its first `missing` reads and then present.
class ReturningCarrier : public platform::Carrier {
  public:
    // Unlike a carrier that drops and stays away, this one comes back, which is needed to find the
    // exact read at which the line is given up.
    explicit ReturningCarrier(int missing) : missing_(missing) {}
    bool watched() const override { return true; }
    // Counts before comparing: with `missing` at 1 the first read asks 1 > 1 and fails, the second
    // 2 > 1 and succeeds.
    bool read_dcd() override { return ++reads > missing_; }
    int reads = 0;

  private:
    int missing_;
};

TEST(CarrierWatchReads, ACarrierSeenAtAnyOfThe501ReadsKeepsTheLine) {
    struct Case {
        int missing;
        bool kept;
        int reads;
    };
    // 500 and 501 are the two sides of the limit: after 500 misses the last read still saves the
    // line, after 501 it is lost. 10000 shows that reading stops there, and 0 that a carrier found
    // at once costs a single read.
    for (const Case c : {Case{0, true, 1}, Case{1, true, 2}, Case{500, true, 501},
                         Case{501, false, 501}, Case{10000, false, 501}}) {
        Rig rig;
        ReturningCarrier carrier(c.missing);
        // A terminal of its own, joined to the returning carrier; the Rig lends only its console
        // and output.
        terminal::Terminal t(rig.console, rig.output, carrier);
        t.mode = REMOTE;
        EXPECT_EQ(terminal::watch_carrier(t), c.kept) << c.missing << " reads missing";
        EXPECT_EQ(carrier.reads, c.reads) << c.missing << " reads missing";
    }
}

TEST(CarrierWatchReads, LocalModeAndLinesWithoutModemStatusNeverReadIt) {
    Rig rig;
    // With the carrier absent, a look that should not happen would lose the line and fail the
    // test.
    rig.carrier.present = false;
    EXPECT_TRUE(terminal::watch_carrier(rig.term)) << "local mode";
    rig.term.mode = REMOTE;
    // The mode stays remote here, so only the lack of modem status can keep the carrier from being
    // read.
    rig.carrier.has_modem_status = false;
    EXPECT_TRUE(terminal::watch_carrier(rig.term)) << "a line without modem status";
    EXPECT_EQ(rig.carrier.reads, 0);
}

// A remote line without modem status (a pseudo-terminal, a socket): nothing to poll, so the
// waits have no timeout and the carrier is never read; the line reports its own hang-up.
class LineWithoutModemStatus : public ::testing::Test {
  protected:
    LineWithoutModemStatus() {
        rig.term.mode = REMOTE;
        rig.carrier.has_modem_status = false;
        rig.carrier.present = false;  // would lose the line if it were read
    }
    void expect_waits_without_timeout() {
        // Without a recorded wait the loop below would check nothing and pass.
        ASSERT_FALSE(rig.console.timeouts.empty());
        for (int timeout : rig.console.timeouts) {
            // A negative timeout stands for a wait without limit, as poll() has it.
            EXPECT_LT(timeout, 0);
        }
        EXPECT_EQ(rig.carrier.reads, 0);
    }
    Rig rig;
};

// Covers a key that comes late as well as one that is ready. 81 is PgDn, which becomes 3, a key on
// the list.
TEST_F(LineWithoutModemStatus, KeyReadsWaitWithoutTimeout) {
    rig.console.type("a", 2);
    rig.console.type_key(81);
    EXPECT_EQ(terminal::read_key(rig.term), ch('a'));
    EXPECT_EQ(terminal::choose_key(rig.term, "/123"), '3');
    expect_waits_without_timeout();
}

TEST_F(LineWithoutModemStatus, TheWaitAfterAMessageWaitsWithoutTimeout) {
    rig.console.type("6", 2);
    EXPECT_TRUE(terminal::wait_for_waiting_key(rig.term).has_value());
    // Two polls without the key and a third that finds it: an empty poll does not end the wait
    // even here.
    EXPECT_EQ(rig.console.polls, 3);
    expect_waits_without_timeout();
    EXPECT_EQ(terminal::read_key(rig.term), ch('6'));
}

// The a is no answer, so the question waits on and meets the end of the input. The second wait
// starts on a line that has already ended and must report it too, not hang.
TEST_F(LineWithoutModemStatus, TheEndOfTheLineIsTheLineGone) {
    rig.console.type("a");
    EXPECT_EQ(terminal::confirm_default_no(rig.term), Stop::line_gone);
    EXPECT_EQ(terminal::wait_for_waiting_key(rig.term), Stop::line_gone);
    EXPECT_EQ(rig.carrier.reads, 0);
}

// The carrier is absent to show that local mode doesn't depend on it. The wait has no limit, as
// there is nothing to look at in between.
TEST(LocalKeys, NeverReadTheCarrierAndWaitWithoutTimeout) {
    Rig rig;
    rig.carrier.present = false;
    rig.console.type("a");
    EXPECT_EQ(terminal::read_key(rig.term), ch('a'));
    EXPECT_EQ(rig.carrier.reads, 0);
    // Exactly one wait, and an assertion because the next line indexes it.
    ASSERT_EQ(rig.console.timeouts.size(), 1u);
    EXPECT_LT(rig.console.timeouts[0], 0);
}

TEST(LocalKeys, EndOfInputIsTheLineGone) {
    Rig rig;
    EXPECT_EQ(terminal::choose_key(rig.term, "12"), Stop::line_gone);
    EXPECT_EQ(rig.carrier.reads, 0);
}

// Each text must be out before its read starts, so two reads give two writes. The second write
// carries its colour sequence again although the colour is the same.
TEST(LocalKeys, OutputIsFlushedBeforeEveryWait) {
    Rig rig;
    rig.console.type("ab");
    terminal::put_text(rig.term, 7, "first");
    EXPECT_EQ(terminal::read_key(rig.term), ch('a'));
    terminal::put_text(rig.term, 7, "second");
    EXPECT_EQ(terminal::read_key(rig.term), ch('b'));
    ASSERT_EQ(rig.output.writes.size(), 2u);
    EXPECT_EQ(rig.output.writes[1], "\x1b[0;37;40msecond");
}

// Everything is set for a lost line, yet the look answers only whether a key is there. Asking
// twice gives the same answer, and the key can still be read afterwards.
TEST(KeyWaiting, LooksWithoutTakingAndWithoutTheCarrier) {
    Rig rig;
    rig.term.mode = REMOTE;
    rig.carrier.present = false;
    EXPECT_FALSE(terminal::key_waiting(rig.term));
    rig.console.type("k");
    EXPECT_TRUE(terminal::key_waiting(rig.term));
    EXPECT_TRUE(terminal::key_waiting(rig.term));
    EXPECT_EQ(rig.carrier.reads, 0);
    EXPECT_EQ(rig.console.read(0), ch('k'));
}

// --- Every wait once the line is gone ---

// A wait, with keys typed before the line goes and what the wait has written by then.
struct GoneWait {
    const char* name;
    // Goes through stop_of() because the waits give values of different types; this way they all
    // fit one table.
    std::function<std::optional<Stop>(terminal::Terminal&)> stop;
    // Must hold no key that would end the wait, or it would return a value before the line goes.
    std::string typed;
    // The same for all four ways the line can go, and without anything the wait writes only after
    // its key.
    std::string written;
};

void PrintTo(const GoneWait& w, std::ostream* out) {
    *out << w.name;
}

// How the line goes once the typed keys have been read.
enum class LineEnd { local_input_ends, remote_input_ends, carrier_drops, line_without_status_ends };

// Neither x nor 3 is in "12". The extended key is built with std::string(1, '\0'), as a literal
// would end at its 0; "L" is 76, the centre key, which has no digit. The prompt of press_any_key
// appears without its blanks, since no key came to remove it, and the confirmations have written
// nothing because no answer was given.
const GoneWait GONE_WAITS[] = {
    {"read_key", [](terminal::Terminal& t) { return stop_of(terminal::read_key(t)); }, "", ""},
    {"wait_key", [](terminal::Terminal& t) { return stop_of(terminal::wait_key(t)); }, "", ""},
    {"choose_key", [](terminal::Terminal& t) { return stop_of(terminal::choose_key(t, "12")); },
     "x3", "\x1b[0;30;40m"},
    {"choose_key_after_an_unlisted_cursor_key",
     [](terminal::Terminal& t) { return stop_of(terminal::choose_key(t, "12")); },
     std::string(1, '\0') + "L", "\x1b[0;30;40m"},
    {"confirm_default_yes",
     [](terminal::Terminal& t) { return stop_of(terminal::confirm_default_yes(t)); }, "x", ""},
    {"confirm_default_no",
     [](terminal::Terminal& t) { return stop_of(terminal::confirm_default_no(t)); }, "x", ""},
    {"press_any_key", [](terminal::Terminal& t) { return stop_of(terminal::press_any_key(t)); }, "",
     "\x1b[24;28H\x1b[0;36;40mPress any key to continue"},
    {"read_line", [](terminal::Terminal& t) { return stop_of(terminal::read_line(t, 11)); }, "ab\b",
     "ab\b \b"},
    {"wait_for_waiting_key",
     [](terminal::Terminal& t) { return stop_of(terminal::wait_for_waiting_key(t)); }, "", ""},
};

std::string line_gone_case_name(
    const ::testing::TestParamInfo<std::tuple<GoneWait, LineEnd>>& info) {
    // Indexed by the enumerator's value, so the names must keep the order of LineEnd.
    static const char* const ENDS[] = {"local_input_ends", "remote_input_ends", "carrier_drops",
                                       "line_without_status_ends"};
    return std::string(std::get<0>(info.param).name) + "_" +
           ENDS[static_cast<int>(std::get<1>(info.param))];
}

void PrintTo(LineEnd end, std::ostream* out) {
    *out << static_cast<int>(end);
}

class LineGone : public ::testing::TestWithParam<std::tuple<GoneWait, LineEnd>> {};

// The typed keys bring the wait to its middle, then the line goes in one of four ways. Whichever
// it is, the stop must be line_gone and the output must stay as it was.
TEST_P(LineGone, TheWaitReportsItAndNothingMoreIsWritten) {
    const auto& [wait, end] = GetParam();
    Rig rig;
    rig.console.type(wait.typed);
    rig.term.mode = end != LineEnd::local_input_ends ? REMOTE : terminal::Mode{};
    rig.carrier.has_modem_status = end != LineEnd::line_without_status_ends;
    if (end == LineEnd::carrier_drops) {
        // Present for the two looks around each typed key, gone at the next look.
        rig.carrier.drop_after =
            2 * static_cast<int>(testing_support::keys_of_bytes(wait.typed).size());
        // A key that is ready but must not be taken. It also keeps the input from ending, which
        // would stop the wait by itself and hide a carrier that was never looked at.
        rig.console.type("#");
    }
    EXPECT_EQ(wait.stop(rig.term), Stop::line_gone);
    EXPECT_TRUE(rig.term.pending.empty()) << "nothing written after the line was found gone";
    EXPECT_EQ(rig.output.bytes(), wait.written);
    if (end == LineEnd::carrier_drops) {
        EXPECT_EQ(rig.console.read(0), ch('#')) << "no key is taken once the carrier is gone";
    } else {
        EXPECT_TRUE(rig.console.empty());
    }
    // Local mode and a line without modem status must learn of the end from the input alone.
    if (end == LineEnd::local_input_ends || end == LineEnd::line_without_status_ends) {
        EXPECT_EQ(rig.carrier.reads, 0);
    }
}

// Pairs each of the nine rows with each of the four endings, 36 cases in all; a row added to the
// table is tested with all four.
INSTANTIATE_TEST_SUITE_P(Waits, LineGone,
                         ::testing::Combine(::testing::ValuesIn(GONE_WAITS),
                                            ::testing::Values(LineEnd::local_input_ends,
                                                              LineEnd::remote_input_ends,
                                                              LineEnd::carrier_drops,
                                                              LineEnd::line_without_status_ends)),
                         line_gone_case_name);

}  // namespace

namespace {

// News from elsewhere that a test hands to the waits through a socket pair: each byte written
// to the far end is one piece of news, which the near end takes.
class ScriptedNewsSource : public terminal::NewsSource {
  public:
    // A stream socket keeps the bytes in order, so the news arrives in the order in which the test
    // sent it.
    ScriptedNewsSource() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends_), 0); }
    ~ScriptedNewsSource() override {
        ::close(ends_[0]);
        ::close(ends_[1]);
    }
    // A copy would close the same two descriptors a second time.
    ScriptedNewsSource(const ScriptedNewsSource&) = delete;
    ScriptedNewsSource& operator=(const ScriptedNewsSource&) = delete;

    // The end that becomes readable once news is sent; NewsRig gives it to the console to wait on
    // along with the keys.
    int handle() const { return ends_[0]; }
    // 'c' a chat line drawn at once, 'm' a move for the waiter, 'x' the match's end.
    void send(char news) { EXPECT_EQ(::write(ends_[1], &news, 1), 1); }

    // A returned Stop ends whichever wait is running; nullopt lets it go on. A move also returns
    // nullopt and only raises move_waiting, so the wait decides for itself whether that concerns
    // it. Must be called only when a byte is there, as the read blocks.
    std::optional<Stop> take_news(terminal::Terminal& t) override {
        char news = 0;
        EXPECT_EQ(::read(ends_[0], &news, 1), 1);
        taken += news;
        if (news == 'c') {
            terminal::send(t, "[chat]");
        }
        if (news == 'm') {
            move_waiting = true;
        }
        return news == 'x' ? std::optional<Stop>(Stop::match_over) : std::nullopt;
    }
    // Stays true once a move has come: nothing here lowers it again, so asking doesn't use up the
    // news.
    bool news_for_waiter() const override { return move_waiting; }

    // Every piece of news taken, in order, so that a test can see that it was read, and read once.
    std::string taken;
    bool move_waiting = false;

  private:
    // If no pair could be made these stay -1, and closing them touches no real descriptor.
    int ends_[2] = {-1, -1};
};

// The key comes after the news: it stays invisible to the first look.
struct NewsRig : Rig {
    NewsRig() {
        // The member `news` is already built when this body runs, so its address and its handle
        // can be used.
        term.news = &news;
        console.also_wait_for({news.handle()});
    }
    ScriptedNewsSource news;
};

TEST(NewsWhileWaiting, IsDrawnAtOnceAndTheWaitGoesOnForItsKey) {
    NewsRig rig;
    rig.news.send('c');
    // Hidden from the first look, so the chat line has to be dealt with before the key arrives.
    rig.console.type("Y", 1);
    EXPECT_EQ(terminal::read_key(rig.term), ch('Y'));
    EXPECT_EQ(rig.news.taken, "c");
    EXPECT_EQ(rig.output.bytes(), "[chat]") << "what the news drew went out before the key came";
}

TEST(NewsWhileWaiting, AMoveEndsOnlyTheWaitThatTakesIt) {
    NewsRig rig;
    rig.news.send('m');
    rig.console.type("5", 1);
    // read_key() takes the m from the socket but goes on waiting for the 5; what remains is the
    // raised flag, not the byte.
    EXPECT_EQ(terminal::read_key(rig.term), ch('5')) << "a plain read leaves the move standing";
    const terminal::KeyOrNews news = terminal::News{};
    // No key is left and no new byte was sent, so the answer can come only from the standing move.
    EXPECT_EQ(terminal::read_key_or_news(rig.term), news);
    EXPECT_EQ(terminal::read_key_or_news(rig.term), news)
        << "the news stands until its waiter takes it";
}

// A wait that only looks for a key ends on a move as well, with a value and not a stop. The 5 is
// due after three looks and so is still in the console afterwards.
TEST(NewsWhileWaiting, AMoveEndsTheWaitForAWaitingKeyWithoutTakingAKey) {
    NewsRig rig;
    rig.news.send('m');
    rig.console.type("5", 3);
    EXPECT_TRUE(terminal::wait_for_waiting_key(rig.term)) << "a message on screen goes with it";
    EXPECT_EQ(rig.news.taken, "m");
    EXPECT_FALSE(rig.console.empty());
}

// A stop from take_news() must come through unchanged, as match_over and not as line_gone, from a
// key read, from the wait that takes no key and from the line editor.
TEST(NewsWhileWaiting, TheMatchsEndStopsEveryKindOfWait) {
    for (int kind = 0; kind < 3; ++kind) {
        // A new rig for each kind, as the news and the untouched key of one round would disturb
        // the next.
        NewsRig rig;
        rig.news.send('x');
        rig.console.type("Y",
                         kind == 2 ? 2 : 1);  // the line editor looks once more before it waits
        const std::optional<Stop> stopped = kind == 0 ? stop_of(terminal::wait_key(rig.term))
                                            : kind == 1
                                                ? stop_of(terminal::wait_for_waiting_key(rig.term))
                                                : stop_of(terminal::read_line(rig.term, 10));
        EXPECT_EQ(stopped, Stop::match_over) << "wait " << kind;
        EXPECT_FALSE(rig.console.empty()) << "no key is taken after the match ended";
    }
}

}  // namespace

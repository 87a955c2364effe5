// Key input: choices with the keypad mapping, the Yes/No answers, the prompt for any key, the
// line editor, and the carrier watch around every read.
#include "terminal/keys.h"

#include <gtest/gtest.h>

#include <string>

#include "fakes.h"
#include "terminal/screen.h"

namespace {

using testing_support::exit_code_of;
using testing_support::Rig;

constexpr int HOME = 71, UP = 72, PGUP = 73, LEFT = 75, CENTRE = 76, RIGHT = 77, END = 79,
              DOWN = 80, PGDN = 81, F1 = 59;
constexpr std::string_view MOVE_KEYS = "512346789QqCcSsRr?";

// A key typed as text, or an extended key as 0 and its scan code.
struct Key {
    int scan = -1;
    std::string text;
};
Key text(std::string s) {
    return Key{-1, std::move(s)};
}
Key extended(int scan) {
    return Key{scan, ""};
}

void type(Rig& rig, const std::vector<Key>& keys) {
    for (const Key& key : keys) {
        if (key.scan >= 0) {
            rig.console.type_key(key.scan);
        } else {
            rig.console.type(key.text);
        }
    }
}

struct ChoiceCase {
    const char* name;
    std::string_view keys;
    std::vector<Key> typed;
    int chosen;
};

class ChooseKey : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChooseKey, ReturnsTheFirstAcceptedKey) {
    Rig rig;
    type(rig, GetParam().typed);
    rig.console.type("#");  // left over unless the choice read too far
    EXPECT_EQ(terminal::choose_key(rig.term, GetParam().keys), GetParam().chosen);
    EXPECT_EQ(rig.console.read_byte(0), '#');
}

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

TEST(ChooseKeyOutput, SetsBlackOnBlackOnceBeforeWaiting) {
    Rig rig;
    rig.console.type("x\r");
    terminal::choose_key(rig.term, "12");
    EXPECT_EQ(rig.written(), "\x1b[0;30;40m");
}

struct ConfirmCase {
    const char* name;
    bool default_yes;
    std::string typed;
    int answer;
    const char* shown;
};

class Confirm : public ::testing::TestWithParam<ConfirmCase> {};

TEST_P(Confirm, PrintsTheAnswerInLightCyan) {
    Rig rig;
    rig.console.type(GetParam().typed);
    const int answer = GetParam().default_yes ? terminal::confirm_default_yes(rig.term)
                                              : terminal::confirm_default_no(rig.term);
    EXPECT_EQ(answer, GetParam().answer);
    EXPECT_EQ(rig.written(), std::string("\x1b[0;1;36;40m") + GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Answers, Confirm,
                         ::testing::Values(ConfirmCase{"yes_enter", true, "\r", 1, "Yes"},
                                           ConfirmCase{"yes_y", true, "y", 1, "Yes"},
                                           ConfirmCase{"yes_Y", true, "Y", 1, "Yes"},
                                           ConfirmCase{"yes_n", true, "n", 0, "No"},
                                           ConfirmCase{"yes_ignores_others", true, "x 1N", 0, "No"},
                                           ConfirmCase{"no_enter", false, "\r", 0, "No"},
                                           ConfirmCase{"no_N", false, "N", 0, "No"},
                                           ConfirmCase{"no_y", false, "qy", 1, "Yes"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PressAnyKey, ShowsThePromptAndBlanksIt) {
    Rig rig;
    rig.console.type("z");
    terminal::press_any_key(rig.term);
    auto& screen = rig.screen();
    EXPECT_TRUE(screen.blank(28, 24, 25));
    EXPECT_EQ(screen.colour(28, 24), 0);
    const std::string& bytes = rig.written();
    EXPECT_EQ(bytes.find("\x1b[24;28H\x1b[0;36;40mPress any key to continue"), 0u);
    EXPECT_TRUE(rig.console.empty());
}

TEST(PressAnyKey, LeavesAnExtendedKeysScanCodeWaiting) {
    Rig rig;
    rig.console.type_key(END);
    terminal::press_any_key(rig.term);
    EXPECT_EQ(terminal::read_key(rig.term), END);
}

TEST(PressAnyKey, ThePromptIsOnTheScreenBeforeTheWait) {
    Rig rig;
    rig.console.type("z");
    terminal::put_text(rig.term, 7, "before");
    terminal::press_any_key(rig.term);
    ASSERT_EQ(rig.output.writes.size(), 1u);
    EXPECT_NE(rig.output.writes[0].find("Press any key to continue"), std::string::npos);
    EXPECT_EQ(rig.output.writes[0].find(std::string(25, ' ')), std::string::npos)
        << "the prompt is blanked only after the key";
}

struct LineCase {
    const char* name;
    int max_length;
    std::vector<Key> typed;
    std::string line;
    std::string echoed;
};

class ReadLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(ReadLine, EditsAndEchoes) {
    Rig rig;
    type(rig, GetParam().typed);
    char buffer[80];
    std::fill(std::begin(buffer), std::end(buffer), 'o');
    terminal::read_line(rig.term, buffer, GetParam().max_length);
    EXPECT_EQ(std::string(buffer), GetParam().line);
    EXPECT_EQ(rig.written(), GetParam().echoed);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ReadLine,
    ::testing::Values(
        LineCase{"plain", 11, {text("Ann\r")}, "Ann", "Ann"},
        LineCase{"ctrl_n_ends", 11, {text("Bo\x0e")}, "Bo", "Bo"},
        LineCase{"empty_enter", 11, {text("\r")}, "", ""},
        LineCase{"empty_ctrl_n", 11, {text("\x0e")}, "", ""},
        LineCase{"overlong_not_echoed", 11, {text("abcdefghijkl\r")}, "abcdefghijk", "abcdefghijk"},
        LineCase{"backspace", 11, {text("abc\bd\r")}, "abd", "abc\b \bd"},
        LineCase{"backspace_on_empty", 11, {text("\b\ba\r")}, "a", "a"},
        LineCase{"ctrl_x_takes_back_all", 11, {text("abc\x18z\r")}, "z", "abc\b \b\b \b\b \bz"},
        LineCase{"controls_ignored",
                 11,
                 {text("a\x01\t\x1b"
                       "b\r")},
                 "ab",
                 "ab"},
        LineCase{"high_bytes_kept", 11, {text("\x84\xE1\r")}, "\x84\xE1", "\x84\xE1"},
        LineCase{"extended_key_scan_as_byte", 11, {extended(HOME), text("\r")}, "G", "G"},
        LineCase{"room_after_backspace", 2, {text("abc\bxy\r")}, "ax", "ab\b \bx"}),
    [](const auto& info) { return std::string(info.param.name); });

class CarrierWatch : public ::testing::Test {
  protected:
    CarrierWatch() { rig.term.local_mode = false; }
    Rig rig;
};

TEST_F(CarrierWatch, AKeyReadCostsTwoModemReadsWithTheCarrierPresent) {
    rig.console.type("ab");
    EXPECT_EQ(terminal::read_key(rig.term), 'a');
    EXPECT_EQ(rig.carrier.reads, 2);
    EXPECT_EQ(terminal::read_key(rig.term), 'b');
    EXPECT_EQ(rig.carrier.reads, 4);
}

TEST_F(CarrierWatch, A_LostCarrierIsRead501TimesThenEndsTheRunSilently) {
    rig.console.type("a");
    rig.carrier.present = false;
    terminal::put_text(rig.term, 7, "unsent");
    EXPECT_EQ(exit_code_of([&] { terminal::read_key(rig.term); }), 1);
    EXPECT_EQ(rig.carrier.reads, 501);
    EXPECT_EQ(rig.console.reads, 0) << "no key is taken after the carrier is gone";
    EXPECT_EQ(rig.output.bytes(), "\x1b[0;37;40munsent")
        << "what was written before the read went out before the carrier was looked at";
}

TEST_F(CarrierWatch, ADropAfterTheByteEndsTheRunAfterTheRead) {
    rig.console.type("a");
    rig.carrier.drop_after = 1;
    EXPECT_EQ(exit_code_of([&] { terminal::read_key(rig.term); }), 1);
    EXPECT_EQ(rig.console.reads, 1);
    EXPECT_EQ(rig.carrier.reads, 1 + 501);
}

TEST_F(CarrierWatch, RunsEvery100MsWhileWaiting) {
    rig.console.type("a", 3);  // arrives after three empty waits
    EXPECT_EQ(terminal::read_key(rig.term), 'a');
    EXPECT_EQ(rig.console.reads, 4);
    for (int timeout : rig.console.timeouts) {
        EXPECT_EQ(timeout, terminal::CARRIER_POLL_MS);
    }
    EXPECT_EQ(rig.carrier.reads, 2 + 3);
}

TEST_F(CarrierWatch, AHangUpWhileWaitingEndsTheRunAtOnce) {
    rig.console.type("a", 2);
    rig.carrier.drop_after = 2;  // present for the first watch and the first wait
    EXPECT_EQ(exit_code_of([&] { terminal::read_key(rig.term); }), 1);
    EXPECT_EQ(rig.console.reads, 2);
}

TEST_F(CarrierWatch, EndOfInputIsALostCaller) {
    EXPECT_EQ(exit_code_of([&] { terminal::read_key(rig.term); }), 1);
}

TEST_F(CarrierWatch, TheWaitAfterAMessageWatchesTheCarrierAndLeavesTheKey) {
    rig.console.type("6", 2);
    terminal::wait_for_waiting_key(rig.term);
    EXPECT_EQ(rig.carrier.reads, 1 + 2);
    EXPECT_EQ(rig.console.polls, 3);
    EXPECT_EQ(terminal::read_key(rig.term), '6');
}

TEST_F(CarrierWatch, TheWaitAfterAMessageEndsWhenTheCarrierDrops) {
    rig.console.type("6", 5);
    rig.carrier.drop_after = 2;
    EXPECT_EQ(exit_code_of([&] { terminal::wait_for_waiting_key(rig.term); }), 1);
}

// A remote line without modem status (a pseudo-terminal, a socket): nothing to poll, so the
// waits have no timeout and the carrier is never read; the line reports its own hang-up.
class LineWithoutModemStatus : public ::testing::Test {
  protected:
    LineWithoutModemStatus() {
        rig.term.local_mode = false;
        rig.carrier.has_modem_status = false;
        rig.carrier.present = false;  // would end the run if it were read
    }
    void expect_waits_without_timeout() {
        ASSERT_FALSE(rig.console.timeouts.empty());
        for (int timeout : rig.console.timeouts) {
            EXPECT_LT(timeout, 0);
        }
        EXPECT_EQ(rig.carrier.reads, 0);
    }
    Rig rig;
};

TEST_F(LineWithoutModemStatus, KeyReadsWaitWithoutTimeout) {
    rig.console.type("a", 2);
    rig.console.type_key(81);
    EXPECT_EQ(terminal::read_key(rig.term), 'a');
    EXPECT_EQ(terminal::choose_key(rig.term, "/123"), '3');
    expect_waits_without_timeout();
}

TEST_F(LineWithoutModemStatus, TheWaitAfterAMessageWaitsWithoutTimeout) {
    rig.console.type("6", 2);
    terminal::wait_for_waiting_key(rig.term);
    EXPECT_EQ(rig.console.polls, 3);
    expect_waits_without_timeout();
    EXPECT_EQ(terminal::read_key(rig.term), '6');
}

TEST_F(LineWithoutModemStatus, TheEndOfTheLineEndsTheRunWithCode1) {
    rig.console.type("a");
    EXPECT_EQ(exit_code_of([&] { terminal::confirm_default_no(rig.term); }), 1);
    EXPECT_EQ(exit_code_of([&] { terminal::wait_for_waiting_key(rig.term); }), 1);
    EXPECT_EQ(rig.carrier.reads, 0);
}

TEST(LocalKeys, NeverReadTheCarrierAndWaitWithoutTimeout) {
    Rig rig;
    rig.carrier.present = false;
    rig.console.type("a");
    EXPECT_EQ(terminal::read_key(rig.term), 'a');
    EXPECT_EQ(rig.carrier.reads, 0);
    ASSERT_EQ(rig.console.timeouts.size(), 1u);
    EXPECT_LT(rig.console.timeouts[0], 0);
}

TEST(LocalKeys, EndOfInputEndsTheRunWithCode1) {
    Rig rig;
    EXPECT_EQ(exit_code_of([&] { terminal::choose_key(rig.term, "12"); }), 1);
    EXPECT_EQ(rig.carrier.reads, 0);
}

TEST(LocalKeys, OutputIsFlushedBeforeEveryWait) {
    Rig rig;
    rig.console.type("ab");
    terminal::put_text(rig.term, 7, "first");
    terminal::read_key(rig.term);
    terminal::put_text(rig.term, 7, "second");
    terminal::read_key(rig.term);
    ASSERT_EQ(rig.output.writes.size(), 2u);
    EXPECT_EQ(rig.output.writes[1], "\x1b[0;37;40msecond");
}

TEST(KeyWaiting, LooksWithoutTakingAndWithoutTheCarrier) {
    Rig rig;
    rig.term.local_mode = false;
    EXPECT_FALSE(terminal::key_waiting(rig.term));
    rig.console.type("k");
    EXPECT_TRUE(terminal::key_waiting(rig.term));
    EXPECT_TRUE(terminal::key_waiting(rig.term));
    EXPECT_EQ(rig.carrier.reads, 0);
    EXPECT_EQ(rig.console.read_byte(0), 'k');
}

}  // namespace

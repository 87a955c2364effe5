// The screens before the first game: start prompt, version screen, instructions question,
// number of players and names.
#include "run/setup.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "program_rig.h"
#include "run/version_screen.h"
#include "terminal/product.h"

namespace {

using testing_support::ProgramRig;

// Four keys to be ignored come before the space, and '#' is queued after it. Reading '#' next
// shows that the prompt consumed everything up to the space and nothing beyond it.
TEST(StartPrompt, WaitsForTheSpaceBarOnly) {
    ProgramRig rig;
    rig.console.type(
        "\rx1\x1b"
        " ");
    rig.console.type("#");
    EXPECT_TRUE(run::start_prompt(rig.p.term));
    EXPECT_EQ(rig.console.read(0), platform::character_key('#')) << "the space bar ended the wait";
    auto& screen = rig.view();
    EXPECT_EQ(screen.text(13, 10, 54), "Activate [NUM LOCK] key and press [SPACEBAR] to begin.");
    // Each column is 13 plus an offset into the text: the '[' of [NUM LOCK] is at 13 + 9 = 22, the
    // blank after its ']' at 13 + 19 = 32, the '[' of [SPACEBAR] at 13 + 34 = 47 and the final
    // full stop at 13 + 53 = 66.
    EXPECT_EQ(screen.colour(13, 10), 3);
    EXPECT_EQ(screen.colour(22, 10), 11);
    EXPECT_EQ(screen.colour(32, 10), 3);
    EXPECT_EQ(screen.colour(47, 10), 11);
    EXPECT_EQ(screen.colour(66, 10), 3);
}

TEST(VersionScreen, ShowsTheBoxedTitleVersionAndNotice) {
    ProgramRig rig;
    run::show_version_screen(rig.p.term);
    auto& screen = rig.view();
    EXPECT_EQ(screen.text(17, 3, 47), "┌───┐ ┌───┐ ┌───┐ ┌───┐ ┌───┐ ┌───┐ ┌───┐ ┌───┐");
    EXPECT_EQ(screen.text(17, 4, 47), "│ T │ │ A │ │ N │ │ G │ │ O │ │ R │ │ Y │ │ L │");
    EXPECT_EQ(screen.text(17, 5, 47), "└───┘ └───┘ └───┘ └───┘ └───┘ └───┘ └───┘ └───┘");
    // Boxes are five cells wide with a blank between, so they start every 6 columns from 17, with
    // the letter two cells in: 17 + 2 = 19 for the first, 17 + 7 * 6 + 2 = 61 for the eighth. Two
    // cells past a letter is its box's right edge.
    const int letter_columns[] = {19, 25, 31, 37, 43, 49, 55, 61};
    for (const int column : letter_columns) {
        EXPECT_EQ(screen.colour(column, 4), 11) << column;
        EXPECT_EQ(screen.colour(column + 2, 4), 8) << column;
    }
    EXPECT_EQ(screen.colour(17, 3), 8);
    EXPECT_EQ(screen.text(17, 7, 13), "Version 1.02 ");
    EXPECT_EQ(screen.colour(25, 7), 8);
    EXPECT_EQ(screen.text(17, 9, static_cast<int>(terminal::MAKERS_NOTICE.size())),
              terminal::MAKERS_NOTICE);
    EXPECT_EQ(screen.colour(17, 9), 7);
    EXPECT_EQ(screen.clears, 0) << "the version screen draws over what is there";
}

struct SetupCase {
    const char* name;
    std::string typed;  // after the start prompt's blank and the instructions answer
    int players;
    const char* blue;
    const char* red;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the type's namespace;
// without it a failing case would be reported as raw bytes.
void PrintTo(const SetupCase& c, std::ostream* out) {
    *out << c.name;
}

class Setup : public ::testing::TestWithParam<SetupCase> {};

// The blank passes the start prompt and the Enter answers no to the instructions question, so each
// case's own keys begin at the number of players.
TEST_P(Setup, SetsPlayersAndNames) {
    ProgramRig rig;
    rig.console.type(" \r" + GetParam().typed);
    EXPECT_TRUE(run::intro_and_setup(rig.p));
    EXPECT_EQ(rig.p.settings.players, GetParam().players);
    EXPECT_EQ(rig.p.settings.player_name[game::Side::blue].text(), GetParam().blue);
    EXPECT_EQ(rig.p.settings.player_name[game::Side::red].text(), GetParam().red);
    EXPECT_TRUE(rig.console.empty());
}

// Enter alone takes the default at either question, so "\r\r" gives one player named Player 1. In
// Abcdefghijkl the twelfth letter is dropped and the Enter after it still ends the name. The End
// key is a zero byte followed by 'O'; the explicit length 2 keeps that zero in the string. The
// lambda's results become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Answers, Setup,
    ::testing::Values(
        SetupCase{"enter_is_one_player", "\r\r", 1, "Player 1", "Tangoryl"},
        SetupCase{"one_named", "1Ann\r", 1, "Ann", "Tangoryl"},
        SetupCase{"end_key_is_one", std::string("\0O", 2) + "\r", 1, "Player 1", "Tangoryl"},
        SetupCase{"two_defaults", "2\r\r", 2, "Player 1", "Player 2"},
        SetupCase{"two_named", "2Ann\rBob\r", 2, "Ann", "Bob"},
        SetupCase{"eleven_kept_whole", "1Abcdefghijk\r", 1, "Abcdefghijk", "Tangoryl"},
        SetupCase{"twelfth_dropped", "2Abcdefghijkl\rX\r", 2, "Abcdefghijk", "X"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- A caller the run knows by name ---

struct AliasCase {
    const char* name;
    std::string alias;
    std::string typed;  // after the start prompt's blank and the instructions answer
    int players;
    std::string blue;
    std::string red;
};

void PrintTo(const AliasCase& c, std::ostream* out) {
    *out << c.name;
}

class SetupWithAlias : public ::testing::TestWithParam<AliasCase> {};

TEST_P(SetupWithAlias, PlayerOneIsTheAliasAndIsNotAsked) {
    const AliasCase& c = GetParam();
    terminal::Caller caller;
    caller.alias = c.alias;
    ProgramRig rig({}, caller);
    rig.console.type(" \r" + c.typed);
    EXPECT_TRUE(run::intro_and_setup(rig.p));
    EXPECT_EQ(rig.p.settings.players, c.players);
    EXPECT_EQ(rig.p.settings.player_name[game::Side::blue].text(), c.blue);
    EXPECT_EQ(rig.p.settings.player_name[game::Side::red].text(), c.red);
    EXPECT_TRUE(rig.console.empty()) << "every key typed was read, and no more was waited for";
}

// An alias is held to eleven characters: Samuel Spadework becomes Samuel Spad. The first eleven of
// "Sam Spade   Jr" end in two blanks, which go too. Bytes such as 0x94 pass unchanged, while ESC
// and 0x7f each become a question mark. An empty alias counts as none, so player one is asked.
INSTANTIATE_TEST_SUITE_P(
    Aliases, SetupWithAlias,
    ::testing::Values(
        AliasCase{"one_player", "Sam Spade", "1", 1, "Sam Spade", "Tangoryl"},
        AliasCase{"two_players_asks_only_player_two", "Sam Spade", "2Bob\r", 2, "Sam Spade", "Bob"},
        AliasCase{"two_players_player_two_default", "Sam", "2\r", 2, "Sam", "Player 2"},
        AliasCase{"cut_to_eleven", "Samuel Spadework", "1", 1, "Samuel Spad", "Tangoryl"},
        AliasCase{"no_blanks_left_by_the_cut", "Sam Spade   Jr", "1", 1, "Sam Spade", "Tangoryl"},
        AliasCase{"code_page_437_kept", "J\x94rg \x8E\xE1", "1", 1, "J\x94rg \x8E\xE1", "Tangoryl"},
        AliasCase{"control_bytes_shown_as_question_marks", "Sam\x1b[2J\x7f", "1", 1, "Sam?[2J?",
                  "Tangoryl"},
        AliasCase{"empty_alias_asks_as_usual", "", "1Ann\r", 1, "Ann", "Tangoryl"}),
    [](const auto& info) { return std::string(info.param.name); });

// The alias equals the default name, so the output of the two runs can be compared byte for byte.
// With two players the first run is given five keys and the second four, because player one's
// Enter is not needed.
TEST(SetupWithAlias, TheAliasStandsWhereTheDefaultNameWouldWithTheSameBytes) {
    for (const char players : {'1', '2'}) {
        SCOPED_TRACE(players);
        ProgramRig asked;
        asked.console.type(std::string(" \r") + players + "\r" + (players == '2' ? "\r" : ""));
        ASSERT_TRUE(run::intro_and_setup(asked.p));
        terminal::Caller caller;
        caller.alias = "Player 1";
        ProgramRig known({}, caller);
        known.console.type(std::string(" \r") + players + (players == '2' ? "\r" : ""));
        ASSERT_TRUE(run::intro_and_setup(known.p));
        EXPECT_EQ(known.written(), asked.written());
        EXPECT_EQ(known.console.reads, asked.console.reads - 1) << "one key fewer was read";
    }
}

TEST(SetupScreen, OnePlayerDefaultNameStandsWhereATypedNameWould) {
    ProgramRig rig;
    rig.console.type(" \r\r\r");
    EXPECT_TRUE(run::intro_and_setup(rig.p));
    auto& screen = rig.view();
    EXPECT_EQ(screen.text(17, 14, 26), "Number of players? (1/2) 1");
    EXPECT_EQ(screen.colour(17, 14), 3);
    // Column 36 is the '(' at 17 + 19; column 42, at 17 + 25, is where the 1 chosen by Enter is
    // echoed.
    EXPECT_EQ(screen.colour(36, 14), 11);
    EXPECT_EQ(screen.colour(42, 14), 3);
    EXPECT_EQ(screen.text(17, 16, 23), "Player's name: Player 1");
    EXPECT_EQ(screen.colour(17, 16), 9);
    // The label with its blank is 15 cells long, so the name begins at 17 + 15 = 32.
    EXPECT_EQ(screen.colour(32, 16), 7);
    EXPECT_TRUE(screen.blank(17, 21, 30)) << "the instructions question is blanked";
    // Row 18 is where a second player's name would go, so it must stay empty here.
    EXPECT_EQ(screen.row_text(18), "");
}

TEST(SetupScreen, TwoPlayersDefaultNamesAtColumn36) {
    ProgramRig rig;
    rig.console.type(" n2\r\r");
    EXPECT_TRUE(run::intro_and_setup(rig.p));
    auto& screen = rig.view();
    EXPECT_EQ(screen.text(17, 16, 27), "Player one's name: Player 1");
    EXPECT_EQ(screen.text(17, 18, 27), "Player two's name: Player 2");
    // The label is 19 cells long here, which puts the name at 17 + 19 = 36.
    EXPECT_EQ(screen.colour(17, 18), 12);
    EXPECT_EQ(screen.colour(36, 18), 7);
}

TEST(SetupScreen, TheInstructionsQuestionComesBackAfterTheMenu) {
    ProgramRig rig;
    rig.console.type(" y");
    rig.console.type("q");    // leaves the instructions menu
    rig.console.type("x\r");  // x is ignored, Enter answers no
    rig.console.type("\r\r");
    EXPECT_TRUE(run::intro_and_setup(rig.p));
    auto& screen = rig.view();
    EXPECT_EQ(screen.text(17, 7, 12), "Version 1.02") << "the version screen was drawn again";
    EXPECT_TRUE(rig.console.empty());
    // The question is blanked by the end, so the final screen cannot show that it was asked twice.
    // The written bytes still hold both drawings, and searching from first + 1 finds the second.
    const std::string& bytes = rig.written();
    const auto first = bytes.find("Do you need instructions? ");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(bytes.find("Instructions Menu"), std::string::npos);
    EXPECT_NE(bytes.find("Do you need instructions? ", first + 1), std::string::npos);
    EXPECT_NE(bytes.find("Yes"), std::string::npos);
}

// Wherever the line goes during the set-up, the set-up reports it, and nothing is written
// after the wait that found it gone.
class SetupLineGone : public ::testing::TestWithParam<const char*> {};

// The keys run out during the set-up, and the hook copies what had been sent at that moment.
// Comparing the copy with what was sent by the time the set-up returns shows whether anything
// followed.
TEST_P(SetupLineGone, ReportsItAndWritesNothingAfter) {
    ProgramRig rig;
    std::string at_wait;
    rig.console.on_line_gone = [&] { at_wait = rig.sent(); };
    rig.console.type(GetParam());
    EXPECT_FALSE(run::intro_and_setup(rig.p));
    EXPECT_FALSE(at_wait.empty());
    EXPECT_EQ(rig.sent(), at_wait);
    EXPECT_TRUE(rig.p.term.pending.empty()) << "everything went out before the wait";
}

// The strings run out at successive waits: "" and "x" at the start prompt, " " at the instructions
// question, " yq" at that question after the menu, " \r3" at the number of players with 3 not
// accepted, and " n1An" or " n2Ann\rBo" in the middle of a name.
INSTANTIATE_TEST_SUITE_P(Waits, SetupLineGone,
                         ::testing::Values("", "x", " ", " x", " yq", " n", " \r3", " n1", " n1An",
                                           " n2", " n2Ann\r", " n2Ann\rBo"));

TEST(SetupLineGone, TheStartPromptReportsIt) {
    ProgramRig rig;
    rig.console.type("x\r");
    EXPECT_FALSE(run::start_prompt(rig.p.term));
    EXPECT_TRUE(rig.console.empty());
    EXPECT_TRUE(rig.p.term.pending.empty());
}

}  // namespace

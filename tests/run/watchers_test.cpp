// The run's side of watching a node, on the fakes: watchers attach through the fake meeting
// place, see the caller's screen from the moment they attach, send chat lines for the caller,
// and are dropped when they hang up, fall behind or send anything else; the caller sees no
// difference until an operator types.
#include "nodes/watchers.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes.h"
#include "game/commands.h"
#include "program_rig.h"
#include "run/instructions.h"
#include "run/start.h"
#include "terminal/message_rows.h"
#include "terminal/screen.h"
#include "terminal/screen_model.h"

namespace {

using testing_support::FakeMeetingPlace;
using testing_support::ProgramRig;
using testing_support::VirtualScreen;

// Where two screens differ, or "" when they agree cell for cell, in glyphs and colours.
std::string difference(const VirtualScreen& caller, const VirtualScreen& watcher) {
    return testing_support::cell_difference(caller, watcher);
}

terminal::Caller on_node(int node) {
    terminal::Caller caller;
    caller.node = node;
    return caller;
}

// An operator's end of a link to the run.
struct Watcher {
    std::unique_ptr<platform::Link> link;
    std::string got;
    bool open = true;

    // Takes everything the run has sent so far; false once the run has closed the link.
    bool take() {
        for (;;) {
            const std::size_t before = got.size();
            open = link->receive(got, 1 << 16);
            if (!open || got.size() == before) {
                return open;
            }
        }
    }
    VirtualScreen screen() {
        take();
        VirtualScreen s;
        s.feed(got);
        return s;
    }
    void say(std::string_view bytes) { EXPECT_TRUE(link->send(bytes)); }
};

struct WatchedRig : ProgramRig {
    explicit WatchedRig(terminal::Caller caller = on_node(7)) : ProgramRig({}, std::move(caller)) {
        p.meeting_place = &place;
        run::start_watching(p);
    }
    ~WatchedRig() { p.watchers.reset(); }
    WatchedRig(const WatchedRig&) = delete;
    WatchedRig& operator=(const WatchedRig&) = delete;

    Watcher attach(int node = 7) {
        Watcher w;
        w.link = place.connect(nodes::watch_name(node));
        EXPECT_NE(w.link, nullptr);
        return w;
    }
    // A wait for a key that comes after a few looks, in which the run takes its news.
    void wait_a_moment() {
        console.type("k", 3);
        EXPECT_EQ(terminal::read_key(p.term), platform::character_key('k'));
        terminal::flush(p.term);
    }
    std::size_t watchers() const { return p.watchers ? p.watchers->count() : 0; }

    FakeMeetingPlace place;
};

// Some of a game's screen: a box, colours of both halves and blinking, a line on row 24.
void draw_something(terminal::Terminal& t, int shift) {
    terminal::set_color(t, 7, 0);
    terminal::clear_screen(t);
    terminal::put_text_at(t, 10 + shift, 3, 9, terminal::cp437("┌──┐"));
    terminal::put_text_at(t, 10 + shift, 4, 12, terminal::cp437("│■ │"));
    terminal::put_text_at(t, 2, 17, 25, "Move [#,?]");
    terminal::set_color(t, 15, 4);
    terminal::write_message(t, terminal::PRESS_ANY_KEY, "Press any key to continue");
    terminal::goto_xy(t, 40, 12);
}

TEST(Watchers, ListenUnderTheNodesNameWhenTheRunKnowsItsNode) {
    struct Case {
        const char* name;
        std::optional<int> node;
        bool meeting_place;
        bool name_taken;
        bool watched;
        const char* logged;  // the problem line's words; nothing when none is logged
    };
    const Case cases[] = {
        {"node and meeting place", 7, true, false, true, nullptr},
        {"node 0", 0, true, false, true, nullptr},
        {"no node", std::nullopt, true, false, false, nullptr},
        {"no meeting place", 7, false, false, false, nullptr},
        {"the node's name already taken", 7, true, true, false,
         "problem=\"fake place: node-7.watch is taken; node 7 runs unwatched.\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        terminal::Caller caller;
        caller.node = c.node;
        ProgramRig rig({}, caller);
        rig.p.log.path = "/var/log/tangoryl.log";
        FakeMeetingPlace place;
        std::unique_ptr<platform::Listener> other;
        if (c.name_taken) {
            other = place.listen("node-7.watch");
        }
        if (c.meeting_place) {
            rig.p.meeting_place = &place;
        }
        run::start_watching(rig.p);
        EXPECT_EQ(rig.p.watchers != nullptr, c.watched);
        ASSERT_EQ(rig.files.appended.size(), c.logged != nullptr ? 1u : 0u);
        if (c.logged != nullptr) {
            EXPECT_NE(rig.files.appended[0].find(c.logged), std::string::npos)
                << rig.files.appended[0];
        }
        if (c.watched) {
            EXPECT_EQ(place.names(), std::vector<std::string>{nodes::watch_name(*c.node)});
            EXPECT_EQ(rig.console.other_handles.size(), 1u) << "the listener is listened to";
        } else {
            EXPECT_TRUE(rig.console.other_handles.empty());
        }
        rig.p.watchers.reset();
        EXPECT_TRUE(rig.console.other_handles.empty());
    }
    EXPECT_EQ(nodes::watch_name(65535), "node-65535.watch");
}

TEST(Watchers, SeeTheCallersScreenFromTheMomentTheyAttach) {
    WatchedRig rig;
    draw_something(rig.p.term, 0);
    rig.wait_a_moment();
    Watcher first = rig.attach();
    Watcher second = rig.attach();
    rig.wait_a_moment();
    EXPECT_EQ(rig.watchers(), 2u);
    EXPECT_EQ(difference(rig.view(), first.screen()), "");
    EXPECT_EQ(difference(rig.view(), second.screen()), "");
    EXPECT_EQ(first.screen().cursor_column(), 40);
    EXPECT_EQ(first.screen().cursor_row(), 12);
    // Then everything the caller gets, as it goes out.
    draw_something(rig.p.term, 5);
    terminal::put_text(rig.p.term, 14, "and more");
    terminal::flush(rig.p.term);
    EXPECT_EQ(difference(rig.view(), first.screen()), "");
    EXPECT_EQ(difference(rig.view(), second.screen()), "");
    EXPECT_EQ(first.got, second.got);
}

// A document of the operator's drawn as ANSI art: colours, tabs, blanks drawn by moving the
// cursor forward, moves up, down and back, saves and restores, erased lines, a line of exactly
// the screen's width, sequences the screen does not know, a control byte, and a screen erased
// half-way. Two pages and more.
std::string ansi_art_document() {
    std::string art = "\x1b[1;33;44m TANGORYL \x1b[0m\tcolumns\tof\ttabs\n";
    art += "\x1b[40C\x1b[1;31m\xdb\xdb\xdb\x1b[0m forty blanks drawn by a move\n";
    art += "\x1b[75C\tX\n";  // a tab at the last column, then a wrap
    art += "\x1b[s\x1b[3B\x1b[10Cbelow\x1b[uback where it was\n";
    art +=
        "\x1b[32m\x1b"
        "7\x1b[5;35mblinking\x1b"
        "8green again\n";
    for (int step = 0; step < 6; ++step) {
        art += "\x1b[" + std::to_string(step * 3 + 1) + "C\x1b[1;36m\xb0\xb1\xb2\xdb\x1b[0m\n";
    }
    art += "text to be cut short\x1b[5D\x1b[K\n";
    art += "abcdefgh\x1b[3D\x1b[1K\n";
    art += "a bell\x07 and a control\x01 byte\n";
    art += "\x1b[0;1;37;41m" + std::string(80, '=') + "\x1b[0m\n";
    art += "\x1b[2A\x1b[20C\x1b[1;32mup\x1b[0m\x1b[2B\r\n";
    art += "abc\b\bX\t\b\bY\n";
    art += "\x1b[?25l\x1b[5Zshown\x1b]0;a title\x07 after what is not known\n";
    for (int line = 1; line <= 8; ++line) {
        art += "\x1b[" + std::to_string(30 + line % 8) + "m\t" + std::to_string(line) + "\x1b[" +
               std::to_string(line * 4) + "C\xdc\xdf\x1b[0m\n";
    }
    art += "\x1b[2;1Jthe screen erased, and on from its top\n";
    for (int line = 1; line <= 30; ++line) {
        art += "\x1b[" + std::to_string(line % 70 + 1) + "C\x1b[1;" +
               std::to_string(31 + line % 7) + "m\xfe\x1b[0m line " + std::to_string(line) +
               "\t\x1b[1A\x1b[1B|\n";
    }
    return art;
}

// The pages of a document as the tests' own terminal shows them, page by page as the pager
// shows them: from a cleared screen until the cursor stands on row 23, the text and then the
// fill, a last page of fill when the text ends with a page.
std::vector<VirtualScreen> pages_of(const std::string& document) {
    std::vector<VirtualScreen> pages;
    VirtualScreen screen;
    std::size_t at = 0;
    bool ended = false;
    while (!ended) {
        screen.feed("\x1b[0;37;40m\x1b[2J\x1b[1;1H");
        while (screen.cursor_row() < 23) {
            if (at < document.size()) {
                const char c = document[at++];
                screen.feed(c == '\n' ? std::string("\r\n") : std::string(1, c));
            } else {
                ended = true;
                screen.feed("\xff");
            }
        }
        pages.push_back(screen);
    }
    return pages;
}

// The screen as it stood at each "Press any key to continue".
std::vector<VirtualScreen> screens_at_prompts(std::string_view bytes) {
    constexpr std::string_view PROMPT = "Press any key to continue";
    std::vector<VirtualScreen> screens;
    for (std::size_t at = bytes.find(PROMPT); at != std::string_view::npos;
         at = bytes.find(PROMPT, at + 1)) {
        VirtualScreen screen;
        screen.feed(bytes.substr(0, at + PROMPT.size()));
        screens.push_back(screen);
    }
    return screens;
}

// ANSI art pages as the caller's terminal shows it, and the operators who watch the node, one from
// before it and one from its first page on, see it cell for cell as the caller does.
TEST(Watchers, SeeAnAnsiArtDocumentPagedAsTheCallerSeesIt) {
    WatchedRig rig;
    const std::string art = ansi_art_document();
    rig.files.files["ART.DOC"] = art;
    terminal::set_color(rig.p.term, 7, 0);
    terminal::clear_screen(rig.p.term);
    Watcher before = rig.attach();
    rig.wait_a_moment();
    Watcher later = rig.attach();
    const std::vector<VirtualScreen> pages = pages_of(art);
    ASSERT_GE(pages.size(), 3u);
    for (std::size_t k = 0; k < pages.size(); ++k) {
        rig.console.type(" ", 5000);  // at each page's prompt
    }
    const std::size_t start = rig.written().size();
    ASSERT_TRUE(run::page_document(rig.p.term, rig.files, "ART.DOC"));
    EXPECT_TRUE(rig.console.empty());

    const std::vector<VirtualScreen> shown =
        screens_at_prompts(std::string_view(rig.written()).substr(start));
    ASSERT_EQ(shown.size(), pages.size());
    const std::vector<VirtualScreen> caller = screens_at_prompts(rig.written());
    before.take();
    later.take();
    const std::vector<VirtualScreen> watched = screens_at_prompts(before.got);
    const std::vector<VirtualScreen> watched_later = screens_at_prompts(later.got);
    ASSERT_EQ(watched.size(), caller.size());
    ASSERT_EQ(watched_later.size(), caller.size()) << "the first page came in its redraw";
    for (std::size_t k = 0; k < pages.size(); ++k) {
        SCOPED_TRACE("page " + std::to_string(k + 1));
        EXPECT_EQ(testing_support::cell_difference(shown[k], pages[k], 22), "");
        const std::size_t c = caller.size() - pages.size() + k;
        EXPECT_EQ(testing_support::cell_difference(caller[c], watched[c]), "");
        EXPECT_EQ(testing_support::cell_difference(caller[c], watched_later[c]), "");
    }
    EXPECT_EQ(difference(rig.view(), before.screen()), "");
    EXPECT_EQ(difference(rig.view(), later.screen()), "");
    EXPECT_EQ(before.screen().cursor_column(), rig.view().cursor_column());
    EXPECT_EQ(later.screen().cursor_row(), rig.view().cursor_row());
}

TEST(Watchers, ChangeNothingTheCallerGets) {
    ProgramRig alone({}, on_node(7));
    WatchedRig watched;
    Watcher w = watched.attach();
    for (ProgramRig* rig : {&alone, static_cast<ProgramRig*>(&watched)}) {
        draw_something(rig->p.term, 0);
        rig->console.type("k", 3);
        EXPECT_EQ(terminal::read_key(rig->p.term), platform::character_key('k'));
        draw_something(rig->p.term, 3);
        rig->console.type("x", 3);
        EXPECT_EQ(terminal::read_key(rig->p.term), platform::character_key('x'));
    }
    EXPECT_EQ(watched.written(), alone.written());
    EXPECT_EQ(watched.output.writes, alone.output.writes) << "in the same writes";
    EXPECT_EQ(difference(watched.view(), w.screen()), "");
}

TEST(Watchers, ShowTheCallerTheLinesAnOperatorSends) {
    WatchedRig rig;
    draw_something(rig.p.term, 0);
    Watcher operator_ = rig.attach();
    Watcher other = rig.attach();
    rig.wait_a_moment();
    operator_.say(nodes::say_line("Hello from the sysop"));
    operator_.say("SAY 4F4B\n");  // either case of hex digits
    rig.console.type("k", 3);
    EXPECT_EQ(terminal::read_key(rig.p.term), platform::character_key('k'));
    // The notice went out before the key came, and the key took it away again.
    VirtualScreen shown;
    const std::string& bytes = rig.output.bytes();
    shown.feed(bytes);
    EXPECT_EQ(shown.text(36, 23, 9), "Sysop: OK") << "the operator's line is named";
    EXPECT_EQ(shown.background(36, 23), 3);
    EXPECT_NE(bytes.find("Hello from the sysop"), std::string::npos);
    EXPECT_TRUE(rig.view().blank(1, 23, 80));
    EXPECT_EQ(rig.watchers(), 2u);
    EXPECT_EQ(difference(rig.view(), other.screen()), "") << "every watcher sees it too";
    EXPECT_EQ(difference(rig.view(), operator_.screen()), "");
}

TEST(Watchers, AreDroppedForAnythingButChatLines) {
    const std::string too_long = nodes::say_line(std::string(77, 'x'));
    const char* bad_lines[] = {
        "HELLO\n",    "SAY \n",   "SAY 4\n",   "SAY 4g\n",  "SAY 1f\n",   "SAY 7f\n",
        "SAY 41\r\n", "say 41\n", "SAY  41\n", "SAY 41 \n", "SAY 41\n\n",
    };
    std::vector<std::string> cases(std::begin(bad_lines), std::end(bad_lines));
    cases.push_back(too_long);
    cases.push_back(std::string(nodes::MOST_WATCHER_LINE, 'A'));
    cases.push_back("SAY " + std::string(nodes::MOST_WATCHER_LINE, '4'));
    for (const std::string& bad : cases) {
        SCOPED_TRACE(bad);
        WatchedRig rig;
        Watcher fine = rig.attach();
        Watcher wrong = rig.attach();
        rig.wait_a_moment();
        wrong.say(nodes::say_line("before"));
        wrong.say(bad);
        rig.wait_a_moment();
        EXPECT_FALSE(wrong.take()) << "the run closed the link";
        EXPECT_TRUE(fine.take());
        EXPECT_EQ(rig.watchers(), 1u);
        EXPECT_EQ(rig.console.other_handles.size(), 2u) << "the listener and the one left";
        EXPECT_NE(rig.output.bytes().find("before"), std::string::npos)
            << "what came before the bad line was shown";
    }
}

TEST(Watchers, TheLongestChatLineFitsInALine) {
    const std::string longest = nodes::say_line(std::string(76, '\xfe'));
    EXPECT_LE(longest.size(), nodes::MOST_WATCHER_LINE);
    EXPECT_EQ(nodes::said_line(longest.substr(0, longest.size() - 1)), std::string(76, '\xfe'));
}

TEST(Watchers, WhoHangUpOrFallBehindAreDroppedAndTheRunGoesOn) {
    WatchedRig rig;
    Watcher leaving = rig.attach();
    Watcher behind = rig.attach();
    Watcher staying = rig.attach();
    rig.wait_a_moment();
    ASSERT_EQ(rig.watchers(), 3u);
    leaving.link.reset();
    rig.wait_a_moment();
    EXPECT_EQ(rig.watchers(), 2u);
    // The caller's screen changes on and on while one watcher reads and the other does not.
    for (int screens = 0; screens < 1000 && rig.watchers() == 2; ++screens) {
        draw_something(rig.p.term, screens % 20);
        terminal::put_text_at(rig.p.term, 1, 5, 7,
                              std::string(1600, static_cast<char>('a' + screens % 26)));
        terminal::flush(rig.p.term);
        staying.take();
    }
    EXPECT_EQ(rig.watchers(), 1u);
    EXPECT_EQ(rig.console.other_handles.size(), 2u) << "the listener and the one left";
    EXPECT_FALSE(behind.take());
    EXPECT_EQ(difference(rig.view(), staying.screen()), "");
    rig.wait_a_moment();
    EXPECT_EQ(rig.watchers(), 1u);
}

TEST(Watchers, TurnAwayOneTooMany) {
    WatchedRig rig;
    std::vector<Watcher> watchers;
    for (std::size_t i = 0; i <= nodes::MOST_WATCHERS; ++i) {
        watchers.push_back(rig.attach());
    }
    rig.wait_a_moment();
    EXPECT_EQ(rig.watchers(), nodes::MOST_WATCHERS);
    EXPECT_TRUE(watchers.front().take());
    EXPECT_FALSE(watchers.back().take());
    EXPECT_TRUE(watchers.back().got.empty()) << "turned away unheard";
    // One leaves, and there is room for another.
    watchers.front().link.reset();
    rig.wait_a_moment();
    Watcher late = rig.attach();
    rig.wait_a_moment();
    EXPECT_TRUE(late.take());
    EXPECT_FALSE(late.got.empty());
}

TEST(SaidLine, IsTheTextOfAChatLine) {
    struct Case {
        const char* line;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"SAY 48656c6c6f", "Hello"}, {"SAY 20", " "},          {"SAY 2A", "*"},
        {"SAY dbff", "\xdb\xff"},    {"SAY ", std::nullopt},   {"SAY 0a", std::nullopt},
        {"SAY 00", std::nullopt},    {"SAY 7F", std::nullopt}, {"SAY 414", std::nullopt},
        {"SAY -1", std::nullopt},    {"SAY", std::nullopt},    {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nodes::said_line(c.line), c.text) << c.line;
    }
    EXPECT_EQ(nodes::say_line("Hi \xfe"), "SAY 486920FE\n");
}

}  // namespace

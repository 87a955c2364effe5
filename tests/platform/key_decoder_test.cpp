#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fakes.h"

namespace {

using platform::KeyDecoder;
using Keys = std::vector<platform::Key>;

// Expected keys are written in the byte model (testing_support::keys_of_bytes): ext(72) is Up,
// "\r" Enter, "\x1b" Escape, "\b" Backspace.
std::string ext(int scan_code) {
    return std::string(1, '\0') + static_cast<char>(scan_code);
}

Keys k(std::string_view bytes) {
    return testing_support::keys_of_bytes(bytes);
}

Keys decode_all(std::string_view raw) {
    KeyDecoder decoder;
    return decoder.feed(raw);
}

void append(Keys& keys, const Keys& more) {
    keys.insert(keys.end(), more.begin(), more.end());
}

// The two byte strings are std::string because rows may hold NUL bytes, which a const char* would
// cut short. The name also becomes part of the test's name.
struct Spelling {
    const char* name;
    std::string raw;
    std::string keys;
};

class KeySpellings : public ::testing::TestWithParam<Spelling> {};

TEST_P(KeySpellings, DecodeWholeAndByteByByte) {
    const Spelling& s = GetParam();
    EXPECT_EQ(decode_all(s.raw), k(s.keys)) << s.name;

    KeyDecoder decoder;
    Keys keys;
    for (const char c : s.raw) {
        append(keys, decoder.feed(std::string_view(&c, 1)));
    }
    EXPECT_EQ(keys, k(s.keys)) << s.name << " fed byte by byte";
    EXPECT_FALSE(decoder.pending()) << s.name;
}

const std::vector<Spelling> SPELLINGS = {
    {"up", "\x1b[A", ext(72)},
    {"down", "\x1b[B", ext(80)},
    {"right", "\x1b[C", ext(77)},
    {"left", "\x1b[D", ext(75)},
    {"ss3 up", "\x1bOA", ext(72)},
    {"ss3 down", "\x1bOB", ext(80)},
    {"ss3 right", "\x1bOC", ext(77)},
    {"ss3 left", "\x1bOD", ext(75)},
    {"home H", "\x1b[H", ext(71)},
    {"home ss3", "\x1bOH", ext(71)},
    {"home 1~", "\x1b[1~", ext(71)},
    {"home 7~", "\x1b[7~", ext(71)},
    {"end F", "\x1b[F", ext(79)},
    {"end ss3", "\x1bOF", ext(79)},
    {"end 4~", "\x1b[4~", ext(79)},
    {"end 8~", "\x1b[8~", ext(79)},
    {"end SyncTERM", "\x1b[K", ext(79)},
    {"pgup 5~", "\x1b[5~", ext(73)},
    {"pgup SyncTERM", "\x1b[V", ext(73)},
    {"pgdn 6~", "\x1b[6~", ext(81)},
    {"pgdn SyncTERM", "\x1b[U", ext(81)},
    {"centre E", "\x1b[E", ext(76)},
    {"centre ss3", "\x1bOE", ext(76)},
    {"centre G", "\x1b[G", ext(76)},
    {"keypad digits", "\x1bOp\x1bOq\x1bOr\x1bOs\x1bOt\x1bOu\x1bOv\x1bOw\x1bOx\x1bOy", "0123456789"},
    {"keypad enter", "\x1bOM", "\r"},
    {"keys around a sequence", "a\x1b[Ab", "a" + ext(72) + "b"},
    {"two sequences", "\x1b[5~\x1bOB", ext(73) + ext(80)},
    // Unknown sequences are swallowed whole, up to their final byte.
    {"ctrl up", "\x1b[1;5A", ""},
    {"insert", "\x1b[2~", ""},
    {"function key", "\x1b[15~x", "x"},
    {"private csi with intermediate", "\x1b[?25 q5", "5"},
    {"ss3 function key", "\x1bOP7", "7"},
    {"alt x", "\x1bx", ""},
    {"alt digit",
     "\x1b"
     "5"
     "6",
     "6"},
    // A control byte ends a broken sequence and counts on its own.
    {"csi broken by enter", "\x1b[1\r", "\r"},
    {"ss3 broken by enter", "\x1bO\r", "\r"},
    {"escape then enter", "\x1b\r", "\x1b\r"},
    {"escape escape sequence", "\x1b\x1b[A", "\x1b" + ext(72)},
    {"escape then high byte", "\x1b\x82", "\x1b\x82"},
    // Control strings yield nothing, up to their terminator: ST (ESC \\), or BEL for an OSC.
    {"osc ended by bel", "\x1b]0;hello world\x07", ""},
    {"osc ended by st", "\x1b]2;title\x1b\\", ""},
    {"dcs", "\x1bP1$r0;1m\x1b\\x", "x"},
    {"apc", "\x1b_Gf=24;AAAA\x1b\\x", "x"},
    {"pm", "\x1b^private\x1b\\x", "x"},
    {"sos", "\x1bXstart of string\x1b\\x", "x"},
    {"bel ends no dcs",
     "\x1bPq\x07"
     "abc\x1b\\d",
     "d"},
    {"keys around a string",
     "a\x1b]0;t\x07"
     "b",
     "ab"},
    {"controls and del inside a string",
     "\x1b]0;a\rb\nc\x7f\x03\x07"
     "e",
     "e"},
    {"code page 437 inside a string", "\x1b]0;\x82\xe1\xff\x9c\x07", ""},
    {"a sequence ends a string", "\x1b]0;title\x1b[A", ext(72)},
    {"escape escape in a string", "\x1b_x\x1b\x1bOB", "\x1b" + ext(80)},
    {"lf after a string after cr", "\r\x1b]t\x07\n", "\r\n"},
    // Single bytes.
    {"del is backspace", "ab\x7f", "ab\b"},
    {"backspace", "\b", "\b"},
    {"ctrl keys", "\x03\x18\x0e", "\x03\x18\x0e"},
    {"code page 437", "\x80\xe1\xff", "\x80\xe1\xff"},
    {"cr lf", "x\r\ny", "x\ry"},
    {"cr nul", "x\r" + std::string(1, '\0') + "y", "x\ry"},
    // With nothing between them a NUL after a CR ends the telnet line, so a doorway key that
    // comes with the Enter cannot be told from CR NUL and a letter.
    {"cr nul then letter", "\r" + std::string(1, '\0') + "Q", "\rQ"},
    {"cr cr lf", "\r\r\n", "\r\r"},
    {"lone lf", "\n", "\n"},
    {"lf lf after cr", "\r\n\n", "\r\n"},
    {"doorway key", std::string(1, '\0') + "M", std::string(1, '\0') + "M"},
    {"doorway keys around a letter", ext(72) + "x" + ext(59), ext(72) + "x" + ext(59)},
    {"doorway zero scan code", ext(0), ext(0)},
    {"doorway escape scan code", ext(27) + "a", ext(27) + "a"},
};

// What the keys are by name: the decoder gives the cursor keys, Enter, Escape and Backspace as
// themselves, a doorway terminal's function keys by number and its other keys by scan code.
TEST(KeyDecoder, KeysByName) {
    using platform::cursor_key;
    using platform::CursorKey;
    struct Case {
        std::string raw;
        Keys keys;
    };
    const Case cases[] = {
        {"\x1b[A\x1bOB\x1b[5~\x1b[G",
         {cursor_key(CursorKey::up), cursor_key(CursorKey::down), cursor_key(CursorKey::page_up),
          cursor_key(CursorKey::centre)}},
        {ext(71) + ext(76) + ext(81),
         {cursor_key(CursorKey::home), cursor_key(CursorKey::centre),
          cursor_key(CursorKey::page_down)}},
        {ext(59) + ext(68) + ext(133) + ext(134),
         {platform::function_key(1), platform::function_key(10), platform::function_key(11),
          platform::function_key(12)}},
        {ext(83) + ext(45), {{platform::KeyKind::other, 83}, {platform::KeyKind::other, 45}}},
        {"\r\x7f\b\x1b\r",
         {platform::KEY_ENTER, platform::KEY_BACKSPACE, platform::KEY_BACKSPACE,
          platform::KEY_ESCAPE, platform::KEY_ENTER}},
        {"a\x82\x18",
         {platform::character_key('a'), platform::character_key(0x82),
          platform::character_key(24)}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode_all(c.raw), c.keys);
    }
}

// A doorway key's 0 waits for its scan code however the bytes come; a 0 still alone when the
// line pauses is no key, and the byte after the pause is a key of its own.
TEST(KeyDecoder, DoorwayZeroWaitsForItsScanCode) {
    KeyDecoder decoder;
    EXPECT_EQ(decoder.feed(std::string(1, '\0')), Keys{});
    EXPECT_TRUE(decoder.pending());
    EXPECT_EQ(decoder.feed("P"), k(ext(80)));
    EXPECT_FALSE(decoder.pending());
    EXPECT_EQ(decoder.feed(std::string(1, '\0')), Keys{});
    EXPECT_EQ(decoder.pause(), std::nullopt);
    EXPECT_FALSE(decoder.pending());
    EXPECT_EQ(decoder.feed("P"), k("P"));
}

INSTANTIATE_TEST_SUITE_P(Table, KeySpellings, ::testing::ValuesIn(SPELLINGS),
                         [](const ::testing::TestParamInfo<Spelling>& info) {
                             std::string name;
                             for (const char c : std::string(info.param.name)) {
                                 // Googletest accepts only letters, digits and underscores here,
                                 // so "home 1~" becomes "home_1_". Names must stay distinct after
                                 // this change, not just before it. The cast matters because
                                 // isalnum is undefined for negative char values.
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

TEST(KeyDecoder, SequenceSplitAcrossFeedsIsOneKey) {
    KeyDecoder decoder;
    EXPECT_EQ(decoder.feed("\x1b"), Keys{});
    EXPECT_TRUE(decoder.pending());
    EXPECT_EQ(decoder.feed("["), Keys{});
    EXPECT_EQ(decoder.feed("6"), Keys{});
    EXPECT_EQ(decoder.feed("~8"), k(ext(81) + "8"));
    EXPECT_FALSE(decoder.pending());
}

// Every way of cutting the bytes into successive feeds gives the keys of one feed.
TEST(KeyDecoder, FeedsWithoutPausesCountAsOne) {
    const std::string raw = "a\r\n\x1b[6~\r" + std::string(1, '\0') + "b" + std::string(1, '\0') +
                            "Q\x1bOB\r\r\n\x1b[" + std::string(40, '1') + "A\x1b\r";
    const Keys whole = decode_all(raw);
    EXPECT_EQ(whole, k("a\r" + ext(81) + "\rb" + ext(81) + ext(80) + "\r\r\x1b\r"));
    for (std::size_t first = 0; first <= raw.size(); ++first) {
        for (const std::size_t second : {first, (first + raw.size()) / 2, raw.size()}) {
            KeyDecoder decoder;
            Keys keys = decoder.feed(std::string_view(raw).substr(0, first));
            append(keys, decoder.feed(std::string_view(raw).substr(first, second - first)));
            append(keys, decoder.feed(std::string_view(raw).substr(second)));
            EXPECT_EQ(keys, whole) << "cut at " << first << " and " << second;
        }
    }
}

TEST(KeyDecoder, LoneEscapeBecomesEscapeKeyOnAPause) {
    KeyDecoder decoder;
    EXPECT_EQ(decoder.feed("\x1b"), Keys{});
    EXPECT_TRUE(decoder.pending());
    EXPECT_EQ(decoder.pause(), platform::KEY_ESCAPE);
    EXPECT_FALSE(decoder.pending());
    EXPECT_EQ(decoder.feed("A"), k("A"));  // the next byte is a key of its own
}

TEST(KeyDecoder, UnfinishedSequenceIsDroppedOnAPause) {
    KeyDecoder decoder;
    EXPECT_EQ(decoder.feed("\x1b[1;"), k(""));
    EXPECT_EQ(decoder.pause(), std::nullopt);
    EXPECT_EQ(decoder.feed("5"), k("5"));
}

TEST(KeyDecoder, PauseWithNothingPendingGivesNothing) {
    KeyDecoder decoder;
    EXPECT_EQ(decoder.pause(), std::nullopt);
    EXPECT_EQ(decoder.feed("x"), k("x"));
    EXPECT_FALSE(decoder.line_end_open());
    EXPECT_EQ(decoder.pause(), std::nullopt);
}

struct AfterEnter {
    const char* name;
    std::string later;  // what comes in a feed of its own after the CR
    // Both expectations cover only the keys from the later feed; the CR itself has been returned
    // before.
    std::string without_pause;
    std::string after_pause;
};

// A NUL or LF belongs to the CR before it only when nothing passed between them: a doorway
// key pressed after Enter keeps its 0 (PgDn is not 'Q', Delete not 'S', Insert not 'R').
TEST(KeyDecoder, LineEndTailOnlyRightAfterTheCarriageReturn) {
    const std::string nul(1, '\0');
    const AfterEnter cases[] = {
        {"lf", "\n", "", "\n"},
        {"nul", nul, "", nul},
        {"lf then key", "\nx", "x", "\nx"},
        {"page down", nul + "Q", "Q", ext(81)},
        {"delete", nul + "S", "S", nul + "S"},
        {"insert", nul + "R", "R", nul + "R"},
        {"second lf", "\n\n", "\n", "\n\n"},
        {"another enter", "\r\n", "\r", "\r"},
    };
    for (const AfterEnter& c : cases) {
        KeyDecoder together;
        EXPECT_EQ(together.feed("\r"), k("\r"));
        EXPECT_TRUE(together.line_end_open());
        EXPECT_EQ(together.feed(c.later), k(c.without_pause)) << c.name;

        KeyDecoder paused;
        EXPECT_EQ(paused.feed("\r"), k("\r"));
        EXPECT_EQ(paused.pause(), std::nullopt);
        EXPECT_FALSE(paused.line_end_open());
        EXPECT_EQ(paused.feed(c.later), k(c.after_pause)) << c.name;
    }
}

TEST(KeyDecoder, OverlongSequenceIsSwallowedWholeUpToItsFinalByte) {
    struct Case {
        const char* name;
        std::string raw;
        std::string keys;
    };
    const std::string digits(100000, '6');
    const Case cases[] = {
        {"digits then a final byte", "\x1b[" + digits + "~5", "5"},
        {"an arrow's final byte yields no arrow", "\x1b[" + digits + "A5", "5"},
        {"a control byte still breaks it off", "\x1b[" + digits + "\r6", "\r6"},
        {"a key after it is a key", "\x1b[" + digits + "~\x1b[A", ext(72)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode_all(c.raw), k(c.keys)) << c.name;
    }
    KeyDecoder decoder;
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(decoder.feed(i == 0 ? "\x1b[" + digits : digits), Keys{});
    }
    EXPECT_TRUE(decoder.pending());
    EXPECT_EQ(decoder.pause(), std::nullopt) << "an unfinished long sequence is dropped too";
    EXPECT_EQ(decoder.feed("\x1b[6~"), k(ext(81))) << "and the next sequence starts afresh";
}

TEST(KeyDecoder, ControlStringIsGivenUpAfterItsBoundOrAtAPause) {
    const std::string full(platform::MAX_STRING_BYTES, 'a');
    EXPECT_EQ(decode_all("\x1b]" + full + "\x07" + "b"), k("b")) << "the longest string";
    EXPECT_EQ(decode_all("\x1bP" + full + "xyz\x1b\\"), k("xyz"))
        << "past the bound the string is over and its bytes are keys";

    KeyDecoder decoder;
    EXPECT_EQ(decoder.feed("\x1b]0;ha"), k(""));
    EXPECT_TRUE(decoder.pending());
    EXPECT_EQ(decoder.feed("lf"), Keys{});
    EXPECT_EQ(decoder.pause(), std::nullopt) << "an unfinished string is dropped";
    EXPECT_FALSE(decoder.pending());
    EXPECT_EQ(decoder.feed("rest\x07"), k("rest\x07"));

    EXPECT_EQ(decoder.feed("\x1b]0;t\x1b"), k(""));
    EXPECT_EQ(decoder.pause(), platform::KEY_ESCAPE) << "an ESC last in a string is the Escape key";
}

TEST(KeyDecoder, CarriageReturnBeforeSequenceDoesNotEatIt) {
    // Named: g++ 12 at -O3 warns falsely (-Wrestrict) on "literal" + temporary.
    const std::string up = ext(72);
    EXPECT_EQ(decode_all("\r\x1b[A\n"), k("\r" + up + "\n"));
}

}  // namespace

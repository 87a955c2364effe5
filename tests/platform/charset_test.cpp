// Code page 437 and UTF-8: the table both ways, and the reader that turns UTF-8 typing into
// code page 437 a read at a time.
#include "platform/charset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::cp437_byte_of;
using platform::Utf8Reader;

TEST(Cp437Table, EveryHighByteComesBackFromItsCharacter) {
    // The counter is an int because an unsigned char could never reach 256 and the loop would not
    // end.
    for (int byte = 128; byte < 256; ++byte) {
        const std::string utf8 = platform::cp437_to_utf8(std::string(1, static_cast<char>(byte)));
        // A fresh reader for each byte keeps a sequence left unfinished by one from spoiling the
        // next.
        Utf8Reader reader;
        EXPECT_EQ(reader.feed(utf8), std::string(1, static_cast<char>(byte))) << byte;
    }
}

TEST(Cp437Table, CharactersBelow128AreThemselvesAndControlPicturesAreNotControls) {
    EXPECT_EQ(cp437_byte_of('A'), 'A');
    EXPECT_EQ(cp437_byte_of(0x1B), 0x1B);
    EXPECT_EQ(cp437_byte_of(0xE9), 0x82);    // é
    EXPECT_EQ(cp437_byte_of(0x2500), 0xC4);  // ─
    EXPECT_EQ(cp437_byte_of(0x263A), -1);    // ☺, the picture of byte 1
    EXPECT_EQ(cp437_byte_of(0x2302), -1);    // ⌂, the picture of byte 127
    EXPECT_EQ(cp437_byte_of(0x20AC), -1);    // €
    // Code points from 128 up are looked up, not passed through: byte 0x85 exists in the code
    // page, but character U+0085 is not in it.
    EXPECT_EQ(cp437_byte_of(0x85), -1);      // a C1 control
    EXPECT_EQ(cp437_byte_of(0xA0), 0xFF);    // the no-break space, the table's last byte
    EXPECT_EQ(cp437_byte_of(0x25A0), 0xFE);  // ■, the highest code point of the table
    // One past the highest code point, so a search that runs off the end of the table must still
    // give -1.
    EXPECT_EQ(cp437_byte_of(0x25A1), -1);
    EXPECT_EQ(cp437_byte_of(0x10FFFF), -1);
}

struct Typing {
    const char* name;
    std::string utf8;
    std::string cp437;
};

// Some literals are split because a hex escape takes every hex digit after it: "\xbf" followed
// directly by b would read as \xbfb. Broken sequences vanish without a substitute, but the byte
// that breaks one still counts: in C3 C3 A9 the first C3 is dropped and the other two make é,
// 0x82.
const std::vector<Typing> TYPINGS = {
    {"ascii and controls", "ab\r\x1b[A\x7f", "ab\r\x1b[A\x7f"},
    {"accented name", "José Müller", "Jos\x82 M\x81ller"},
    {"box and pieces", "┌─┐■∙", "\xda\xc4\xbf\xfe\xf9"},
    {"missing from code page 437", "a€b😀c", "abc"},
    {"lone continuation bytes",
     "a\x80\xbf"
     "b",
     "ab"},
    {"bytes that start nothing",
     "a\xc0\xc1\xf5\xff"
     "b",
     "ab"},
    {"overlong forms",
     "\xc0\xaf\xe0\x80\xaf\xf0\x80\x80\xaf"
     "x",
     "x"},
    {"surrogate",
     "\xed\xa0\x80"
     "x",
     "x"},
    {"above U+10FFFF",
     "\xf4\x90\x80\x80"
     "x",
     "x"},
    {"broken off by ascii",
     "\xc3"
     "a\xe2\x94"
     "b",
     "ab"},
    {"broken off by an escape sequence", "\xe2\x94\x1b[B", "\x1b[B"},
    {"broken off by a new lead", "\xc3\xc3\xa9", "\x82"},
};

class Utf8Typing : public ::testing::TestWithParam<Typing> {};

TEST_P(Utf8Typing, WholeAndCutAnywhere) {
    const Typing& t = GetParam();
    Utf8Reader whole;
    EXPECT_EQ(whole.feed(t.utf8), t.cp437);
    // Both ends are included, so an empty feed before or after the text must change nothing.
    for (std::size_t cut = 0; cut <= t.utf8.size(); ++cut) {
        Utf8Reader reader;
        std::string out = reader.feed(t.utf8.substr(0, cut));
        out += reader.feed(t.utf8.substr(cut));
        EXPECT_EQ(out, t.cp437) << "cut at " << cut;
    }
    // One reader takes all the bytes, so it has to hold a four-byte character over three feeds
    // that give nothing.
    Utf8Reader byte_by_byte;
    std::string out;
    for (const char c : t.utf8) {
        out += byte_by_byte.feed(std::string(1, c));
    }
    EXPECT_EQ(out, t.cp437);
}

INSTANTIATE_TEST_SUITE_P(Table, Utf8Typing, ::testing::ValuesIn(TYPINGS),
                         [](const ::testing::TestParamInfo<Typing>& info) {
                             std::string name;
                             for (const char c : std::string(info.param.name)) {
                                 // GoogleTest accepts only letters, digits and underscores here,
                                 // and names must stay unique: "above U+10FFFF" becomes
                                 // above_U_10FFFF. The cast keeps negative chars out of isalnum,
                                 // where they are undefined.
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

}  // namespace

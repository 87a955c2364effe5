// What the key decoder holds while a sequence goes on: a caller can send an escape sequence that
// never ends, and the decoder must not keep all of it.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/key_decoder.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TANGORYL_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TANGORYL_ASAN 1
#endif
#ifdef TANGORYL_ASAN
// The address sanitizer's allocator interface, declared here: not every compiler ships its
// header.
extern "C" {
std::size_t __sanitizer_get_current_allocated_bytes();
}
#endif

namespace {

using Keys = std::vector<platform::Key>;
const Keys UP{platform::cursor_key(platform::CursorKey::up)};

// Heap bytes this process has in use, as its allocator counts them.
std::size_t heap_in_use() {
#ifdef TANGORYL_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;  // small blocks and mapped ones
#endif
}

// Found by fuzzing the decoder: ESC [ and a run of parameter bytes grew its buffer for as long
// as the run went on.
TEST(KeyDecoderMemory, AnEndlessSequenceHoldsLittle) {
    platform::KeyDecoder decoder;
    const std::string parameters(4096, '2');
    EXPECT_EQ(decoder.feed("\x1b[7"), Keys{});
    const std::size_t before = heap_in_use();
    for (int i = 0; i < 256; ++i) {  // a mebibyte of parameters
        EXPECT_EQ(decoder.feed(parameters), Keys{});
    }
    const std::size_t after = heap_in_use();
    EXPECT_LE(after > before ? after - before : 0, std::size_t{64} * 1024);
    EXPECT_EQ(decoder.feed("~\x1b[A"), UP) << "the next key comes through";
}

TEST(KeyDecoderMemory, AControlStringHoldsNothing) {
    platform::KeyDecoder decoder;
    const std::string text(platform::MAX_STRING_BYTES / 4, 'x');
    EXPECT_EQ(decoder.feed("\x1bP"), Keys{});
    const std::size_t before = heap_in_use();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(decoder.feed(text), Keys{});
    }
    EXPECT_LE(heap_in_use(), before);
    EXPECT_EQ(decoder.feed("\x1b\\\x1b[A"), UP) << "the next key comes through";
}

}  // namespace

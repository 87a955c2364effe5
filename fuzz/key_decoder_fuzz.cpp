// The key decoder on arbitrary terminal bytes: the same keys whether the bytes come whole, one
// by one or in chunks, with pauses (timeouts) at the same places; only well-formed key bytes
// come out; the decoder's held state stays small.
//
// Input: byte 0 holds in its low four bits the number of chunk-size bytes that follow, in its
// high four bits the number of pause bytes after those; each chunk-size byte b gives a chunk of
// b % 64 + 1 bytes (used in turn, again from the first); each pause byte is the distance from
// the previous pause; the rest is the raw byte stream.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "platform/key_decoder.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TANGORYL_HEAP_HOOKS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TANGORYL_HEAP_HOOKS 1
#endif

#ifdef TANGORYL_HEAP_HOOKS
// The address sanitizer's allocator interface, declared here: not every compiler ships its
// header.
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                  std::size_t),
                                              void (*free_hook)(const volatile void*));
std::size_t __sanitizer_get_allocated_size(const volatile void* pointer);
}
#endif

namespace {

using fuzz::check;

// What a decoder may hold on the heap between reads: far more than any key's sequence needs.
constexpr long HELD_HEAP_LIMIT = 256;

// Heap bytes taken and not given back on this thread while counting is on. Only the address
// sanitizer's allocation hooks tell it; without them it stays 0 and the check passes.
thread_local bool counting = false;
thread_local long held_heap = 0;

#ifdef TANGORYL_HEAP_HOOKS
void on_malloc(const volatile void*, std::size_t size) {
    if (counting) {
        held_heap += static_cast<long>(size);
    }
}
void on_free(const volatile void* pointer) {
    if (counting && pointer != nullptr) {
        held_heap -= static_cast<long>(__sanitizer_get_allocated_size(pointer));
    }
}
const bool hooks_installed = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) != 0;
#endif

struct Script {
    std::vector<std::size_t> chunk_sizes;
    std::vector<std::size_t> pauses;  // positions in raw, ascending; a pause comes before that byte
    std::string_view raw;
};

Script parse(const std::uint8_t* data, std::size_t size) {
    Script script;
    if (size == 0) {
        return script;
    }
    std::size_t at = 1;
    const std::size_t chunk_count = data[0] & 0x0F;
    const std::size_t pause_count = data[0] >> 4;
    for (std::size_t i = 0; i < chunk_count && at < size; ++i) {
        script.chunk_sizes.push_back(data[at++] % 64u + 1);
    }
    std::size_t position = 0;
    for (std::size_t i = 0; i < pause_count && at < size; ++i) {
        position += data[at++];
        script.pauses.push_back(position);
    }
    script.raw = std::string_view(reinterpret_cast<const char*>(data) + at, size - at);
    for (std::size_t& pause : script.pauses) {
        pause = std::min(pause, script.raw.size());
    }
    return script;
}

// The decoder as the console drives it. A pause is time without bytes, longer than the escape
// timeout.
struct Decoder {
    platform::KeyDecoder decoder;
    std::string keys;
    int timeouts = 0;
    long held = 0;  // heap bytes the decoder has taken and kept so far

    void feed(std::string_view bytes) {
        const std::size_t limit = bytes.size() + (decoder.pending() ? 1 : 0);
        held_heap = held;
        counting = true;
        std::string got = decoder.feed(bytes);
        counting = false;
        // An ESC or a sequence held from before may come out as a key of its own.
        check(got.size() <= limit, "a feed gives at most one key byte per byte, and the held one");
        keys += got;
        counting = true;
        std::string().swap(got);
        counting = false;
        held = held_heap;
        check(held <= HELD_HEAP_LIMIT, "the decoder's held state stays small");
    }
    void pause() {
        const std::string got = decoder.timeout();
        check(got.size() <= 1, "a timeout gives at most the Escape key");
        check(got.empty() || got[0] == '\x1b', "a timeout gives only the Escape key");
        check(!decoder.pending(), "nothing is pending after a timeout");
        check(decoder.timeout().empty(), "a second timeout gives nothing");
        keys += got;
        ++timeouts;
    }
};

// Feeds raw in pieces of the given sizes (cycled; one piece when empty), pausing where the
// script pauses.
void run(Decoder& d, const Script& script, const std::vector<std::size_t>& sizes) {
    std::size_t at = 0;
    std::size_t next_size = 0;
    std::size_t next_pause = 0;
    for (;;) {
        while (next_pause < script.pauses.size() && script.pauses[next_pause] == at) {
            d.pause();
            ++next_pause;
        }
        if (at == script.raw.size()) {
            break;
        }
        std::size_t length = script.raw.size() - at;
        if (!sizes.empty()) {
            length = std::min(length, sizes[next_size]);
            next_size = (next_size + 1) % sizes.size();
        }
        if (next_pause < script.pauses.size()) {
            length = std::min(length, script.pauses[next_pause] - at);
        }
        d.feed(script.raw.substr(at, length));
        at += length;
    }
}

bool is_scan_code(unsigned char byte) {
    return (byte >= platform::SCAN_HOME && byte <= platform::SCAN_PAGE_UP) ||
           (byte >= platform::SCAN_LEFT && byte <= platform::SCAN_RIGHT) ||
           (byte >= platform::SCAN_END && byte <= platform::SCAN_PAGE_DOWN);
}

void check_key_bytes(const std::string& keys, std::string_view raw) {
    check(keys.find('\x7f') == std::string::npos, "DEL always becomes Backspace");
    if (raw.find('\x1b') == std::string_view::npos) {
        check(keys.find('\x1b') == std::string::npos, "the Escape key comes only from ESC");
    }
    if (raw.find('\0') == std::string_view::npos) {
        // Without a NUL of the terminal's own, every 0 starts an extended key.
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] == '\0') {
                check(i + 1 < keys.size() && is_scan_code(static_cast<unsigned char>(keys[i + 1])),
                      "a 0 is followed by a cursor key's scan code");
                ++i;
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Script script = parse(data, size);

    Decoder whole;
    run(whole, script, {});
    Decoder bytewise;
    run(bytewise, script, {1});
    Decoder chunked;
    run(chunked, script, script.chunk_sizes);

    check(bytewise.keys == whole.keys, "byte by byte gives the keys of one feed");
    check(chunked.keys == whole.keys, "chunks give the keys of one feed");
    check(bytewise.decoder.pending() == whole.decoder.pending() &&
              chunked.decoder.pending() == whole.decoder.pending(),
          "the same sequence is pending however the bytes came");
    check(whole.keys.size() <= script.raw.size(), "no more key bytes than raw bytes");
    check_key_bytes(whole.keys, script.raw);

    // The end of the line: a last pause lets every decoder give up the same pending ESC.
    whole.pause();
    chunked.pause();
    check(chunked.keys == whole.keys, "a final pause ends every decoder alike");
    return 0;
}

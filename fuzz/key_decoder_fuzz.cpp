// The key input on arbitrary terminal bytes. The key decoder gives the same keys whether the
// bytes come whole, one by one or in chunks, with pauses at the same places; only well-formed
// keys come out (no character stands for Enter, Backspace, Escape or DEL, and keys a doorway
// terminal's 0 names come only from a 0); its held state stays small; a whole control string put
// between keys yields nothing and changes nothing after it. The UTF-8 reader before it gives the
// same characters however the bytes come, passes every byte below 128 as it is and makes none, and
// reads code page 437 text sent as UTF-8 back as that text.
//
// Input: byte 0 holds in its low four bits the number of chunk-size bytes that follow, in its
// high four bits the number of pause bytes after those; each chunk-size byte b gives a chunk of
// b % 64 + 1 bytes (used in turn, again from the first); each pause byte is the distance from
// the previous pause; the rest is the raw byte stream.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "platform/charset.h"
#include "platform/key.h"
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
    return script;
}

// The decoder as the console drives it. A pause is a quiet line: no byte for longer than an
// escape sequence or a telnet line end may take.
using Keys = std::vector<platform::Key>;

struct Decoder {
    platform::KeyDecoder decoder;
    Keys keys;
    long held = 0;  // heap bytes the decoder has taken and kept so far

    void feed(std::string_view bytes) {
        const std::size_t limit = bytes.size() + (decoder.pending() ? 1 : 0);
        held_heap = held;
        counting = true;
        Keys got = decoder.feed(bytes);
        counting = false;
        // An ESC or a sequence held from before may come out as a key of its own.
        check(got.size() <= limit, "a feed gives at most one key per byte, and the held one");
        keys.insert(keys.end(), got.begin(), got.end());
        counting = true;
        Keys().swap(got);
        counting = false;
        held = held_heap;
        check(held <= HELD_HEAP_LIMIT, "the decoder's held state stays small");
    }
    void pause() {
        const std::optional<platform::Key> got = decoder.pause();
        check(!got || *got == platform::KEY_ESCAPE, "a pause gives at most the Escape key");
        check(!decoder.pending(), "nothing is pending after a pause");
        check(!decoder.line_end_open(), "a line end is over after a pause");
        check(!decoder.pause(), "a second pause gives nothing");
        if (got) {
            keys.push_back(*got);
        }
    }
};

// The UTF-8 reader that stands before the decoder on a line that carries UTF-8. Pauses mean
// nothing to it.
struct Utf8 {
    platform::Utf8Reader reader;
    std::string text;

    void feed(std::string_view bytes) { text += reader.feed(bytes); }
    void pause() {}
};

// Feeds raw in pieces of the given sizes (cycled; one piece when empty), pausing where the
// script pauses.
template <class Reader>
void run(Reader& d, std::string_view raw, const Script& script,
         const std::vector<std::size_t>& sizes) {
    std::size_t at = 0;
    std::size_t next_size = 0;
    std::size_t next_pause = 0;
    for (;;) {
        while (next_pause < script.pauses.size() &&
               std::min(script.pauses[next_pause], raw.size()) == at) {
            d.pause();
            ++next_pause;
        }
        if (at == raw.size()) {
            break;
        }
        std::size_t length = raw.size() - at;
        if (!sizes.empty()) {
            length = std::min(length, sizes[next_size]);
            next_size = (next_size + 1) % sizes.size();
        }
        if (next_pause < script.pauses.size()) {
            length = std::min(length, std::min(script.pauses[next_pause], raw.size()) - at);
        }
        d.feed(raw.substr(at, length));
        at += length;
    }
}

void check_keys(const Keys& keys, std::string_view raw) {
    using platform::KeyKind;
    const bool escape_sent = raw.find('\x1b') != std::string_view::npos;
    const bool zero_sent = raw.find('\0') != std::string_view::npos;
    for (const platform::Key key : keys) {
        if (key.kind == KeyKind::character) {
            check(key.code != 0x7f, "DEL always becomes Backspace");
            check(key.code != 0, "a 0 is never a key of its own");
            check(key.code != 13 && key.code != 8 && key.code != 27,
                  "Enter, Backspace and Escape are keys of their own, not characters");
        }
        if (!escape_sent) {
            check(key != platform::KEY_ESCAPE, "the Escape key comes only from ESC");
        }
        if (!zero_sent) {
            // Without a 0 of the terminal's own, only sequences name keys: cursor keys.
            check(key.kind != KeyKind::function && key.kind != KeyKind::other,
                  "function keys and scan codes come only after a 0");
        }
        if (key.kind == KeyKind::cursor) {
            check(key.code <= static_cast<int>(platform::CursorKey::page_down),
                  "a cursor key has a name");
        }
    }
}

std::string below_128(std::string_view bytes) {
    std::string ascii;
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) < 0x80) {
            ascii += c;
        }
    }
    return ascii;
}

void check_decoder(const Script& script) {
    const std::string_view raw = script.raw;
    Decoder whole;
    run(whole, raw, script, {});
    Decoder bytewise;
    run(bytewise, raw, script, {1});
    Decoder chunked;
    run(chunked, raw, script, script.chunk_sizes);

    check(bytewise.keys == whole.keys, "byte by byte gives the keys of one feed");
    check(chunked.keys == whole.keys, "chunks give the keys of one feed");
    check(bytewise.decoder.pending() == whole.decoder.pending() &&
              chunked.decoder.pending() == whole.decoder.pending(),
          "the same sequence is pending however the bytes came");
    check(whole.keys.size() <= raw.size(), "no more keys than raw bytes");
    check_keys(whole.keys, raw);

    // The end of the line: a last pause lets every decoder give up the same pending ESC.
    whole.pause();
    chunked.pause();
    check(chunked.keys == whole.keys, "a final pause ends every decoder alike");
}

// A whole control string between two feeds, where no sequence and no line end is open, yields
// no key and changes none of the keys after it. Its introducer and terminator are chosen by the
// first raw bytes, its text is the raw stream without the bytes that would end it.
void check_control_string(const Script& script) {
    const std::string_view raw = script.raw;
    if (raw.size() < 2) {
        return;
    }
    constexpr std::string_view INTRODUCERS = "]P_^X";
    const char introducer = INTRODUCERS[static_cast<unsigned char>(raw[0]) % INTRODUCERS.size()];
    const bool osc = introducer == ']';
    std::string control = std::string("\x1b") + introducer;
    for (const char c : raw) {
        if (control.size() - 2 < platform::MAX_STRING_BYTES && c != '\x1b' && !(osc && c == '\a')) {
            control += c;
        }
    }
    control += osc && (raw[1] & 1) != 0 ? "\a" : "\x1b\\";

    const std::size_t cut = raw.size() / 2;
    platform::KeyDecoder plain;
    plain.feed(raw.substr(0, cut));
    if (plain.pending() || plain.line_end_open()) {
        return;
    }
    platform::KeyDecoder with_string = plain;
    check(with_string.feed(control).empty(), "a whole control string yields no key");
    check(!with_string.pending() && !with_string.line_end_open(),
          "nothing is open after a whole control string");
    check(with_string.feed(raw.substr(cut)) == plain.feed(raw.substr(cut)),
          "the keys after a control string are the keys without it");
}

void check_utf8(const Script& script) {
    Utf8 whole;
    run(whole, script.raw, script, {});
    Utf8 bytewise;
    run(bytewise, script.raw, script, {1});
    Utf8 chunked;
    run(chunked, script.raw, script, script.chunk_sizes);
    check(bytewise.text == whole.text && chunked.text == whole.text,
          "UTF-8 read in pieces gives the characters of one read");
    check(below_128(whole.text) == below_128(script.raw),
          "UTF-8 reading passes every byte below 128 and makes none");

    // Code page 437 text sent as UTF-8, the way the program's own output goes, reads back as it.
    const std::string sent = platform::cp437_to_utf8(script.raw);
    Utf8 back;
    run(back, sent, script, script.chunk_sizes);
    check(back.text == script.raw, "code page 437 text sent as UTF-8 reads back as itself");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Script script = parse(data, size);
    check_decoder(script);
    check_control_string(script);
    check_utf8(script);
    return 0;
}

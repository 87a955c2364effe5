// Instruction documents of arbitrary bytes, read in pieces of any size. The document reader
// gives the text (every 0x0D dropped, a 0x1A ending it) and then only the 0xFF fill, however the
// file's pieces fall. The pager, through its public entry page_document, prints that text page
// after page and then at least one and at most a page of fill; a key waiting stops it at once;
// every page ends with the prompt; it reads no more than a piece past the text's end, closes the
// file and always returns.
//
// Input: bytes 0 and 1 (little-endian) give the character check at which a key is waiting and
// stops the document, 0 for never (keys then come only at the prompts); byte 2 the most bytes
// the file gives at one read, 0 for 4096; the rest is the document.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fakes.h"
#include "fuzz_check.h"
#include "run/document_reader.h"
#include "run/instructions.h"
#include "terminal/screen.h"

namespace {

using fuzz::check;

constexpr const char* DOCUMENT = "TANGORYL.DOC";
constexpr char FILL = run::DocumentReader::FILL;
constexpr std::size_t LARGEST_PIECE = 4096;
// A page holds 22 rows of 80 columns; the fill never runs longer than one page.
constexpr std::size_t PAGE_CHARACTERS = std::size_t{25} * 80;

// The text a reader of the document gives: every 0x0D dropped, nothing from a 0x1A on.
std::string text_of(std::string_view document) {
    std::string text;
    for (const char c : document) {
        if (c == '\x1A') {
            break;
        }
        if (c != '\r') {
            text += c;
        }
    }
    return text;
}

// Answers every prompt with a blank, and reports a key waiting from a given check on. Between
// two checks of a page the pager has sent exactly one character: that is how the characters it
// prints are told apart from the sequences around them.
class PagerConsole : public platform::Console {
  public:
    PagerConsole(testing_support::FakeOutput& output, std::size_t stop_at, std::string prompt)
        : output_(output), stop_at_(stop_at), prompt_(std::move(prompt)) {}
    terminal::Terminal* term = nullptr;
    std::string printed;  // the characters of the document as the pager printed them
    int prompts = 0;
    std::size_t checks = 0;
    bool stopped = false;

    platform::KeyRead read(int) override {
        std::string last = take_new_output();
        check(last.size() >= prompt_.size() &&
                  last.compare(last.size() - prompt_.size(), prompt_.size(), prompt_) == 0,
              "a page ends with the prompt");
        last.resize(last.size() - prompt_.size());
        take_character(last);
        ++prompts;
        page_started_ = false;
        return platform::character_key(' ');
    }

    platform::Wake poll(int timeout_ms) override {
        check(timeout_ms == 0, "the pager only looks for a key, it never waits for one");
        check(!stopped, "the pager looks no further once a key has stopped it");
        const std::string since = take_new_output();
        if (page_started_) {
            take_character(since);
        }
        page_started_ = true;
        ++checks;
        if (stop_at_ != 0 && checks >= stop_at_) {
            stopped = true;
            return platform::Wake::key;
        }
        return platform::Wake::quiet;
    }

  private:
    // What has been sent since the last look, whether it has gone out yet or not.
    std::string take_new_output() {
        const std::string& out = output_.bytes();
        const std::string& pending = term->pending;
        const std::size_t total = out.size() + pending.size();
        std::size_t fresh = total - seen_;
        seen_ = total;
        std::string since;
        if (fresh > pending.size()) {
            since.assign(out, out.size() - (fresh - pending.size()));
            fresh = pending.size();
        }
        since.append(pending, pending.size() - fresh);
        return since;
    }
    void take_character(const std::string& sent) {
        check(sent.size() == 1 || sent == "\r\n", "each character goes out on its own");
        printed += sent == "\r\n" ? '\n' : sent[0];
    }

    testing_support::FakeOutput& output_;
    std::size_t stop_at_;
    std::string prompt_;
    std::size_t seen_ = 0;
    bool page_started_ = false;
};

// The reader on its own, given the document in pieces as the pager reads a file: a piece
// whenever it runs dry, an empty one at the end of the file.
void check_reader(std::string_view document, std::size_t piece, const std::string& text) {
    run::DocumentReader reader;
    std::string read;
    std::size_t at = 0;
    bool file_done = false;
    while (read.size() < text.size() + 2) {
        const std::optional<char> c = reader.next();
        if (!c) {
            check(!file_done, "the reader asks for no more once the file has ended");
            const std::string_view next = document.substr(std::min(at, document.size()), piece);
            at += next.size();
            file_done = next.empty();
            reader.feed(next);
            continue;
        }
        check(*c != '\r', "the reader drops every 0x0D");
        read += *c;
    }
    check(reader.ended(), "the reader has met the end after the text");
    check(read.compare(0, text.size(), text) == 0, "the reader gives the text");
    check(read[text.size()] == FILL && read[text.size() + 1] == FILL,
          "after the text the reader gives only fill");
    reader.feed("more");
    check(reader.next() == FILL, "nothing fed after the end is read");
}

// The bytes of "Press any key to continue" as the pager sends them.
std::string prompt_bytes() {
    testing_support::FakeOutput output;
    testing_support::FakeCarrier carrier;
    PagerConsole unused(output, 0, "");
    terminal::Terminal t(unused, output, carrier);
    terminal::put_text_at(t, 28, 24, 3, "Press any key to continue");
    terminal::flush(t);
    return output.bytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    static const std::string prompt = prompt_bytes();
    const std::size_t stop_at = data[0] | static_cast<std::size_t>(data[1]) << 8;
    const std::size_t piece = data[2] == 0 ? LARGEST_PIECE : data[2];
    const std::string_view document(reinterpret_cast<const char*>(data) + 3, size - 3);
    const std::string text = text_of(document);
    check_reader(document, piece, text);

    testing_support::FakeOutput output;
    testing_support::FakeCarrier carrier;
    testing_support::FakeFiles files;
    PagerConsole console(output, stop_at, prompt);
    terminal::Terminal t(console, output, carrier);
    console.term = &t;
    files.files[DOCUMENT] = std::string(document);
    files.text_piece = piece;

    check(run::page_document(t, files, DOCUMENT).has_value(),
          "the pager returns, and with the line kept, since every prompt is answered");
    check(files.texts_open == 0, "the pager closes the document");
    const std::size_t text_end = std::min(document.find('\x1A'), document.size());
    check(files.text_bytes_read <= text_end + piece,
          "the pager reads a piece past the end at most");
    check(console.checks <= text.size() + PAGE_CHARACTERS, "the pager ends after the fill");

    const std::string& printed = console.printed;
    const std::size_t shown = std::min(printed.size(), text.size());
    check(printed.compare(0, shown, text, 0, shown) == 0, "the pager prints the text as read");
    check(printed.find_first_not_of(FILL, shown) == std::string::npos,
          "after the text comes only fill");
    if (!console.stopped) {
        check(printed.size() > text.size(), "the text is followed by fill");
        check(printed.size() <= text.size() + PAGE_CHARACTERS, "the fill is at most a page");
        check(console.prompts >= 1, "every page ends with the prompt");
        check(static_cast<std::size_t>(console.prompts) <= text.size() + 1,
              "every page but the last holds text");
    } else {
        check(printed.size() + 1 == console.checks,
              "a waiting key stops the document before the next character");
    }
    return 0;
}

#include "run/instructions.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "run/document_reader.h"
#include "terminal/keys.h"
#include "terminal/message_rows.h"
#include "terminal/palette.h"
#include "terminal/product.h"
#include "terminal/screen.h"

namespace run {
namespace {

namespace colour = terminal::colour;

// A page ends as soon as the cursor stands on this row or below; row 24 takes the prompt.
constexpr int PAGE_END_ROW = terminal::NOTICE_ROW;
// A document is read from its file in pieces of this size, as the pager takes its characters.
constexpr std::size_t READ_PIECE = 4096;
// The most characters printed between two looks that ask the line for a waiting key.
constexpr std::size_t LOOK_SPAN = 256;

struct MenuItem {
    int row;
    const char* number;
    const char* text;
    const char* file;
    bool shows_version;
};

constexpr MenuItem MENU_ITEMS[] = {
    {7, "1. ", "How to play Tangoryl", "TANGORYL.DOC", false},
    {8, "2. ", "How to set up Tangoryl", "SETUP.DOC", false},
    {9, "3. ", "Updates for version ", "UPDATES.DOC", true},
    {10, "4. ", "Information about Quorin Software", "QUORIN.DOC", false},
};

// A document file read as text, a piece at a time.
class Document {
  public:
    explicit Document(platform::FileReader& file) : file_(file) {}

    // The next character, or the fill from the read that finds none left on.
    char read() {
        for (;;) {
            if (const std::optional<char> c = text_.next()) {
                return *c;
            }
            const std::size_t count = file_.read(piece_.data(), piece_.size());
            text_.feed(std::string_view(piece_.data(), count));
        }
    }
    bool ended() const { return text_.ended(); }

  private:
    platform::FileReader& file_;
    DocumentReader text_;
    std::array<char, READ_PIECE> piece_{};
};

void draw_menu(terminal::Terminal& t) {
    using namespace terminal;
    set_color(t, colour::LIGHT_GREY, colour::BLACK);
    clear_screen(t);
    goto_xy(t, 1, 1);
    set_color(t, colour::WHITE, colour::BLUE);
    send(t, "  TANGORYL                                       ");
    set_color(t, colour::LIGHT_GREY, colour::BLUE);
    send(t, "               Instructions  ");
    put_text_at(t, 5, 5, colour::WHITE, "Instructions Menu");
    for (const MenuItem& item : MENU_ITEMS) {
        put_text_at(t, 7, item.row, colour::LIGHT_CYAN, item.number);
        put_text(t, colour::LIGHT_GREY, item.text);
        if (item.shows_version) {
            print(t, "%.2f", static_cast<double>(terminal::program_version));
            if (terminal::prerelease_mark) {
                put_text(t, colour::LIGHT_GREY, cp437("ß"));
            }
        }
    }
    show_message(t, MENU_NOTE, colour::DARK_GREY,
                 "You can abort information screens by pressing any key while text is printing.");
    put_text_at(t, 7, 13, colour::GREEN, "[1-4,Q] ");
}

}  // namespace

terminal::Waited<> instructions_menu(terminal::Terminal& t, platform::Files& files) {
    for (;;) {
        draw_menu(t);
        const terminal::Waited<char> key = terminal::choose_key(t, "/1234Qq");
        if (!key) {
            return key.stop();
        }
        terminal::set_color(t, colour::LIGHT_GREY, colour::BLACK);
        terminal::clear_screen(t);
        if (*key == 'Q' || *key == 'q') {
            return terminal::Done{};
        }
        if (*key >= '1' && *key <= '4') {
            const terminal::Waited<> read = page_document(t, files, MENU_ITEMS[*key - '1'].file);
            if (!read) {
                return read;
            }
        }
    }
}

terminal::Waited<> page_document(terminal::Terminal& t, platform::Files& files, const char* name) {
    using namespace terminal;
    const std::unique_ptr<platform::FileReader> file = files.open_text(name);
    if (file == nullptr) {
        put_text_at(t, 28, 10, colour::YELLOW, "Cannot find ");
        send(t, name);
        if (const Waited<> seen = press_any_key(t); !seen) {
            return seen;
        }
        put_text_at(t, 28, 10, colour::BLACK, blanks(24));
        return Done{};
    }
    Document text(*file);
    bool stopped = false;
    for (;;) {
        clear_screen(t);
        goto_xy(t, 1, 1);
        // Every character is preceded by a look for a waiting key, but only some looks ask the
        // line: the first of a page, the one before each finished screen line goes out, and
        // one at least every LOOK_SPAN characters; the others cost nothing.
        bool line_done = false;
        std::size_t unasked = 0;
        while (cursor_row(t) < PAGE_END_ROW) {
            const bool due = unasked == 0 || line_done || unasked >= LOOK_SPAN;
            const bool key = key_waiting(t, due);
            unasked = due ? 1 : unasked + 1;
            // Each finished screen line goes out at once, so that on a slow line the text
            // shows as it prints and a key pressed meanwhile stops it.
            if (line_done) {
                flush(t);
                line_done = false;
            }
            if (key) {
                stopped = true;
                break;
            }
            const int row = cursor_row(t);
            const char c = text.read();
            send(t, std::string_view(&c, 1));
            line_done = cursor_row(t) != row;
        }
        if (line_done) {
            flush(t);
        }
        if (!stopped) {
            if (const Waited<> seen = press_any_key(t); !seen) {
                return seen;
            }
        }
        set_color(t, colour::LIGHT_GREY, colour::BLACK);
        if (stopped || text.ended()) {
            break;
        }
    }
    clear_screen(t);
    return Done{};
}

}  // namespace run

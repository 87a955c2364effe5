// Arbitrary bytes into the model of the caller's screen. After every byte the cursor stands on
// the screen; at the end every cell holds a colour of the palette and the last cell a blank; the
// model holds no more than its fixed state. The tests' own terminal, fed the same bytes, shows
// the same cells and cursor. The redraw of the model at any byte, sent to a fresh model, gives
// the same cells, cursor, attributes and saved state, and the bytes after it then leave both
// alike; sent to the tests' terminal after anything at all, it shows the model's screen and
// never writes the last cell. A terminal drawn from the model's cells alone (rows 1 to 24, as
// the operator's watcher draws them: whole at the start and after a scroll, else the cells that
// changed) shows those rows as the model has them, and gets no byte but characters, cursor places,
// colours and the erase of the whole screen.
//
// Input: bytes 0 and 1 (little-endian) give the byte after which a watcher attaches (beyond the
// end: at the end); the rest is what the caller's screen is sent.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "fuzz_check.h"
#include "terminal/screen_model.h"
#include "virtual_screen.h"

namespace {

using fuzz::check;
using terminal::SCREEN_COLUMNS;
using terminal::SCREEN_ROWS;
using terminal::ScreenModel;
using testing_support::VirtualScreen;

// The screen and what the model needs to read a sequence of any length, and nothing kept
// elsewhere.
static_assert(std::is_trivially_copyable_v<ScreenModel>);
static_assert(sizeof(ScreenModel) <= ScreenModel::CELLS * sizeof(ScreenModel::Cell) + 512);

bool same(const ScreenModel& a, const ScreenModel& b) {
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
        for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
            if (!(a.cell(column, row) == b.cell(column, row))) {
                return false;
            }
        }
    }
    return a.now() == b.now() && a.saved() == b.saved() && a.in_sequence() == b.in_sequence();
}

bool shows(const VirtualScreen& screen, const ScreenModel& model) {
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
        for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
            const ScreenModel::Cell& c = model.cell(column, row);
            if (c.glyph != screen.glyph(column, row) ||
                c.foreground != screen.colour(column, row) ||
                c.background != screen.background(column, row)) {
                return false;
            }
        }
    }
    return model.now().column == screen.cursor_column() && model.now().row == screen.cursor_row();
}

// Characters of 32 and more and the sequences ESC [ digits and semicolons, then H, m or J.
bool cells_and_places_only(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == 0x1b) {
            if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
                return false;
            }
            i += 2;
            while (i < bytes.size() && ((bytes[i] >= '0' && bytes[i] <= '9') || bytes[i] == ';')) {
                ++i;
            }
            if (i >= bytes.size() || (bytes[i] != 'H' && bytes[i] != 'm' && bytes[i] != 'J')) {
                return false;
            }
        } else if (byte < 32 || byte == 127) {
            return false;
        }
    }
    return true;
}

bool shows_rows(const VirtualScreen& screen, const ScreenModel& model, int rows) {
    for (int row = 1; row <= rows; ++row) {
        for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
            const ScreenModel::Cell& c = model.cell(column, row);
            if (c.glyph != screen.glyph(column, row) ||
                c.foreground != screen.colour(column, row) ||
                c.background != screen.background(column, row)) {
                return false;
            }
        }
    }
    return true;
}

void check_cells(const ScreenModel& model) {
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
        for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
            const ScreenModel::Cell& c = model.cell(column, row);
            check(c.foreground <= 31, "a cell's foreground is 0-31");
            check(c.background <= 7, "a cell's background is 0-7");
        }
    }
    const ScreenModel::Cell& last = model.cell(SCREEN_COLUMNS, SCREEN_ROWS);
    check(last.glyph == ' ' && last.foreground == 7, "the last cell holds a light grey blank");
    const ScreenModel::Attributes& a = model.now().attributes;
    check(a.colour >= 0 && a.colour <= 7 && a.background >= 0 && a.background <= 7,
          "the attributes are colours of the palette");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::size_t attach = data[0] | static_cast<std::size_t>(data[1]) << 8;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);

    constexpr int DRAWN_ROWS = SCREEN_ROWS - 1;
    ScreenModel model;
    ScreenModel watcher;
    VirtualScreen drawn;
    const auto draw = [&](const std::string& cells) {
        check(cells_and_places_only(cells), "the model's cells are drawn with nothing else");
        drawn.feed(cells);
    };
    draw(terminal::cells_bytes(model, DRAWN_ROWS));
    bool attached = false;
    for (std::size_t k = 0; k <= bytes.size(); ++k) {
        if (k == attach || (k == bytes.size() && !attached)) {
            watcher.feed(terminal::redraw_bytes(model));
            check(same(watcher, model), "a fresh model fed the redraw is the model");
            attached = true;
        }
        if (model.changes().scrolled) {
            draw(terminal::cells_bytes(model, DRAWN_ROWS));
        } else {
            draw(terminal::changed_cells_bytes(model, model.changes(), DRAWN_ROWS));
        }
        model.forget_changes();
        if (k == bytes.size()) {
            break;
        }
        const auto byte = static_cast<unsigned char>(bytes[k]);
        model.feed(byte);
        if (attached) {
            watcher.feed(byte);
        }
        const ScreenModel::State& now = model.now();
        check(now.column >= 1 && now.column <= SCREEN_COLUMNS && now.row >= 1 &&
                  now.row <= SCREEN_ROWS,
              "the cursor stands on the screen");
    }
    if (model.changes().scrolled) {
        draw(terminal::cells_bytes(model, DRAWN_ROWS));
    } else {
        draw(terminal::changed_cells_bytes(model, model.changes(), DRAWN_ROWS));
    }
    check(shows_rows(drawn, model, DRAWN_ROWS), "the cells drawn show the model's rows");
    check_cells(model);
    check(same(watcher, model), "after the redraw the bytes leave both models alike");

    VirtualScreen screen;
    screen.feed(bytes);
    check(shows(screen, model), "the tests' terminal shows what the model holds");

    // A terminal left in whatever state these bytes leave it, then redrawn.
    VirtualScreen redrawn;
    redrawn.feed(bytes);
    redrawn.log.clear();
    redrawn.feed(terminal::redraw_bytes(model));
    check(shows(redrawn, model), "the redraw shows the model on a terminal in any state");
    check(redrawn.writes_at(SCREEN_COLUMNS, SCREEN_ROWS).empty(),
          "the redraw never writes the last cell");
    return 0;
}

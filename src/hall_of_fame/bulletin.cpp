#include "hall_of_fame/bulletin.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "hall_of_fame/screen.h"
#include "platform/ansi.h"
#include "platform/charset.h"
#include "platform/platform.h"
#include "terminal/palette.h"
#include "terminal/terminal.h"

namespace hall_of_fame {
namespace {

namespace colour = terminal::colour;

constexpr char ESC = '\x1b';
constexpr int COLUMNS = terminal::SCREEN_COLUMNS;
constexpr int ROWS = terminal::SCREEN_ROWS;
// The PC colour of each ANSI colour digit: the two count red and blue the other way round.
constexpr std::array<int, 8> PC_COLOUR_OF_DIGIT = {0, 4, 2, 6, 1, 5, 3, 7};

// A terminal with no caller behind it: the screen is drawn into `bytes` and no key ever comes.
class NoLine : public platform::Console, public platform::Carrier, public platform::Output {
  public:
    platform::KeyRead read(int /*timeout_ms*/) override { return platform::Wake::line_gone; }
    platform::Wake poll(int /*timeout_ms*/) override { return platform::Wake::line_gone; }
    bool watched() const override { return false; }
    bool read_dcd() override { return false; }
    void write(std::string_view written) override { bytes += written; }

    std::string bytes;
};

struct Cell {
    char glyph = ' ';
    int foreground = colour::LIGHT_GREY;  // 0-15, plus colour::BLINK
    int background = colour::BLACK;
    bool operator==(const Cell&) const = default;
};

// The screen that the game's output leaves, read as an ANSI screen reads the few sequences the
// game sends: cursor placement, erasing the screen and colours.
class Grid {
  public:
    explicit Grid(std::string_view output) {
        for (std::size_t k = 0; k < output.size(); ++k) {
            if (output[k] == ESC && k + 1 < output.size() && output[k + 1] == '[') {
                k = sequence(output, k + 2);
            } else {
                put(output[k]);
            }
        }
    }

    const Cell& at(int column, int row) const {
        return cells_[static_cast<std::size_t>((row - 1) * COLUMNS + column - 1)];
    }
    // The last column of a row that shows something; 0 for an empty row.
    int width(int row) const {
        int last = COLUMNS;
        while (last > 0 && at(last, row).glyph == ' ' &&
               at(last, row).background == colour::BLACK) {
            --last;
        }
        return last;
    }

  private:
    // Applies the sequence whose parameters start at `start`; returns where it ends.
    std::size_t sequence(std::string_view output, std::size_t start) {
        std::size_t end = start;
        while (end < output.size() &&
               ((output[end] >= '0' && output[end] <= '9') || output[end] == ';')) {
            ++end;
        }
        if (end == output.size()) {
            return end;
        }
        const std::string_view parameters = output.substr(start, end - start);
        switch (output[end]) {
            case 'H':
            case 'f':
                row_ = std::clamp(number(parameters, 0), 1, ROWS);
                column_ = std::clamp(number(parameters, 1), 1, COLUMNS);
                break;
            case 'J':
                cells_.fill(Cell{' ', pen_.foreground, pen_.background});
                column_ = 1;
                row_ = 1;
                break;
            case 'm':
                attributes(parameters);
                break;
            default:
                break;
        }
        return end;
    }

    // The n-th parameter; 1 when it is missing or 0, as for cursor placement.
    static int number(std::string_view parameters, int n) {
        for (int k = 0; k < n; ++k) {
            const std::size_t semicolon = parameters.find(';');
            parameters = semicolon == std::string_view::npos ? std::string_view{}
                                                             : parameters.substr(semicolon + 1);
        }
        int value = 0;
        for (std::size_t k = 0; k < parameters.size() && parameters[k] != ';'; ++k) {
            value = std::min(value * 10 + (parameters[k] - '0'), 999);
        }
        return value > 0 ? value : 1;
    }

    void attributes(std::string_view parameters) {
        while (true) {
            const std::size_t semicolon = parameters.find(';');
            const std::string_view code = parameters.substr(0, semicolon);
            if (code.empty() || code == "0") {
                pen_ = Cell{};
            } else if (code == "1") {
                pen_.foreground |= 8;
            } else if (code == "5") {
                pen_.foreground |= colour::BLINK;
            } else if (code.size() == 2 && code[1] >= '0' && code[1] <= '7') {
                const int pc = PC_COLOUR_OF_DIGIT[static_cast<std::size_t>(code[1] - '0')];
                if (code[0] == '3') {
                    pen_.foreground = (pen_.foreground & (8 | colour::BLINK)) | pc;
                } else if (code[0] == '4') {
                    pen_.background = pc;
                }
            }
            if (semicolon == std::string_view::npos) {
                return;
            }
            parameters.remove_prefix(semicolon + 1);
        }
    }

    void put(char c) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\r') {
            column_ = 1;
        } else if (c == '\n') {
            row_ = std::min(row_ + 1, ROWS);
        } else if (c == '\b') {
            column_ = std::max(column_ - 1, 1);
        } else if (byte >= 0x20 && byte != 0x7F) {
            cells_[static_cast<std::size_t>((row_ - 1) * COLUMNS + column_ - 1)] =
                Cell{c, pen_.foreground, pen_.background};
            if (++column_ > COLUMNS) {
                column_ = 1;
                row_ = std::min(row_ + 1, ROWS);
            }
        }
    }

    std::array<Cell, static_cast<std::size_t>(COLUMNS* ROWS)> cells_{};
    Cell pen_;
    int column_ = 1;
    int row_ = 1;
};

// The frame's glyphs in ASCII: lines as - and |, corners and joints as +.
char plain_glyph(char c) {
    switch (static_cast<unsigned char>(c)) {
        case 0xC4:  // ─
            return '-';
        case 0xB3:  // │
            return '|';
        case 0xDA:  // ┌
        case 0xBF:  // ┐
        case 0xC0:  // └
        case 0xD9:  // ┘
        case 0xC1:  // ┴
        case 0xC2:  // ┬
        case 0xC3:  // ├
        case 0xB4:  // ┤
        case 0xC5:  // ┼
            return '+';
        default:
            return static_cast<unsigned char>(c) > 0x7F ? '?' : c;
    }
}

// Each character of a name outside ASCII becomes "?" in a plain bulletin.
void mark_non_ascii(std::string& text) {
    for (char& c : text) {
        if (static_cast<unsigned char>(c) > 0x7F) {
            c = '?';
        }
    }
}

// The table as plain text shows it: names in ASCII, the default line as dashes.
Table plain_names(const Table& table) {
    Table plain = table;
    for (HofName& name : plain.hof_name) {
        if (name == DEFAULT_HOF_NAME) {
            name = HofName(std::string(name.text().size(), '-'));
            continue;
        }
        std::string text(name.text());
        mark_non_ascii(text);
        name = HofName(text);
    }
    return plain;
}

std::string plain_lines(const Grid& grid, int rows) {
    std::string text;
    for (int row = 1; row <= rows; ++row) {
        for (int column = 1; column <= grid.width(row); ++column) {
            text += plain_glyph(grid.at(column, row).glyph);
        }
        text += '\n';
    }
    return text;
}

// Colours change where a cell would show differently from the one before it, a blank only by its
// background. The first cell sets them, whatever the terminal had before.
std::string coloured_lines(const Grid& grid, int rows, std::string_view line_end) {
    std::string text;
    std::optional<Cell> pen;
    for (int row = 1; row <= rows; ++row) {
        for (int column = 1; column <= grid.width(row); ++column) {
            const Cell& cell = grid.at(column, row);
            const bool shows_alike = pen && pen->background == cell.background &&
                                     (cell.glyph == ' ' || pen->foreground == cell.foreground);
            if (!shows_alike) {
                text += platform::colour_sequence(cell.foreground, cell.background);
                pen = cell;
            }
            text += cell.glyph;
        }
        text += line_end;
    }
    text += "\x1b[0m";
    return text;
}

// The text of a screen that `draw` draws on a terminal with no line behind it.
template <typename Draw>
std::string text_of_screen(Draw&& draw, BulletinFormat format) {
    NoLine line;
    terminal::Terminal t(line, line, line);
    draw(t);
    terminal::flush(t);
    const Grid grid(line.bytes);
    int rows = ROWS;
    while (rows > 0 && grid.width(rows) == 0) {
        --rows;
    }
    switch (format) {
        case BulletinFormat::plain:
            return plain_lines(grid, rows);
        case BulletinFormat::ansi:
            return coloured_lines(grid, rows, "\r\n");
        case BulletinFormat::utf8:
            break;
    }
    return platform::cp437_to_utf8(coloured_lines(grid, rows, "\n"));
}

}  // namespace

std::string bulletin(const Table& table, BulletinFormat format) {
    const bool plain = format == BulletinFormat::plain;
    return text_of_screen(
        [&](terminal::Terminal& t) {
            draw_hall_of_fame(t, plain ? plain_names(table) : table, Place{});
        },
        format);
}

std::string bulletin(std::string_view subtitle, std::span<const RankedEntry> entries,
                     BulletinFormat format) {
    std::vector<RankedEntry> shown(entries.begin(), entries.end());
    if (format == BulletinFormat::plain) {
        for (RankedEntry& entry : shown) {
            mark_non_ascii(entry.name);
        }
    }
    return text_of_screen([&](terminal::Terminal& t) { draw_ranking(t, subtitle, shown, Place{}); },
                          format);
}

}  // namespace hall_of_fame

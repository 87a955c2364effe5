#include "terminal/screen_model.h"

#include <algorithm>
#include <vector>

namespace terminal {
namespace {

constexpr unsigned char ESC = 27;
// What a redraw begins with: two carriage returns end any sequence that a DOS screen is in the
// middle of and bring its cursor to the first column, and CAN ends any that a terminal of today
// is in; a DOS screen shows CAN as a character there, where nothing scrolls, and the redraw
// erases it.
constexpr std::string_view OUT_OF_ANY_SEQUENCE = "\r\r\x18";

// PC colour of ANSI colour codes 0-7, and the other way round: the red and blue bits swap.
constexpr int PC_OF_ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Larger than any row, column or attribute code: a number stops growing here.
constexpr int NUMBER_LIMIT = 9999;

constexpr std::size_t COLUMNS = SCREEN_COLUMNS;
constexpr std::uint32_t EVERY_ROW = (std::uint32_t{1} << SCREEN_ROWS) - 1;

bool is_parameter(unsigned char byte) {
    return (byte >= '0' && byte <= '9') || byte == ';' || byte == '?';
}

// The numbers of a sequence's parameters, fields split at ';' and each read as far as its
// leading digits go; no field reads as one 0, and a last field left empty is none.
std::vector<int> numbers_of(std::string_view parameters) {
    std::vector<int> numbers;
    while (!parameters.empty()) {
        const std::size_t end = std::min(parameters.find(';'), parameters.size());
        int number = 0;
        for (const char c : parameters.substr(0, end)) {
            if (c < '0' || c > '9') {
                break;
            }
            number = std::min(number * 10 + (c - '0'), NUMBER_LIMIT);
        }
        numbers.push_back(number);
        parameters.remove_prefix(std::min(end + 1, parameters.size()));
    }
    if (numbers.empty()) {
        numbers.push_back(0);
    }
    return numbers;
}

int at_least_one(int value) {
    return value > 0 ? value : 1;
}

std::string goto_bytes(int column, int row) {
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

std::string attribute_bytes(const ScreenModel::Attributes& a) {
    std::string bytes = "\x1b[0;";
    if (a.blink) {
        bytes += "5;";
    }
    if (a.bold) {
        bytes += "1;";
    }
    constexpr char ANSI_DIGIT[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};
    bytes += '3';
    bytes += ANSI_DIGIT[a.colour];
    bytes += ";4";
    bytes += ANSI_DIGIT[a.background];
    bytes += 'm';
    return bytes;
}

ScreenModel::Attributes attributes_of(const ScreenModel::Cell& cell) {
    ScreenModel::Attributes a;
    a.colour = cell.foreground % 8;
    a.bold = (cell.foreground & 8) != 0;
    a.blink = cell.foreground >= 16;
    a.background = cell.background;
    return a;
}

}  // namespace

const ScreenModel::Cell& ScreenModel::cell(int column, int row) const {
    column = std::clamp(column, 1, SCREEN_COLUMNS);
    row = std::clamp(row, 1, SCREEN_ROWS);
    return cells_[static_cast<std::size_t>(row - 1) * COLUMNS +
                  static_cast<std::size_t>(column - 1)];
}

std::string ScreenModel::unfinished_sequence() const {
    switch (escape_) {
        case Escape::none:
            break;
        case Escape::escape:
            return "\x1b";
        case Escape::bracket:
            if (!overlong_) {
                return "\x1b[" + std::string(parameters_.data(), parameter_bytes_);
            }
            break;
    }
    return {};
}

void ScreenModel::line_feed() {
    if (now_.row < SCREEN_ROWS) {
        ++now_.row;
        return;
    }
    std::rotate(cells_.begin(), cells_.begin() + COLUMNS, cells_.end());
    std::fill(cells_.end() - COLUMNS, cells_.end(), Cell{});
    changes_.rows = EVERY_ROW;
    changes_.scrolled = true;
}

void ScreenModel::put(unsigned char glyph) {
    Cell& c = cells_[static_cast<std::size_t>(now_.row - 1) * COLUMNS +
                     static_cast<std::size_t>(now_.column - 1)];
    c.glyph = glyph;
    c.foreground = static_cast<std::uint8_t>(now_.attributes.foreground());
    c.background = static_cast<std::uint8_t>(now_.attributes.background);
    touch(now_.row);
    if (++now_.column > SCREEN_COLUMNS) {
        now_.column = 1;
        line_feed();
    }
}

void ScreenModel::finish_sequence(unsigned char final_byte) {
    escape_ = Escape::none;
    if (overlong_) {
        return;
    }
    const std::vector<int> n = numbers_of(std::string_view(parameters_.data(), parameter_bytes_));
    Attributes& a = now_.attributes;
    switch (final_byte) {
        case 'H':
        case 'f':
            now_.row = std::clamp(at_least_one(n[0]), 1, SCREEN_ROWS);
            now_.column = std::clamp(n.size() > 1 ? at_least_one(n[1]) : 1, 1, SCREEN_COLUMNS);
            break;
        case 'J':
            if (n[0] == 2) {
                Cell blank;
                blank.background = static_cast<std::uint8_t>(a.background);
                cells_.fill(blank);
                now_.row = 1;
                now_.column = 1;
                changes_.rows = EVERY_ROW;
            }
            break;
        case 'm':
            for (const int code : n) {
                if (code == 0) {
                    a = Attributes{};
                } else if (code == 1) {
                    a.bold = true;
                } else if (code == 5) {
                    a.blink = true;
                } else if (code >= 30 && code <= 37) {
                    a.colour = PC_OF_ANSI[code - 30];
                } else if (code >= 40 && code <= 47) {
                    a.background = PC_OF_ANSI[code - 40];
                }
            }
            break;
        default:
            break;
    }
}

void ScreenModel::feed(std::string_view bytes) {
    for (const char ch : bytes) {
        const auto byte = static_cast<unsigned char>(ch);
        switch (escape_) {
            case Escape::escape:
                escape_ = byte == '[' ? Escape::bracket : Escape::none;
                parameter_bytes_ = 0;
                overlong_ = false;
                if (byte == '7') {
                    saved_ = now_;
                } else if (byte == '8') {
                    now_ = saved_;
                }
                continue;
            case Escape::bracket:
                if (!is_parameter(byte)) {
                    finish_sequence(byte);
                } else if (parameter_bytes_ < MAX_PARAMETER_BYTES) {
                    parameters_[parameter_bytes_++] = static_cast<char>(byte);
                } else {
                    overlong_ = true;
                }
                continue;
            case Escape::none:
                break;
        }
        switch (byte) {
            case ESC:
                escape_ = Escape::escape;
                break;
            case '\r':
                now_.column = 1;
                break;
            case '\n':
                line_feed();
                break;
            case '\b':
                now_.column = std::max(1, now_.column - 1);
                break;
            case 7:  // the bell
                break;
            default:
                put(byte);
                break;
        }
    }
}

std::string state_bytes(const ScreenModel::State& state) {
    return attribute_bytes(state.attributes) + goto_bytes(state.column, state.row);
}

std::string redraw_bytes(const ScreenModel& model) {
    std::string bytes(OUT_OF_ANY_SEQUENCE);
    bytes += state_bytes(model.saved());
    bytes +=
        "\x1b"
        "7";
    // The erase fills every cell as the last one stands, which is never written: on a DOS
    // screen writing it would scroll.
    ScreenModel::Cell erased;
    erased.background = model.cell(SCREEN_COLUMNS, SCREEN_ROWS).background;
    ScreenModel::Attributes now = attributes_of(erased);
    bytes += attribute_bytes(now);
    bytes += "\x1b[2J";
    // Where the next glyph lands without a cursor sequence; none after the last column, where
    // terminals differ.
    int next_column = 0;
    int next_row = 0;
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
        for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
            const ScreenModel::Cell& c = model.cell(column, row);
            if (c == erased || (column == SCREEN_COLUMNS && row == SCREEN_ROWS)) {
                continue;
            }
            if (column != next_column || row != next_row) {
                bytes += goto_bytes(column, row);
            }
            if (const ScreenModel::Attributes wanted = attributes_of(c); wanted != now) {
                bytes += attribute_bytes(wanted);
                now = wanted;
            }
            bytes += static_cast<char>(c.glyph);
            next_column = column < SCREEN_COLUMNS ? column + 1 : 0;
            next_row = row;
        }
    }
    bytes += state_bytes(model.now());
    bytes += model.unfinished_sequence();
    return bytes;
}

}  // namespace terminal

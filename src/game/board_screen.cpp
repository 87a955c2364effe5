#include "game/board_screen.h"

#include <string>

#include "terminal/product.h"
#include "terminal/screen.h"

namespace game {
namespace {

using terminal::cp437;

constexpr char BLUE_GLYPH = '\xFE';
constexpr char RED_GLYPH = '\xF9';
constexpr int GRID_COLOUR = 8;

const std::string& frame_top() {
    static const std::string text = cp437("┌───┐");
    return text;
}
const std::string& frame_side() {
    static const std::string text = cp437("│");
    return text;
}
const std::string& frame_bottom() {
    static const std::string text = cp437("└───┘");
    return text;
}

void put_piece(Game& g, int col, int row, int foreground, int background, char glyph) {
    if (!on_board(col, row)) {
        return;
    }
    terminal::set_color(g.term, foreground, background);
    terminal::goto_xy(g.term, cell_x(col), cell_y(row));
    terminal::send(g.term, std::string_view(&glyph, 1));
}

void draw_bands(Game& g) {
    static const std::string top = cp437("│ ┌───┐ ┌───┐ ┌───┐ ┌───┐ ┌───┐ ┌───┐ ┌───┐ ┌───┐ │\n");
    static const std::string middle =
        cp437("│ │   │ │   │ │   │ │   │ │   │ │   │ │   │ │   │ │\n");
    static const std::string bottom =
        cp437("│ └───┘ └───┘ └───┘ └───┘ └───┘ └───┘ └───┘ └───┘ │\n");
    terminal::set_color(g.term, GRID_COLOUR, 0);
    for (int band_top = 3; band_top <= 18; band_top += 3) {
        terminal::goto_xy(g.term, 15, band_top);
        terminal::send(g.term, top);
        terminal::goto_xy(g.term, 15, band_top + 1);
        terminal::send(g.term, middle);
        terminal::goto_xy(g.term, 15, band_top + 2);
        terminal::send(g.term, bottom);
    }
}

int count_pieces(const Game& g, int player) {
    int count = 0;
    for (const auto& column : g.board) {
        for (const std::int16_t cell : column) {
            count += cell == player ? 1 : 0;
        }
    }
    return count;
}

// A player's share of the board, one digit after the point and a percent sign.
std::string share_text(const Game& g, int player) {
    const float share = static_cast<float>(count_pieces(g, player) / 48.0 * 100.0);
    std::string text = terminal::format("%.1f%%", static_cast<double>(share));
    if (text.size() > 11) {
        text.resize(11);
    }
    return text;
}

}  // namespace

void erase_cell(Game& g, int col, int row) {
    put_piece(g, col, row, 0, 0, ' ');
}

void draw_blue_piece(Game& g, int col, int row) {
    put_piece(g, col, row, 7, 1, BLUE_GLYPH);
}

void draw_red_piece(Game& g, int col, int row) {
    put_piece(g, col, row, 15, 4, RED_GLYPH);
}

void draw_cell_frame(Game& g, int col, int row, int colour) {
    if (!on_board(col, row)) {
        return;
    }
    const int x = cell_x(col);
    const int y = cell_y(row);
    terminal::Terminal& t = g.term;
    terminal::set_color(t, colour, 0);
    if (g.speed_mode == 0) {
        terminal::goto_xy(t, x - 2, y - 1);
        terminal::send(t, frame_top());
        terminal::goto_xy(t, x - 2, y);
        terminal::send(t, frame_side());
        terminal::goto_xy(t, x + 2, y);
        terminal::send(t, frame_side());
        terminal::goto_xy(t, x - 2, y + 1);
        terminal::send(t, frame_bottom());
    } else {
        terminal::goto_xy(t, x, y + 1);
        terminal::send(t, colour == GRID_COLOUR ? "\xC4" : "\xDC");
    }
}

void show_score_panel(Game& g) {
    terminal::Terminal& t = g.term;
    if (g.total_score != 0) {
        terminal::put_text_at(t, 3, 3, 11, terminal::format("%-11.1i", g.total_score));
    }
    terminal::put_text_at(t, 3, 9, 7, terminal::format("%-11.1i", g.score[PLAYER_BLUE]));
    terminal::put_text_at(t, 67, 9, 7, terminal::format("%11.1i", g.score[PLAYER_RED]));
    const std::string blue_share = share_text(g, PLAYER_BLUE);
    const std::string red_share = share_text(g, PLAYER_RED);
    terminal::put_text_at(t, 3, 11, 7, terminal::format("%-11s", blue_share.c_str()));
    terminal::put_text_at(t, 67, 11, 7, terminal::format("%11s", red_share.c_str()));
    if (g.players == 1) {
        const std::string level = terminal::format("Level: %i", g.level);
        terminal::put_text_at(t, 67, 13, 12, terminal::format("%11.11s", level.c_str()));
    }
}

void clear_side_panels(Game& g) {
    terminal::Terminal& t = g.term;
    const std::string panel = terminal::blanks(14);
    terminal::set_color(t, 0, 0);
    for (int row = 2; row <= 24; ++row) {
        if (row == 5 || row == 7) {
            continue;
        }
        terminal::goto_xy(t, 1, row);
        terminal::send(t, panel);
        terminal::goto_xy(t, 66, row);
        terminal::send(t, panel);
    }
}

void draw_board_screen(Game& g) {
    terminal::Terminal& t = g.term;
    terminal::put_text_at(t, 19, 1, 7, "T     A     N     G     O     R     Y     L");
    terminal::put_text_at(t, 15, 2, GRID_COLOUR,
                          cp437("┌─────────────────────────────────────────────────┐"));
    draw_bands(g);
    terminal::put_text_at(t, 15, 21, GRID_COLOUR,
                          cp437("└─────────────────────────────────────────────────┘"));
    terminal::put_text_at(t, 22, 22, GRID_COLOUR, terminal::MAKERS_NOTICE);

    terminal::set_color(t, 9, 0);
    terminal::goto_xy(t, 3, 5);
    terminal::print(t, "%-11.11s", g.player_name[PLAYER_BLUE]);
    terminal::set_color(t, 12, 0);
    terminal::goto_xy(t, 67, 5);
    terminal::print(t, "%11.11s", g.player_name[PLAYER_RED]);
    terminal::set_color(t, 7, 1);
    terminal::goto_xy(t, 2, 7);
    terminal::print(t, " %c Blue      ", BLUE_GLYPH);
    terminal::set_color(t, 7, 4);
    terminal::goto_xy(t, 66, 7);
    terminal::print(t, "       Red %c ", RED_GLYPH);

    show_status_line(g);
}

void redraw_board_screen(Game& g) {
    terminal::set_color(g.term, 7, 0);
    terminal::clear_screen(g.term);
    draw_board_screen(g);
    for (int row = 0; row < BOARD_ROWS; ++row) {
        for (int col = 0; col < BOARD_COLS; ++col) {
            if (g.board[col][row] == PLAYER_BLUE) {
                draw_blue_piece(g, col, row);
            } else if (g.board[col][row] == PLAYER_RED) {
                draw_red_piece(g, col, row);
            }
        }
    }
    show_score_panel(g);
}

void show_status_line(Game& g) {
    const std::string text = g.local_mode != 0
                                 ? std::string(" Tangoryl in local mode ")
                                 : terminal::format(" Monitoring COM port %i ", g.com_port);
    g.local_screen.write_at(28, 25, 0, 1, text);
}

}  // namespace game

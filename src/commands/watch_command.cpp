#include "commands/watch_command.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "door/door_settings.h"
#include "game/commands.h"
#include "nodes/watchers.h"
#include "platform/printable.h"
#include "terminal/product.h"
#include "terminal/screen_model.h"

namespace commands {
namespace {

constexpr std::string_view PROGRAM_NAME = "tangoryl-watch";
constexpr std::string_view FOLDER_OPTION = "-d";

// The most bytes taken from the link at once.
constexpr std::size_t RECEIVE_LIMIT = 65536;

constexpr platform::Key KEY_CTRL_X = platform::character_key(24);

constexpr int OPERATOR_ROW = 25;
// Row 25 is written up to this column: writing the last one would scroll a DOS screen.
constexpr int OPERATOR_ROW_END = 79;
// The operator's line in the chat band's black on cyan, the hint in blue on cyan.
constexpr std::string_view OPERATOR_COLOURS = "\x1b[0;30;46m";
constexpr std::string_view HINT_COLOURS = "\x1b[0;34;46m";
constexpr std::string_view PLAIN_COLOURS = "\x1b[0;37;40m";
constexpr std::string_view SHOW_CURSOR = "\x1b[?25h";
// Past this many changed cells the screen is drawn whole: fewer bytes than a cursor move each.
constexpr std::size_t FULL_REDRAW_CELLS = 800;

std::optional<int> node_number(std::string_view text) {
    if (text.empty() || text.size() > 5 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    int number = 0;
    for (const char c : text) {
        number = number * 10 + (c - '0');
    }
    return number <= door::MOST_NODE ? std::optional<int>(number) : std::nullopt;
}

std::string goto_bytes(int column, int row) {
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// One watch: the model of the node's screen as the link brings it, the one source of what the
// operator's terminal shows, and the line the operator is typing.
class Watch {
  public:
    Watch(platform::Link& link, platform::Console& keys, platform::Output& screen,
          const std::function<bool()>& node_listens)
        : link_(link), keys_(keys), screen_(screen), node_listens_(node_listens) {}

    WatchEnd run();
    // Leaves the screen plain, with an empty row 25 for what follows.
    void finish();

  private:
    // Takes what the link brought; false once the link has closed.
    bool take_link();
    void show(std::string_view bytes);
    // The operator's key; true when it detaches.
    bool take_key(platform::Key key);
    // Draws the operator's row now, or as soon as the run's bytes are out of a sequence.
    void operator_row_changed();
    void draw_operator_row();
    void flush();

    platform::Link& link_;
    platform::Console& keys_;
    platform::Output& screen_;
    const std::function<bool()>& node_listens_;
    terminal::ScreenModel model_;
    std::string line_;  // code page 437
    std::string out_;
    bool shown_any_ = false;
    bool row_due_ = false;
};

WatchEnd Watch::run() {
    keys_.also_wait_for({link_.handle()});
    for (;;) {
        flush();
        const platform::KeyRead read = keys_.read(-1);
        if (read.wake() == platform::Wake::signal) {
            return WatchEnd::signalled;
        }
        if (read.wake() == platform::Wake::news) {
            if (!take_link()) {
                if (!shown_any_) {
                    return WatchEnd::turned_away;
                }
                return node_listens_() ? WatchEnd::dropped : WatchEnd::run_ended;
            }
        } else if (read.wake() == platform::Wake::line_gone ||
                   (read.wake() == platform::Wake::key && take_key(read.key()))) {
            return WatchEnd::detached;
        }
    }
}

bool Watch::take_link() {
    std::string bytes;
    const bool open = link_.receive(bytes, RECEIVE_LIMIT);
    if (!bytes.empty()) {
        show(bytes);
    }
    return open;
}

void Watch::show(std::string_view bytes) {
    shown_any_ = true;
    model_.feed(bytes);
    const terminal::ScreenModel::Changes changes = model_.changes();
    model_.forget_changes();
    // The operator's terminal is drawn from the model alone: nothing the run sends reaches it as
    // sent, so no control string, mode or title of the run's can change it.
    const std::size_t changed = changes.cells.count();
    if (changes.scrolled || changed > FULL_REDRAW_CELLS) {
        out_ += terminal::cells_bytes(model_, OPERATOR_ROW - 1);
        draw_operator_row();
        return;
    }
    if (changed > 0) {
        out_ += terminal::changed_cells_bytes(model_, changes, OPERATOR_ROW - 1);
    }
    if (row_due_) {
        draw_operator_row();
    } else if (changed > 0) {
        out_ += goto_bytes(OPERATOR_TEXT_COLUMN + static_cast<int>(line_.size()), OPERATOR_ROW);
    }
}

bool Watch::take_key(platform::Key key) {
    if (key == WATCH_KEY_DETACH) {
        return true;
    }
    if (key == platform::KEY_ENTER) {
        if (!line_.empty()) {
            // A run that has gone or cannot take it shows as the link's end.
            (void)link_.send(nodes::say_line(line_));
            line_.clear();
            operator_row_changed();
        }
    } else if (key == platform::KEY_BACKSPACE) {
        if (!line_.empty()) {
            line_.pop_back();
            operator_row_changed();
        }
    } else if (key == KEY_CTRL_X) {
        if (!line_.empty()) {
            line_.clear();
            operator_row_changed();
        }
    } else if (key.is_text() && key.code != 127 &&
               line_.size() < static_cast<std::size_t>(game::CHAT_LINE_LENGTH)) {
        line_ += static_cast<char>(key.code);
        operator_row_changed();
    }
    return false;
}

void Watch::operator_row_changed() {
    if (!shown_any_) {
        row_due_ = true;
    } else {
        draw_operator_row();
    }
}

void Watch::draw_operator_row() {
    row_due_ = false;
    out_ += goto_bytes(1, OPERATOR_ROW);
    out_ += OPERATOR_COLOURS;
    out_ += "> ";
    const std::size_t room = OPERATOR_ROW_END - OPERATOR_TEXT_COLUMN + 1;
    if (line_.empty()) {
        out_ += HINT_COLOURS;
        out_ += OPERATOR_HINT.substr(0, room);
        out_ += std::string(room - std::min(room, OPERATOR_HINT.size()), ' ');
    } else {
        out_ += line_;
        out_ += std::string(room - line_.size(), ' ');
    }
    out_ += goto_bytes(OPERATOR_TEXT_COLUMN + static_cast<int>(line_.size()), OPERATOR_ROW);
}

void Watch::finish() {
    out_ += PLAIN_COLOURS;
    out_ += SHOW_CURSOR;
    out_ += goto_bytes(1, OPERATOR_ROW);
    out_ += std::string(OPERATOR_ROW_END, ' ');
    out_ += '\r';
    flush();
}

void Watch::flush() {
    if (!out_.empty()) {
        screen_.write(out_);
        out_.clear();
    }
}

}  // namespace

std::string watch_version_line() {
    return std::string(PROGRAM_NAME) + " " + std::string(terminal::VERSION_TEXT) + "\n";
}

std::variant<WatchCommand, std::string> parse_watch_command(int argc, const char* const argv[]) {
    WatchCommand command;
    std::optional<std::string_view> node;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (options_done || argument.empty() || argument.front() != '-') {
            if (node) {
                return std::string(WATCH_USAGE);
            }
            node = argument;
        } else if (argument == "--") {
            options_done = true;
        } else if (argument == "--help" || argument == "-h") {
            command.help = true;
        } else if (argument == "--version") {
            command.version = true;
        } else if (argument.starts_with(FOLDER_OPTION)) {
            std::string_view folder = argument.substr(FOLDER_OPTION.size());
            if (folder.empty()) {
                if (i + 1 == argc) {
                    return std::string(WATCH_USAGE);
                }
                folder = argv[++i];
            }
            if (folder.empty()) {
                return std::string(WATCH_USAGE);
            }
            command.folder = std::string(folder);
        } else {
            return std::string(WATCH_USAGE);
        }
    }
    if (command.help || command.version) {
        return command;
    }
    if (!node) {
        return std::string(WATCH_USAGE);
    }
    const std::optional<int> number = node_number(*node);
    if (!number) {
        return std::string(PROGRAM_NAME) + ": NODE must be a node number from 0 to " +
               std::to_string(door::MOST_NODE) + " (it is \"" + platform::printable(*node, 40) +
               "\").";
    }
    command.node = *number;
    return command;
}

WatchEnd watch_node(platform::Link& link, platform::Console& keys, platform::Output& screen,
                    const std::function<bool()>& node_listens) {
    Watch watch(link, keys, screen, node_listens);
    const WatchEnd end = watch.run();
    watch.finish();
    return end;
}

WatchExit exit_of(WatchEnd end, int node) {
    const std::string number = std::to_string(node);
    switch (end) {
        case WatchEnd::detached:
            break;
        case WatchEnd::run_ended:
            return {"The game on node " + number + " has ended.\n", false, 0};
        case WatchEnd::dropped:
            return {std::string(PROGRAM_NAME) + ": node " + number +
                        " let this watch go: it fell behind the game, which goes on.\n",
                    true, WATCH_DROPPED_STATUS};
        case WatchEnd::turned_away:
            return {
                std::string(PROGRAM_NAME) + ": node " + number + " takes no more watchers now.\n",
                true, 1};
        case WatchEnd::signalled:
            return {"", false, 1};
    }
    return {"Detached from node " + number + ".\n", false, 0};
}

std::string no_game_on(int node) {
    return std::string(PROGRAM_NAME) + ": no game is running on node " + std::to_string(node) +
           "\n";
}

}  // namespace commands

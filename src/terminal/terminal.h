// The caller's terminal: the platform pieces that screen output and key input share, the
// output not yet handed to the device, the model of the caller's screen, the colour last set and
// the notice shown.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "terminal/caller.h"
#include "terminal/screen_model.h"

namespace terminal {

class NewsSource;

// The rows at the foot of the screen that carry messages (terminal/message_rows.h): notices on
// row 23, prompts and messages on row 24.
inline constexpr int NOTICE_ROW = 23;
inline constexpr int MESSAGE_ROW = 24;

// Output is collected here and handed to the device as one write before every wait for a key,
// every pause and every end of the run, and whenever this much has been collected.
inline constexpr std::size_t OUTPUT_BUFFER_SIZE = 8192;

// Where the caller sits, as the command line says: at the local terminal, or on a serial port
// (1-4) as a remote caller, whose carrier is watched where the line has a modem status.
struct Mode {
    std::int16_t com_port = 0;  // 0 in local mode

    bool remote() const { return com_port != 0; }
};

// A notice drawn over row 23 (terminal/message_rows.h): where it stands, what stood under it
// then, and the cursor and colour it found.
struct Notice {
    int column = 1;
    int width = 0;
    std::array<ScreenModel::Cell, SCREEN_COLUMNS> under{};
    int cursor_column = 1;
    int cursor_row = 1;
    int foreground = -1;
    int background = -1;
};

struct Terminal {
    Terminal(platform::Console& console_, platform::Output& output_, platform::Carrier& carrier_,
             Mode mode_ = {})
        : console(console_), output(output_), carrier(carrier_), mode(mode_) {}

    platform::Console& console;
    platform::Output& output;
    platform::Carrier& carrier;
    // The run's mode: the one place it is kept.
    Mode mode;
    // Who is calling and the limits of the caller's time: the one place they are kept.
    Caller caller;
    LimitWatch limits;
    std::string pending;
    // The caller's screen as every byte sent leaves it, those not yet written included: where
    // the cursor stands and what stands where. The one model of it the run keeps.
    ScreenModel screen;
    // The colours of the last set_color, -1 before the first.
    int foreground = -1;
    int background = -1;
    // The notice now shown over row 23, if any.
    std::optional<Notice> notice;
    // What else the run's waits listen to; nothing when the run listens only to its caller.
    NewsSource* news = nullptr;
};

// Appends program output: every line feed becomes CR LF, nothing else changes.
void send(Terminal& t, std::string_view bytes);
// Appends bytes as they are, with no line-end handling (the local status line, which in local
// mode is drawn on the same screen, so that the screen's model takes them too).
void send_raw(Terminal& t, std::string_view bytes);
// Hands everything collected so far to the device in one write.
void flush(Terminal& t);

// Where the screen's cursor stands, 1-80 and 1-25, after every byte sent so far.
int cursor_column(const Terminal& t);
int cursor_row(const Terminal& t);

}  // namespace terminal

/*
 * Queues bytes for the caller's terminal and feeds the same bytes to the screen model, so that the
 * cursor queries answer for output the device has not yet been given. Both senders end in
 * collected(), which calls flush() once the queue is large.
 */
#include "terminal/terminal.h"

namespace terminal {
namespace {

void collected(Terminal& t) {
    if (t.pending.size() >= OUTPUT_BUFFER_SIZE) {
        flush(t);
    }
}

}  // namespace

void send(Terminal& t, std::string_view bytes) {
    // Each line feed goes out as CR LF: the bytes between them are taken as one piece.
    while (!bytes.empty()) {
        const std::size_t line_feed = bytes.find('\n');
        // With no line feed left, find gives npos and substr takes the rest.
        const std::string_view piece = bytes.substr(0, line_feed);
        t.pending += piece;
        t.screen.feed(piece);
        if (line_feed == std::string_view::npos) {
            break;
        }
        t.pending += "\r\n";
        t.screen.feed("\r\n");
        bytes.remove_prefix(line_feed + 1);
    }
    collected(t);
}

void send_raw(Terminal& t, std::string_view bytes) {
    t.pending += bytes;
    t.screen.feed(bytes);
    collected(t);
}

void flush(Terminal& t) {
    if (t.pending.empty()) {
        return;
    }
    t.output.write(t.pending);
    t.pending.clear();
}

int cursor_column(const Terminal& t) {
    return t.screen.now().column;
}

int cursor_row(const Terminal& t) {
    return t.screen.now().row;
}

}  // namespace terminal

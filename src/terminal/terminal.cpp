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
    for (const char c : bytes) {
        if (c == '\n') {
            t.pending += '\r';
            t.screen.feed(static_cast<unsigned char>('\r'));
        }
        t.pending += c;
        t.screen.feed(static_cast<unsigned char>(c));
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

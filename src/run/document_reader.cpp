#include "run/document_reader.h"

namespace run {

void DocumentReader::feed(std::string_view piece) {
    if (ended_ || file_done_) {
        return;
    }
    if (piece.empty()) {
        file_done_ = true;
        return;
    }
    piece_.erase(0, next_);
    next_ = 0;
    piece_.append(piece);
}

std::optional<char> DocumentReader::next() {
    while (!ended_) {
        if (next_ < piece_.size()) {
            const char c = piece_[next_++];
            if (c == TEXT_END) {
                ended_ = true;
            } else if (c != '\r') {
                return c;
            }
            continue;
        }
        if (!file_done_) {
            return std::nullopt;
        }
        ended_ = true;
    }
    // Nothing after the end is ever shown: the rest of the file need not be kept.
    if (!piece_.empty()) {
        std::string().swap(piece_);
        next_ = 0;
    }
    return FILL;
}

}  // namespace run

// The text rules of an instruction document, applied to its bytes as they arrive piece by piece.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace run {

// Every 0x0D is dropped and a 0x1A ends the text; the read that finds no text left meets the
// end, and from then on every character is the fill 0xFF, a blank in code page 437. Holds only
// the piece it was last given.
class DocumentReader {
  public:
    static constexpr char FILL = '\xFF';
    static constexpr char TEXT_END = '\x1A';

    // Hands over the next bytes of the file; an empty piece says that the file has no more.
    void feed(std::string_view piece);
    // The next character of the text, or FILL once the end has been met; nothing when the bytes
    // handed over so far are used up and the file may hold more.
    std::optional<char> next();
    // Whether a read has met the end of the text: the end of the file or a 0x1A.
    bool ended() const { return ended_; }

  private:
    std::string piece_;
    std::size_t next_ = 0;
    bool file_done_ = false;
    bool ended_ = false;
};

}  // namespace run

// Whole writes to a file descriptor, carried on over short writes and interrupted calls.
#pragma once

#include <sys/types.h>

#include <string_view>

namespace platform {

// Writes every byte with write(2): after a short write it writes the rest, and a call that a
// signal interrupted is made again. False at any other error, with errno set by the failed
// call; the bytes written before it stay written. Only write(2) is called, so a signal handler
// may use it.
[[nodiscard]] bool write_all(int fd, std::string_view bytes);

// The same with pwrite(2), the bytes going to `offset` on; the descriptor's file offset stays
// where it was.
[[nodiscard]] bool write_all_at(int fd, std::string_view bytes, off_t offset);

}  // namespace platform

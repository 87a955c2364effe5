/*
 * Both functions share one loop, which removes from the front of the view what each call took and
 * repeats until nothing is left, so empty input succeeds without a system call.
 */
#include "platform/fd_write.h"

#include <unistd.h>

#include <cerrno>
#include <optional>

namespace platform {
namespace {

// The one loop of both: write(2) without an offset, pwrite(2) from the offset with one.
bool write_whole(int fd, std::string_view bytes, std::optional<off_t> offset) {
    while (!bytes.empty()) {
        const ssize_t written = offset ? ::pwrite(fd, bytes.data(), bytes.size(), *offset)
                                       : ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            // Nothing was taken, so the same bytes go again.
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
        // View and offset advance together: 4 of 10 bytes written at 100 leave 6 for 104.
        if (offset) {
            *offset += written;
        }
    }
    return true;
}

}  // namespace

bool write_all(int fd, std::string_view bytes) {
    return write_whole(fd, bytes, std::nullopt);
}

bool write_all_at(int fd, std::string_view bytes, off_t offset) {
    return write_whole(fd, bytes, offset);
}

}  // namespace platform

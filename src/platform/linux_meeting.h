// The meeting place on Linux: a folder only the run's user can reach, holding one Unix stream
// socket per listener's name, and the links made through them.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace platform {

// The longest name of a listener, in bytes.
inline constexpr std::size_t MEETING_NAME_MOST = 64;
// The most bytes a link keeps for a peer that does not take them yet; past that the link is gone.
inline constexpr std::size_t LINK_QUEUE_MOST = std::size_t{256} * 1024;

using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// TANGORYL_MEETING_DIR when set and not empty; else $XDG_RUNTIME_DIR/tangoryl when XDG_RUNTIME_DIR
// is an absolute path; else /tmp/tangoryl-<euid>.
std::string default_meeting_folder(const EnvironmentLookup& environment, unsigned euid);

// The longest folder whose sockets' paths, with a name of MEETING_NAME_MOST bytes, still fit a
// socket address.
std::size_t meeting_folder_most();

// Letters, digits, '.', '-' and '_', 1 to MEETING_NAME_MOST bytes; "." and ".." are no names.
bool meeting_name_valid(std::string_view name);

// Makes the folder (mode 0700) when it is missing; refuses one that is not a folder, is a
// symbolic link, belongs to another user, or lets group or others in, or whose path is too long
// for a socket name.
//
// The place's listeners are non-blocking sockets whose files have mode 0600. Beside its socket
// "<name>" a listener keeps a token file "<name>~live" (mode 0600) holding the socket's inode
// number, on which it holds an open file description lock for as long as it lives: names() tests
// that lock (F_OFD_GETLK) and connects to no listener, so a look wakes no one, and a socket
// without a live token of the run's user naming it is not listed. One takes over a name whose
// listener has died, and names() and connect() take such a name away (a socket without a token
// only when no one answers on it). A listener hands out no connection that ended before it sent
// anything. Both ends of a connection check the other's user. Making and taking over names is
// done under a lock on the folder, so that two runs never remove each other's sockets; a run
// tries that lock for a second and then goes on without doing what it wanted under it. watch()
// is an inotify watch on the folder: it wakes for names and tokens made, removed and closed, a
// listener's death included, never for a look. A link's send keeps what the kernel cannot take
// at once, up to LINK_QUEUE_MOST bytes, and tries it again at every send (an empty one too) and
// every receive.
MeetingPlaceOpened open_meeting_place(const std::string& folder);

}  // namespace platform

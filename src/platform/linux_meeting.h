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

// The name of the meeting folder inside the game folder.
inline constexpr std::string_view MEETING_FOLDER_NAME = "meeting";

// TANGORYL_MEETING_DIR when set and not empty; else MEETING_FOLDER_NAME in the game folder, which
// is TANGORYL_GAME_DIR when set and not empty and otherwise `current_folder` (the folder the run
// stands in). Whether the result may serve is open_meeting_place's to say.
std::string default_meeting_folder(const EnvironmentLookup& environment,
                                   const std::string& current_folder);

// The folder the process stands in, or "" when it cannot be told.
std::string current_folder();

// The longest folder whose sockets' paths, with a name of MEETING_NAME_MOST bytes, still fit a
// socket address: the longest that serves where /proc is not there.
std::size_t meeting_folder_most();

// Letters, digits, '.', '-' and '_', 1 to MEETING_NAME_MOST bytes; "." and ".." are no names.
bool meeting_name_valid(std::string_view name);

// Who opens a meeting place, and what they may do with its folder.
enum class MeetingOpener {
    run,           // a run of the game: its own user's folder, made when it is missing
    watcher,       // a watcher of that user: the folder must be there already
    root_watcher,  // root watching the runs of the folder's owner: the folder must be there
};

// Opens the folder, an absolute path, as the place. It serves only when no user but its owner
// (or root) can have made it or can make it first: every folder above it belongs to root or to
// the owner, the one that holds it lets no one else make anything in it, and those higher up
// only with the sticky bit set; and the same holds for the folders that its symbolic links above
// it lead through. The path is walked link by link (platform::walk_path): a link that belongs to
// anyone but root or the opener is refused wherever it stands, and the folder is made and opened
// in the folder the walk reached. The owner must be the opener's own user, except for root's
// watcher, which watches the runs of whoever owns a folder that passes. A run makes the folder
// (mode 0700) when it is missing. Refused as well: a folder that is not a folder, is a symbolic
// link, or lets group or others in.
//
// The place's names are reached through the open folder: by descriptor, and in socket addresses
// through "/proc/self/fd/<descriptor>/<name>", which every thread of the process shares, so that
// a folder's path may be as long as the system takes. Only where /proc is not there is the
// folder's path put in the addresses, and it must then be at most meeting_folder_most() bytes.
//
// The place's listeners are non-blocking sockets whose files have mode 0600. Beside its socket
// "<name>" a listener keeps a token file "<name>~live" (mode 0600) holding the socket's inode
// number, on which it holds an open file description lock for as long as it lives: names() tests
// that lock (F_OFD_GETLK) and connects to no listener, so a look wakes no one, and a socket
// without a live token of the run's user naming it is not listed. One takes over a name whose
// listener has died, and names() and connect() take such a name away (a socket without a token
// only when no one answers on it). A listener hands out no connection that ended before it sent
// anything. Both ends of a connection check the other's user: the folder's owner or root. Making
// and taking over names is done under a lock on the folder, so that two runs never remove each
// other's sockets; a run tries that lock for a second (a look, which only tidies under it, for a
// moment) and then goes on without doing what it wanted under it. stands() is the test of names()
// for one name. watch() is an inotify watch on the folder that names the posts which may have come
// or gone: a socket renamed to its name (a listener's socket is bound under a name of its own first
// and renamed once its token names it), a token closed (by its listener as it goes, after it
// removed its socket, or by the kernel as a killed listener's is); a look wakes no watch. A room
// (room()) is a folder of the same owner and mode inside, made by the owner's runs when it is
// missing, with names, tokens and a lock of its own. A link's send keeps what the kernel cannot
// take at once, up to LINK_QUEUE_MOST bytes, and tries it again at every send (an empty one too)
// and every receive.
MeetingPlaceOpened open_meeting_place(const std::string& folder,
                                      MeetingOpener opener = MeetingOpener::run);

}  // namespace platform

// The real meeting place in temporary folders: which folders it serves from, names, listeners and
// links between processes, names left by killed runs, the users on either end, the bound on what
// a link keeps for a peer that does not read, and the console woken by a link. Cases about
// another local user run as two users other than root.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux_console.h"
#include "platform/linux_meeting.h"
#include "platform/printable.h"

namespace {

using platform::Link;
using platform::Listener;
using platform::MeetingPlace;

// For the cases about other local users: the game's user, somebody else, and a group that both
// are members of. They need no entry in the user database.
constexpr uid_t GAME_USER = 40001;
constexpr uid_t OTHER_USER = 40002;
constexpr gid_t SHARED_GROUP = 40003;
// Long enough for anything a busy machine does in a test; waits end as soon as they can.
constexpr int PATIENCE_MS = 20000;

// Giving a file to another user with chown and turning into another user with setuid both need
// root, so the cases about other users ask this first and leave themselves out otherwise.
bool running_as_root() {
    return geteuid() == 0;
}

// Takes on a user for good, with the group of the same number and the shared group.
bool become(uid_t user) {
    // The groups have to change before the user does: once setuid has given root away, setgroups
    // and setgid would be refused. The new list replaces root's own supplementary groups, so none
    // of root's groups stay with the child.
    const gid_t groups[] = {SHARED_GROUP};
    return setgroups(1, groups) == 0 && setgid(user) == 0 && setuid(user) == 0;
}

// Runs `body` in a child process, as `user` when one is given, and gives its process id. The
// child gives no test output: its exit status is its verdict. A watchdog ends a child that
// blocks, so that a hang fails the case instead of the run.
pid_t start_child(const std::function<bool()>& body, std::optional<uid_t> user = std::nullopt) {
    const pid_t child = fork();
    if (child == 0) {
        // The 30 seconds are longer than PATIENCE_MS, so a child whose own wait runs out can still
        // report failure by itself. SIGALRM ends one that blocks, which `succeeded` sees as not
        // having exited normally.
        alarm(30);
        if (user && !become(*user)) {
            // A status of 2 keeps a failed change of user apart from a body that returned false,
            // which gives 1. Leaving through _exit skips the exit handlers and buffered output
            // that the child copied from the test process.
            _exit(2);
        }
        _exit(body() ? 0 : 1);
    }
    return child;
}

// Waits for the child to end, so it can be asked once per child. The check for a positive id
// matters after a failed fork: waitpid with -1 would take any child's status for this one.
bool succeeded(pid_t child) {
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

void kill_child(pid_t child) {
    // A failed fork gives -1, and kill with -1 would signal every process the user may signal, so
    // the id is checked before it is used.
    ASSERT_GT(child, 0);
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Ending by a signal shows that the child was still running when it was killed. One that had
    // already given up and exited leaves an exit status, and the case fails here.
    ASSERT_TRUE(WIFSIGNALED(status));
}

// Also true when the other end has closed or failed, as poll reports those conditions without
// being asked. A timeout of 0 only looks at the present state, which the cases use to show that
// nothing is waiting.
bool readable_within(int fd, int timeout_ms) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, timeout_ms) == 1;
}

// One process telling another that something has happened, through a pipe.
class Signal {
  public:
    // The pipe has to exist before the fork so that both processes share it. Each of them then
    // holds both ends, so a giver that dies causes no end of file, and the waiter finds out by its
    // time running out.
    Signal() { EXPECT_EQ(pipe(ends_), 0); }
    ~Signal() {
        close(ends_[0]);
        close(ends_[1]);
    }
    // A copy would close the same two descriptors a second time, perhaps after their numbers had
    // gone to something else.
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;
    // One byte per call, and `wait` takes one byte back, so signals are counted: the same object
    // can mark two successive steps, and a signal given early is kept until it is waited for.
    bool give() { return write(ends_[1], "!", 1) == 1; }
    bool wait() {
        char byte = 0;
        return readable_within(ends_[0], PATIENCE_MS) && read(ends_[0], &byte, 1) == 1;
    }

  private:
    int ends_[2] = {-1, -1};
};

// Uses lstat, so a symbolic link is described itself and not what it points to. If there is
// nothing at the path the case fails and the caller gets a zeroed structure.
struct stat stat_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

bool exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// A socket of no meeting place bound and listening at a path, as any program could make one.
int bare_listener(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed and one byte less than its room is copied, so the path ends in a zero
    // byte whatever its length.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 4) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        return -1;
    }
    return fd;
}

// Succeeds as soon as the connection is queued at the listener, before anything accepts it. A
// caller can therefore connect first and learn only from a later read how it was received.
int bare_connection(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        return -1;
    }
    return fd;
}

// Takes what the link has until `count` bytes have come, waiting on its handle between reads.
std::string receive_within(Link& link, std::size_t count) {
    std::string bytes;
    // Stops early when the time runs out or the link has ended, and then gives fewer bytes than
    // asked for, so that the caller's comparison fails and shows what did come. Asking for just
    // the missing bytes leaves later ones in the link.
    while (bytes.size() < count && readable_within(link.handle(), PATIENCE_MS)) {
        if (!link.receive(bytes, count - bytes.size())) {
            break;
        }
    }
    return bytes;
}

// A temporary folder holding the meeting place's folder, which the place makes itself.
class MeetingFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the six X's, so the pattern must be an array that
        // can be changed.
        char pattern[] = "/tmp/tangoryl-meet-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base = pattern;
        // Reachable for the other users of the cases about them.
        ASSERT_EQ(chmod(base.c_str(), 0755), 0);
        // Only the path is set here. The cases need the folder itself missing at first, since some
        // look at how it is made and others choose another path before they open it.
        folder = base + "/m";
    }
    void TearDown() override {
        const std::string command = "rm -rf '" + base + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    std::string path(const std::string& name) const { return folder + "/" + name; }
    // Expectations and not assertions, because a gtest assertion cannot return from a function
    // that gives a value. Callers that go on to use the place check it for null themselves.
    std::unique_ptr<MeetingPlace> open() const {
        platform::MeetingPlaceOpened opened = platform::open_meeting_place(folder);
        EXPECT_EQ(opened.problem, "");
        EXPECT_NE(opened.place, nullptr);
        return std::move(opened.place);
    }
    // A listener on the name and a link connected to it, and the link that it accepted.
    struct Pair {
        std::unique_ptr<Listener> listener;
        std::unique_ptr<Link> connected;
        std::unique_ptr<Link> accepted;
    };
    Pair pair(MeetingPlace& place, const std::string& name = "wait-pair") const {
        Pair made;
        made.listener = place.listen(name);
        EXPECT_NE(made.listener, nullptr);
        if (made.listener != nullptr) {
            made.connected = place.connect(name);
            // Accepting straight after connecting needs no wait: a local stream connection is
            // already in the listener's queue when connect comes back.
            made.accepted = made.listener->accept();
        }
        EXPECT_NE(made.connected, nullptr);
        EXPECT_NE(made.accepted, nullptr);
        return made;
    }
    // Leaves the name behind as a run killed while it listened leaves it.
    void leave_stale(const std::string& name) {
        Signal listening;
        const pid_t child = start_child([&] {
            auto opened = platform::open_meeting_place(folder);
            const auto listener = opened.place ? opened.place->listen(name) : nullptr;
            // The signal is given only once the name is listened on, so the parent cannot kill the
            // child before there is a name to leave behind.
            if (listener == nullptr || !listening.give()) {
                return false;
            }
            // The child must stay here with its listener alive, because returning would destroy
            // the listener and take its name away. SIGKILL runs no destructors, so the socket file
            // stays without anyone behind it.
            for (;;) {
                pause();
            }
        });
        ASSERT_TRUE(listening.wait());
        kill_child(child);
        ASSERT_TRUE(S_ISSOCK(stat_of(path(name)).st_mode));
    }

    std::string base;
    std::string folder;
};

// --- Where the place is, and which folders serve ---

TEST(MeetingFolderName, ComesFromTheSettingOrTheGameFolder) {
    using Environment = std::map<std::string, std::string>;
    struct Case {
        Environment environment;
        std::string current;
        std::string folder;
    };
    const Case cases[] = {
        {{}, "/var/games/tangoryl", "/var/games/tangoryl/meeting"},
        {{{"XDG_RUNTIME_DIR", "/run/user/1000"}}, "/srv/door", "/srv/door/meeting"},
        {{}, "/", "/meeting"},
        {{{"TANGORYL_MEETING_DIR", "/srv/door/meet"}, {"TANGORYL_GAME_DIR", "/srv/game"}},
         "/srv/door",
         "/srv/door/meet"},
        {{{"TANGORYL_GAME_DIR", "/srv/game/"}}, "/srv/door", "/srv/game/meeting"},
        {{{"TANGORYL_MEETING_DIR", ""}, {"TANGORYL_GAME_DIR", ""}},
         "/srv/door",
         "/srv/door/meeting"},
        // Refused when opened, not made absolute here.
        {{{"TANGORYL_MEETING_DIR", "relative/meet"}}, "/srv/door", "relative/meet"},
        {{}, "", ""},
    };
    for (const Case& c : cases) {
        const auto lookup = [&](std::string_view name) -> std::optional<std::string> {
            const auto found = c.environment.find(std::string(name));
            return found == c.environment.end() ? std::nullopt
                                                : std::optional<std::string>(found->second);
        };
        EXPECT_EQ(platform::default_meeting_folder(lookup, c.current), c.folder) << c.current;
    }
}

TEST_F(MeetingFolder, AMissingFolderIsMadeForItsOwnerAlone) {
    const mode_t old_mask = umask(0277);  // a umask that would leave the owner without rights
    platform::MeetingPlaceOpened opened = platform::open_meeting_place(folder);
    // Put back before the first assertion, since an assertion that fails leaves the case at once
    // and would carry the strange mask into the cases after it.
    umask(old_mask);
    EXPECT_EQ(opened.problem, "");
    ASSERT_NE(opened.place, nullptr);
    const struct stat made = stat_of(folder);
    EXPECT_TRUE(S_ISDIR(made.st_mode));
    // A plain mkdir with mode 0700 under the mask 0277 would give 0500, a folder in which its
    // owner could make no socket. The exact mode shows that the mask has no say.
    EXPECT_EQ(made.st_mode & 07777, 0700U);
    EXPECT_EQ(made.st_uid, geteuid());
    EXPECT_NE(opened.place->listen("wait-1"), nullptr) << "the new folder serves";
}

TEST_F(MeetingFolder, AFolderThatCannotServeIsRefusedInALineNamingIt) {
    struct Case {
        std::string folder;
        std::function<void(const std::string&)> make;  // nothing: it stays missing
        std::string reason;
        bool needs_root;
    };
    const Case cases[] = {
        {base + "/open",
         [](const std::string& f) {
             mkdir(f.c_str(), 0755);
             chmod(f.c_str(), 0755);
         },
         "lets other users in (mode 0755, not 0700)", false},
        {base + "/group",
         [](const std::string& f) {
             mkdir(f.c_str(), 0700);
             chmod(f.c_str(), 0710);
         },
         "lets other users in (mode 0710, not 0700)", false},
        {base + "/link",
         [this](const std::string& f) {
             mkdir((base + "/target").c_str(), 0700);
             EXPECT_EQ(symlink((base + "/target").c_str(), f.c_str()), 0);
         },
         "is a symbolic link", false},
        {base + "/file\x1b[2J", [](const std::string& f) { close(creat(f.c_str(), 0600)); },
         "is not a folder", false},
        {base + "/theirs",
         [](const std::string& f) {
             mkdir(f.c_str(), 0700);
             EXPECT_EQ(chown(f.c_str(), OTHER_USER, OTHER_USER), 0);
         },
         "belongs to another user", true},
        {base + "/planted/m",
         [this](const std::string&) {
             mkdir((base + "/elsewhere").c_str(), 0755);
             EXPECT_EQ(symlink((base + "/elsewhere").c_str(), (base + "/planted").c_str()), 0);
             EXPECT_EQ(lchown((base + "/planted").c_str(), OTHER_USER, OTHER_USER), 0);
         },
         "a link of another user's is in its path", true},
        {base + "/no/m", nullptr, "cannot be made (No such file or directory)", false},
        {"relative/m", nullptr, "is not an absolute path", false},
        {base + "/../m", nullptr, "is not an absolute path", false},
        {base + "/./m", nullptr, "is not an absolute path", false},
        // Somebody else could have made it first, or could make it before the run.
        {base + "/public/m",
         [](const std::string& f) {
             const std::string above = f.substr(0, f.rfind('/'));
             mkdir(above.c_str(), 0777);
             chmod(above.c_str(), 01777);
         },
         "other users may make folders in", false},
        {base + "/grouped/m",
         [](const std::string& f) {
             const std::string above = f.substr(0, f.rfind('/'));
             mkdir(above.c_str(), 0775);
             chmod(above.c_str(), 0775);
             mkdir(f.c_str(), 0700);
         },
         "other users may make folders in", false},
        {base + "/above/m",
         [](const std::string& f) {
             const std::string above = f.substr(0, f.rfind('/'));
             mkdir(above.c_str(), 0755);
             EXPECT_EQ(chown(above.c_str(), OTHER_USER, OTHER_USER), 0);
         },
         "belongs to user 40002, who could replace it", true},
        {base + "/linked/m",
         [this](const std::string& f) {
             const std::string open_place = base + "/open-place";
             mkdir(open_place.c_str(), 0777);
             chmod(open_place.c_str(), 0777);
             EXPECT_EQ(symlink(open_place.c_str(), f.substr(0, f.rfind('/')).c_str()), 0);
         },
         "other users may make folders in", false},
    };
    for (const Case& c : cases) {
        if (c.needs_root && !running_as_root()) {
            continue;
        }
        if (c.make) {
            c.make(c.folder);
        }
        const platform::MeetingPlaceOpened opened = platform::open_meeting_place(c.folder);
        EXPECT_EQ(opened.place, nullptr) << c.reason;
        const std::string shown = platform::printable(c.folder, 200);
        EXPECT_EQ(opened.problem.rfind("meeting place " + shown + ": ", 0), 0U) << opened.problem;
        EXPECT_NE(opened.problem.find(c.reason), std::string::npos) << opened.problem;
        EXPECT_EQ(platform::printable(opened.problem, 1000), opened.problem)
            << "one line of printable text";
        if (!c.make) {
            EXPECT_FALSE(exists(c.folder)) << c.folder;
        }
    }
    EXPECT_FALSE(exists(base + "/public/m")) << "not made where someone else could have";
    EXPECT_FALSE(exists(base + "/open-place/m"));
    EXPECT_NE(platform::open_meeting_place("").problem, "");
}

TEST_F(MeetingFolder, AWatcherMakesNoFolder) {
    for (const auto opener :
         {platform::MeetingOpener::watcher, platform::MeetingOpener::root_watcher}) {
        const platform::MeetingPlaceOpened opened = platform::open_meeting_place(folder, opener);
        EXPECT_EQ(opened.place, nullptr);
        EXPECT_NE(opened.problem.find("does not exist"), std::string::npos) << opened.problem;
        EXPECT_FALSE(exists(folder));
    }
}

// Root's watcher takes the runs of a folder's owner only when nobody else can have made the
// folder, and then only links from that owner's processes (or root's).
TEST_F(MeetingFolder, RootWatchesOnlyAFolderNoOneElseCanHaveMade) {
    if (!running_as_root()) {
        GTEST_SKIP() << "needs root to be root's watcher";
    }
    const auto made_by = [](const std::string& f, uid_t user) {
        ASSERT_EQ(mkdir(f.c_str(), 0700), 0);
        ASSERT_EQ(chown(f.c_str(), user, user), 0);
    };
    // In a folder only root may write in: the game's user's.
    made_by(folder, GAME_USER);
    EXPECT_EQ(platform::open_meeting_place(folder, platform::MeetingOpener::watcher).place, nullptr)
        << "an ordinary watcher of root's takes only root's own folder";
    platform::MeetingPlaceOpened opened =
        platform::open_meeting_place(folder, platform::MeetingOpener::root_watcher);
    ASSERT_NE(opened.place, nullptr) << opened.problem;

    // Where anyone may make folders, a folder of somebody's is nobody's to trust.
    const std::string open_place = base + "/public";
    ASSERT_EQ(mkdir(open_place.c_str(), 0777), 0);
    ASSERT_EQ(chmod(open_place.c_str(), 01777), 0);
    made_by(open_place + "/m", OTHER_USER);
    const platform::MeetingPlaceOpened squatted =
        platform::open_meeting_place(open_place + "/m", platform::MeetingOpener::root_watcher);
    EXPECT_EQ(squatted.place, nullptr);
    EXPECT_NE(squatted.problem.find("could have made it first"), std::string::npos)
        << squatted.problem;

    // A node of another user's moved into the game user's folder is not listened to.
    const std::string elsewhere = base + "/elsewhere";
    made_by(elsewhere, OTHER_USER);
    Signal listening;
    Signal done;
    const pid_t stranger = start_child(
        [&] {
            const int fd = bare_listener(elsewhere + "/node-7.watch");
            if (fd < 0 || !listening.give()) {
                return false;
            }
            done.wait();
            return true;
        },
        OTHER_USER);
    ASSERT_TRUE(listening.wait());
    ASSERT_EQ(rename((elsewhere + "/node-7.watch").c_str(), path("node-7.watch").c_str()), 0);
    EXPECT_EQ(opened.place->connect("node-7.watch"), nullptr);
    // The game user's own node is.
    ASSERT_EQ(unlink(path("node-7.watch").c_str()), 0);
    Signal own_listening;
    const pid_t own = start_child(
        [&] {
            const int fd = bare_listener(path("node-7.watch"));
            if (fd < 0 || !own_listening.give()) {
                return false;
            }
            done.wait();
            return true;
        },
        GAME_USER);
    ASSERT_TRUE(own_listening.wait());
    EXPECT_NE(opened.place->connect("node-7.watch"), nullptr);
    ASSERT_TRUE(done.give());
    ASSERT_TRUE(done.give());
    EXPECT_TRUE(succeeded(stranger));
    EXPECT_TRUE(succeeded(own));

    // A node of the game user's that was killed is taken away whole, its token with it.
    Signal dying;
    const pid_t killed = start_child(
        [&] {
            auto place = platform::open_meeting_place(folder).place;
            const auto listener = place ? place->listen("node-8.watch") : nullptr;
            if (listener == nullptr || !dying.give()) {
                return false;
            }
            for (;;) {
                pause();
            }
        },
        GAME_USER);
    ASSERT_TRUE(dying.wait());
    kill_child(killed);
    ASSERT_TRUE(exists(path("node-8.watch~live")));
    EXPECT_EQ(opened.place->connect("node-8.watch"), nullptr);
    EXPECT_FALSE(exists(path("node-8.watch")));
    EXPECT_FALSE(exists(path("node-8.watch~live")));
}

// The longest folder that serves holds the longest name.
// The path is walked link by link as the game's user walks it: a link of another user's
// anywhere on the way is refused, in the path itself or in where one of the user's own links
// leads, and so is a folder of another user's that a link of the user's own leads through.
TEST_F(MeetingFolder, ALinkOfAnotherUserAnywhereOnTheWayIsRefused) {
    if (!running_as_root()) {
        GTEST_SKIP() << "needs root to act as the game's user and to own links as another";
    }
    const std::string game = base + "/game";
    ASSERT_EQ(mkdir(game.c_str(), 0755), 0);
    ASSERT_EQ(chown(game.c_str(), GAME_USER, GAME_USER), 0);
    const auto own = [](const std::string& path, uid_t user) {
        EXPECT_EQ(lchown(path.c_str(), user, user), 0) << path;
    };
    const auto folder_of = [&](const std::string& path, uid_t user) {
        EXPECT_EQ(mkdir(path.c_str(), 0755), 0) << path;
        own(path, user);
    };
    const auto link_of = [&](const std::string& target, const std::string& path, uid_t user) {
        EXPECT_EQ(symlink(target.c_str(), path.c_str()), 0) << path;
        own(path, user);
    };
    folder_of(game + "/real", GAME_USER);
    folder_of(game + "/deep", GAME_USER);
    folder_of(base + "/theirs", OTHER_USER);
    link_of(game + "/real", game + "/planted", OTHER_USER);
    link_of(game + "/deep", game + "/mine", GAME_USER);
    link_of(game + "/real", game + "/deep/planted", OTHER_USER);
    link_of(game + "/real", game + "/straight", GAME_USER);
    link_of(base + "/theirs", game + "/to-theirs", GAME_USER);
    struct Case {
        std::string folder;
        const char* refusal;  // nothing: it serves
    };
    const Case cases[] = {
        {game + "/planted/m", "a link of another user's is in its path"},
        {game + "/mine/planted/m", "a link of another user's is in its path"},
        {game + "/to-theirs/m", "above it belongs to user 40002, who could replace it"},
        {game + "/straight/m", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const pid_t child = start_child(
            [&] {
                const platform::MeetingPlaceOpened opened = platform::open_meeting_place(c.folder);
                if (c.refusal == nullptr) {
                    return opened.place != nullptr && opened.problem.empty();
                }
                return opened.place == nullptr &&
                       opened.problem.find(c.refusal) != std::string::npos;
            },
            GAME_USER);
        EXPECT_TRUE(succeeded(child));
    }
    EXPECT_TRUE(S_ISDIR(stat_of(game + "/real/m").st_mode)) << "made where the user's link leads";
    EXPECT_FALSE(exists(base + "/theirs/m")) << "nothing is made in another user's folder";
}

// A socket's address holds 108 bytes, and a sysop's game folder may be longer than that leaves
// for a folder: the names are reached through the folder's descriptor, whatever its path.
TEST_F(MeetingFolder, AFolderOfAnyLengthHoldsTheLongestName) {
    const std::string shortest_base = base + "/";
    for (const std::size_t length : {platform::meeting_folder_most(), std::size_t{200}}) {
        SCOPED_TRACE(length);
        folder = shortest_base + std::string(length - shortest_base.size(), 'x');
        ASSERT_EQ(folder.size(), length);
        const auto place = open();
        ASSERT_NE(place, nullptr);
        const std::string longest(platform::MEETING_NAME_MOST, 'n');
        const auto watch = place->watch("n");
        ASSERT_NE(watch, nullptr);
        const auto listener = place->listen(longest);
        ASSERT_NE(listener, nullptr);
        EXPECT_TRUE(S_ISSOCK(stat_of(path(longest)).st_mode)) << "in the folder itself";
        EXPECT_EQ(place->names(), std::vector<std::string>{longest});
        EXPECT_EQ(watch->changes().names, std::vector<std::string>{longest});
        // Another process finds it as well.
        const pid_t child = start_child([&] {
            auto opened = platform::open_meeting_place(folder);
            return opened.place != nullptr && opened.place->connect(longest) != nullptr;
        });
        EXPECT_TRUE(succeeded(child));
        const auto link = place->connect(longest);
        EXPECT_NE(link, nullptr);
        MeetingPlace* room = place->room("posts");
        ASSERT_NE(room, nullptr);
        const auto in_room = room->listen(longest);
        ASSERT_NE(in_room, nullptr);
        EXPECT_NE(room->connect(longest), nullptr);
        EXPECT_TRUE(S_ISSOCK(stat_of(path("posts/" + longest)).st_mode));
    }
}

// --- Names ---

TEST_F(MeetingFolder, OnlyNamesOfLettersDigitsDotsDashesAndUnderscoresAreHad) {
    const auto place = open();
    // Three dots make an ordinary file name, unlike "." and "..", which mean folders and stand
    // among the refused names below.
    for (const std::string& name :
         {std::string("node-12.watch"), std::string("wait-A_b.9"), std::string("..."),
          std::string(platform::MEETING_NAME_MOST, 'z')}) {
        EXPECT_TRUE(platform::meeting_name_valid(name)) << name;
        const auto listener = place->listen(name);
        EXPECT_NE(listener, nullptr) << name;
        EXPECT_NE(place->connect(name), nullptr) << name;
    }
    // "../m/x" would lead back into this same folder and is refused all the same, as a slash is
    // enough. The name with a zero byte is built with its length, 5, since the literal alone would
    // stop at "nul".
    for (const std::string& name :
         {std::string(), std::string("."), std::string(".."), std::string("a/b"),
          std::string("../m/x"), std::string("sp ace"), std::string("caf\xc3\xa9"),
          std::string("nul\0l", 5), std::string(platform::MEETING_NAME_MOST + 1, 'z')}) {
        EXPECT_FALSE(platform::meeting_name_valid(name)) << name;
        EXPECT_EQ(place->listen(name), nullptr) << name;
        EXPECT_EQ(place->connect(name), nullptr) << name;
    }
    EXPECT_EQ(place->names(), std::vector<std::string>{}) << "nothing is left behind";
}

TEST_F(MeetingFolder, NamesAreTheLiveSocketsWithValidNamesInByteOrder) {
    const auto place = open();
    // Keeps the listeners alive for the whole case, because a listener that is destroyed takes its
    // name with it.
    std::vector<std::unique_ptr<Listener>> listeners;
    // Listened on out of order so that the sorting shows. In byte order the capital Z comes before
    // all small letters, hence first in the expected list.
    for (const char* name : {"wait-b", "node-2.watch", "Z", "wait-a"}) {
        listeners.push_back(place->listen(name));
    }
    // The next entries have valid names but are no sockets; the link even points to a live one.
    // The socket after them is live but has a space in its name. None of them may be listed.
    close(creat(path("file").c_str(), 0600));
    mkdir(path("folder").c_str(), 0700);
    EXPECT_EQ(symlink(path("wait-a").c_str(), path("link").c_str()), 0);
    const int odd = bare_listener(path("bad name"));
    EXPECT_GE(odd, 0);
    leave_stale("wait-dead");
    EXPECT_EQ(place->names(), (std::vector<std::string>{"Z", "node-2.watch", "wait-a", "wait-b"}));
    EXPECT_FALSE(exists(path("wait-dead"))) << "the name no one answers on is taken away";
    for (const auto& listener : listeners) {
        EXPECT_EQ(listener->accept(), nullptr) << "a look at a name is no connection";
        EXPECT_FALSE(readable_within(listener->handle(), 0));
    }
    // The first in the vector is "wait-b", the one missing from the next list.
    listeners.erase(listeners.begin());
    EXPECT_EQ(place->names(), (std::vector<std::string>{"Z", "node-2.watch", "wait-a"}))
        << "a listener's name goes with it";
    close(odd);
}

// A post that shows no live token of its own is no post: whatever else stands under a name
// takes no place in the list, and what is dead is taken away with its token.
TEST_F(MeetingFolder, OnlyListenersHoldingTheirOwnTokenAreListed) {
    const auto place = open();
    const auto real = place->listen("wait-real");
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(stat_of(path("wait-real~live")).st_mode & 07777, 0600U) << "its token";

    const int untokened = bare_listener(path("wait-bare"));
    ASSERT_GE(untokened, 0);
    // A live listener's token beside a socket it did not make: the lock proves nothing for it.
    const int borrowed = bare_listener(path("wait-borrowed"));
    ASSERT_GE(borrowed, 0);
    ASSERT_EQ(link(path("wait-real~live").c_str(), path("wait-borrowed~live").c_str()), 0);
    // What a listener killed outright leaves: its socket and a token that no one holds.
    leave_stale("wait-dead");
    ASSERT_TRUE(exists(path("wait-dead~live")));
    // A token that is not a file.
    const int odd_token = bare_listener(path("wait-odd"));
    ASSERT_GE(odd_token, 0);
    ASSERT_EQ(mkdir(path("wait-odd~live").c_str(), 0700), 0);

    EXPECT_EQ(place->names(), std::vector<std::string>{"wait-real"});
    EXPECT_FALSE(exists(path("wait-dead"))) << "a dead listener's socket is taken away";
    EXPECT_FALSE(exists(path("wait-dead~live"))) << "and its token";
    for (const char* name : {"wait-bare", "wait-borrowed", "wait-odd", "wait-real~live"}) {
        EXPECT_TRUE(exists(path(name))) << name << " is still there, but not listed";
    }
    EXPECT_EQ(real->accept(), nullptr) << "the live listener was not connected to";
    EXPECT_FALSE(readable_within(real->handle(), 0));
    close(untokened);
    close(borrowed);
    close(odd_token);
}

TEST_F(MeetingFolder, AListenersTokenGoesWithItButASuccessorsStays) {
    const auto place = open();
    auto first = place->listen("wait-t");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(place->listen("wait-t"), nullptr) << "the token is held";
    first.reset();
    EXPECT_FALSE(exists(path("wait-t~live")));

    first = place->listen("wait-t");
    ASSERT_EQ(unlink(path("wait-t").c_str()), 0);  // somebody took the socket away
    EXPECT_EQ(place->names(), std::vector<std::string>{});
    const auto successor = place->listen("wait-t");
    ASSERT_NE(successor, nullptr) << "a holder without its socket has lost the name";
    const ino_t token = stat_of(path("wait-t~live")).st_ino;
    first.reset();
    ASSERT_TRUE(exists(path("wait-t~live")));
    EXPECT_EQ(stat_of(path("wait-t~live")).st_ino, token);
    EXPECT_EQ(place->names(), std::vector<std::string>{"wait-t"});
}

// Another process of the run's user keeping the folder's lock holds a run up for a moment only.
TEST_F(MeetingFolder, AFolderLockKeptByAnotherProcessHoldsNoRunUpForLong) {
    const auto place = open();
    leave_stale("wait-dead");
    const int held = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(place->listen("wait-x"), nullptr) << "nothing is made without the lock";
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took, std::chrono::milliseconds(900)) << "it is tried for a second";
    EXPECT_LT(took, std::chrono::seconds(15));
    // A look waits a moment only: tidying is left to a later one.
    const auto looked = std::chrono::steady_clock::now();
    EXPECT_EQ(place->names(), std::vector<std::string>{});
    EXPECT_EQ(place->connect("wait-dead"), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - looked, std::chrono::milliseconds(900));
    EXPECT_FALSE(exists(path("wait-x"))) << "nor left behind";
    EXPECT_FALSE(exists(path("wait-x~live")));
    EXPECT_TRUE(exists(path("wait-dead"))) << "nothing is removed without it";

    ASSERT_EQ(flock(held, LOCK_UN), 0);
    EXPECT_NE(place->listen("wait-x"), nullptr);
    EXPECT_EQ(place->names(), std::vector<std::string>{});
    EXPECT_FALSE(exists(path("wait-dead")));
    close(held);
}

TEST_F(MeetingFolder, AWatchWakesForItsListenersComingAndGoingButNotForALook) {
    const auto place = open();
    const auto watch = place->watch("wait-");
    ASSERT_NE(watch, nullptr);
    EXPECT_FALSE(readable_within(watch->handle(), 0));
    EXPECT_FALSE(watch->changes().any());
    const auto drained = [&] {
        while (readable_within(watch->handle(), 100)) {
            (void)watch->changes();
        }
    };

    auto listener = place->listen("wait-w");
    ASSERT_TRUE(readable_within(watch->handle(), PATIENCE_MS)) << "one came";
    EXPECT_EQ(watch->changes().names, std::vector<std::string>{"wait-w"});
    EXPECT_TRUE(place->stands("wait-w"));
    drained();
    const auto again = platform::open_meeting_place(folder);
    ASSERT_NE(again.place, nullptr);
    EXPECT_EQ(again.place->names(), std::vector<std::string>{"wait-w"});
    EXPECT_FALSE(readable_within(watch->handle(), 100)) << "a look changes nothing";

    const auto other = place->listen("node-5.watch");
    ASSERT_NE(other, nullptr);
    while (readable_within(watch->handle(), 100)) {
        EXPECT_FALSE(watch->changes().any()) << "a name without the prefix";
    }

    listener.reset();
    ASSERT_TRUE(readable_within(watch->handle(), PATIENCE_MS)) << "one went";
    EXPECT_TRUE(watch->changes().any());
    EXPECT_FALSE(place->stands("wait-w"));
    drained();

    // Killed outright, a listener leaves its socket, but the kernel's closing of its token wakes.
    Signal listening;
    const pid_t child = start_child([&] {
        auto opened = platform::open_meeting_place(folder);
        const auto own = opened.place ? opened.place->listen("wait-k") : nullptr;
        if (own == nullptr || !listening.give()) {
            return false;
        }
        for (;;) {
            pause();
        }
    });
    ASSERT_TRUE(listening.wait());
    EXPECT_EQ(place->names("wait-"), std::vector<std::string>{"wait-k"});
    drained();
    kill_child(child);
    ASSERT_TRUE(readable_within(watch->handle(), PATIENCE_MS)) << "one was killed";
    EXPECT_EQ(watch->changes().names, std::vector<std::string>{"wait-k"}) << "by its token";
    EXPECT_FALSE(place->stands("wait-k"));
    EXPECT_TRUE(exists(path("wait-k"))) << "left behind";
    EXPECT_EQ(place->names("wait-"), std::vector<std::string>{});
    EXPECT_EQ(place->names(), std::vector<std::string>{"node-5.watch"});
}

TEST_F(MeetingFolder, AWatchGivesAllThatCameAtOnceInOneLookThoughOneReadDoesNotHoldIt) {
    const auto place = open();
    const auto watch = place->watch("wait-");
    ASSERT_NE(watch, nullptr);
    // Names long enough that their events fill more than one read of the watch.
    constexpr int COUNT = 120;
    std::vector<std::unique_ptr<platform::Listener>> listeners;
    std::vector<std::string> names;
    for (int i = 0; i < COUNT; ++i) {
        names.push_back("wait-" + std::string(40, 'a') + std::to_string(1000 + i));
        listeners.push_back(place->listen(names.back()));
        ASSERT_NE(listeners.back(), nullptr) << i;
    }
    ASSERT_TRUE(readable_within(watch->handle(), PATIENCE_MS));
    std::vector<std::string> seen = watch->changes().names;
    std::sort(seen.begin(), seen.end());
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    EXPECT_EQ(seen, names);
    EXPECT_FALSE(readable_within(watch->handle(), 0)) << "nothing left for the next look";
}

// --- Listeners and links ---

TEST_F(MeetingFolder, ALinkCarriesBytesBothWaysInOrder) {
    const auto place = open();
    const auto listener = place->listen("node-3.watch");
    ASSERT_NE(listener, nullptr);
    EXPECT_EQ(stat_of(path("node-3.watch")).st_mode & 07777, 0600U);
    EXPECT_EQ(listener->accept(), nullptr) << "none is waiting";
    EXPECT_FALSE(readable_within(listener->handle(), 0));

    const auto caller = place->connect("node-3.watch");
    ASSERT_NE(caller, nullptr);
    ASSERT_TRUE(readable_within(listener->handle(), PATIENCE_MS));
    const auto watcher = listener->accept();
    ASSERT_NE(watcher, nullptr);
    EXPECT_EQ(listener->accept(), nullptr);

    EXPECT_TRUE(caller->send("hello, "));
    EXPECT_TRUE(caller->send("watcher"));
    // Two sends of 7 bytes each are read as one run of 14: a link is a stream and keeps no
    // boundary between sends, so a reader has to count or mark its messages itself.
    EXPECT_EQ(receive_within(*watcher, 14), "hello, watcher");
    // The length is given so that the zero byte and the byte 0xff are both part of what is sent,
    // showing that a link carries any bytes and not just text.
    EXPECT_TRUE(watcher->send(std::string("a\0b\xff", 4)));
    EXPECT_EQ(receive_within(*caller, 4), std::string("a\0b\xff", 4));

    std::string bytes;
    // The result of receive says whether the link still lives, not whether bytes came. False is
    // kept for the end, so a caller must look at the string to see if there was news.
    EXPECT_TRUE(caller->receive(bytes, 100)) << "nothing has come, and the other end is there";
    EXPECT_EQ(bytes, "");
    ASSERT_TRUE(watcher->send("0123456789"));
    ASSERT_TRUE(readable_within(caller->handle(), PATIENCE_MS));
    // The limit counts only the bytes added by this call: four of the ten come now, and the next
    // call puts the other six behind them in the same string.
    EXPECT_TRUE(caller->receive(bytes, 4));
    EXPECT_EQ(bytes, "0123") << "no more than the limit";
    EXPECT_TRUE(caller->receive(bytes, 100));
    EXPECT_EQ(bytes, "0123456789") << "appended";

    // Non-blocking handles keep a call from stopping the whole program when the peer is slow, and
    // close-on-exec keeps a started program from holding a connection open after its owner has
    // closed it.
    for (const int handle : {listener->handle(), caller->handle(), watcher->handle()}) {
        EXPECT_NE(fcntl(handle, F_GETFL) & O_NONBLOCK, 0);
        EXPECT_NE(fcntl(handle, F_GETFD) & FD_CLOEXEC, 0);
    }
}

TEST_F(MeetingFolder, AClosedLinkGivesWhatWasSentBeforeItEnds) {
    const auto place = open();
    Pair made = pair(*place);
    ASSERT_TRUE(made.connected->send("last words"));
    made.connected.reset();
    ASSERT_TRUE(readable_within(made.accepted->handle(), PATIENCE_MS));
    std::string bytes;
    EXPECT_TRUE(made.accepted->receive(bytes, 4));
    EXPECT_EQ(bytes, "last");
    // The end may be reported with the last bytes or by a later call, so the loop runs until it is
    // told and checks the total afterwards. "last words" is 10 bytes, and more than that would
    // mean bytes given twice.
    while (made.accepted->receive(bytes, 100)) {
        ASSERT_LE(bytes.size(), 10U);
    }
    EXPECT_EQ(bytes, "last words");
    EXPECT_FALSE(made.accepted->receive(bytes, 100)) << "and stays ended";
    EXPECT_FALSE(made.accepted->send("anyone?"));
    EXPECT_FALSE(made.accepted->send("")) << "nothing more is sent";
}

TEST_F(MeetingFolder, ALiveNameIsNotTakenAndNothingElseIsRemoved) {
    const auto place = open();
    const auto first = place->listen("wait-x");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(place->listen("wait-x"), nullptr);
    const auto again = platform::open_meeting_place(folder);
    ASSERT_NE(again.place, nullptr);
    EXPECT_EQ(again.place->listen("wait-x"), nullptr) << "nor by another opening of the place";
    const auto link = place->connect("wait-x");
    EXPECT_NE(link, nullptr) << "the first still listens";
    EXPECT_NE(first->accept(), nullptr);

    close(creat(path("file").c_str(), 0600));
    mkdir(path("folder").c_str(), 0700);
    // Neither entry is a socket, so neither can be a name left by a killed run. Both must survive
    // the attempts, or listening could delete somebody's files.
    for (const char* name : {"file", "folder"}) {
        EXPECT_EQ(place->listen(name), nullptr) << name;
        EXPECT_EQ(place->connect(name), nullptr) << name;
        EXPECT_TRUE(exists(path(name))) << name;
    }
}

// A run killed between the bind of its socket under a first name of its own and the rename to
// its name leaves that socket and its token behind. They stay while their maker holds the
// folder's lock; once it is gone, the next look or the next run that makes a name takes them
// away.
TEST_F(MeetingFolder, WhatARunKilledWhileMakingANameLeftGoesOnceItsMakerIsGone) {
    enum class Next { look, run };
    for (const Next next : {Next::look, Next::run}) {
        SCOPED_TRACE(next == Next::look ? "a look" : "a run");
        const auto place = open();
        std::string leftover;
        Signal made;
        // Stops itself where a run is between bind and rename, holding the folder's lock.
        const pid_t maker = start_child([&] {
            const int held = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            const int token =
                ::open(path("wait-half~live").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            struct flock own {};
            own.l_type = F_WRLCK;
            own.l_whence = SEEK_SET;
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const std::string fresh = path("~new-" + std::to_string(getpid()) + "-wait-hal");
            std::strncpy(address.sun_path, fresh.c_str(), sizeof address.sun_path - 1);
            if (held < 0 || flock(held, LOCK_EX) != 0 || token < 0 ||
                fcntl(token, F_OFD_SETLK, &own) != 0 || fd < 0 ||
                bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
                !made.give()) {
                return false;
            }
            for (;;) {
                pause();
            }
        });
        ASSERT_TRUE(made.wait());
        leftover = "~new-" + std::to_string(maker) + "-wait-hal";
        ASSERT_TRUE(S_ISSOCK(stat_of(path(leftover)).st_mode));
        EXPECT_EQ(place->names("wait-"), std::vector<std::string>{});
        EXPECT_TRUE(exists(path(leftover))) << "its maker is still making it";
        EXPECT_TRUE(exists(path("wait-half~live")));
        kill_child(maker);
        std::unique_ptr<Listener> listener;
        if (next == Next::look) {
            EXPECT_EQ(place->names("wait-"), std::vector<std::string>{});
        } else {
            listener = place->listen("node-2.watch");
            ASSERT_NE(listener, nullptr);
        }
        EXPECT_FALSE(exists(path(leftover))) << "the half-made socket";
        EXPECT_FALSE(exists(path("wait-half~live"))) << "its token";
        // The name is had whole afterwards.
        const Pair whole = pair(*place, "wait-half");
        EXPECT_EQ(place->names("wait-"), std::vector<std::string>{"wait-half"});
    }
}

TEST_F(MeetingFolder, TheNameOfAKilledListenerIsTakenOver) {
    const auto place = open();
    leave_stale("wait-s");
    const auto listener = place->listen("wait-s");
    ASSERT_NE(listener, nullptr);
    const auto link = place->connect("wait-s");
    ASSERT_NE(link, nullptr);
    ASSERT_TRUE(readable_within(listener->handle(), PATIENCE_MS));
    EXPECT_NE(listener->accept(), nullptr);
}

TEST_F(MeetingFolder, ConnectingToTheNameOfAKilledListenerRemovesIt) {
    const auto place = open();
    leave_stale("node-4.watch");
    // Nobody answers on the name, so connecting gives no link and also clears the leftover away.
    // The second attempt below finds nothing at the path and has to fail in the same quiet way.
    EXPECT_EQ(place->connect("node-4.watch"), nullptr);
    EXPECT_FALSE(exists(path("node-4.watch")));
    EXPECT_EQ(place->connect("node-4.watch"), nullptr) << "nor is there anything now";
}

TEST_F(MeetingFolder, AListenerRemovesItsNameButNeverASuccessors) {
    const auto place = open();
    auto first = place->listen("wait-n");
    ASSERT_NE(first, nullptr);
    first.reset();
    EXPECT_FALSE(exists(path("wait-n")));

    first = place->listen("wait-n");
    // The first listener still has its socket but no longer its path, which leaves the name free
    // for a second listener under the same path.
    ASSERT_EQ(unlink(path("wait-n").c_str()), 0);  // somebody took the name away
    auto successor = place->listen("wait-n");
    ASSERT_NE(successor, nullptr);
    const struct stat successors = stat_of(path("wait-n"));
    // Removing by path alone would delete the successor's socket here. The inode number compared
    // below shows that the file is still the successor's and was not taken away and made anew.
    first.reset();
    ASSERT_TRUE(exists(path("wait-n")));
    EXPECT_EQ(stat_of(path("wait-n")).st_ino, successors.st_ino);
    const auto link = place->connect("wait-n");
    EXPECT_NE(link, nullptr);
    EXPECT_NE(successor->accept(), nullptr) << "the successor still has its name";
    successor.reset();
    EXPECT_FALSE(exists(path("wait-n")));
}

// Killed by a signal that cannot be caught, a peer has no say: the kernel closes its end, and
// the link shows it at once, on either side of the connection.
TEST_F(MeetingFolder, APeerKilledOutrightIsGoneAtOnce) {
    // The child connects in the first round and listens in the second. The first round's listener
    // removes its name as the round ends, so the child finds "wait-k" free; the name left by the
    // killed listener comes last and disturbs nothing.
    for (const bool peer_listens : {false, true}) {
        const auto place = open();
        // Made before the fork, so the child can connect without waiting for a signal. The links
        // are made after the fork, which leaves each process with just its own end: killing the
        // child closes the only copy of the peer's.
        const auto listener = peer_listens ? nullptr : place->listen("wait-k");
        // Given twice when the child listens, first for the name and then for the bytes sent, and
        // once when it connects. The parent's waits below match this count.
        Signal ready;
        const pid_t child = start_child([&] {
            auto opened = platform::open_meeting_place(folder);
            if (opened.place == nullptr) {
                return false;
            }
            std::unique_ptr<Listener> own;
            std::unique_ptr<Link> link;
            if (peer_listens) {
                own = opened.place->listen("wait-k");
                if (own == nullptr || !ready.give() || !readable_within(own->handle(), 20000)) {
                    return false;
                }
                link = own->accept();
            } else {
                link = opened.place->connect("wait-k");
            }
            // The bytes go out before the signal, so they are already with the kernel when the
            // child is killed and must still be delivered.
            if (link == nullptr || !link->send("before") || !ready.give()) {
                return false;
            }
            for (;;) {
                pause();
            }
        });
        std::unique_ptr<Link> link;
        if (peer_listens) {
            ASSERT_TRUE(ready.wait());
            link = place->connect("wait-k");
        } else {
            ASSERT_TRUE(readable_within(listener->handle(), PATIENCE_MS));
            link = listener->accept();
        }
        ASSERT_NE(link, nullptr);
        ASSERT_TRUE(ready.wait());
        kill_child(child);

        EXPECT_TRUE(readable_within(link->handle(), 0)) << "a wait wakes at once";
        std::string bytes;
        int receives = 0;
        // Allows two receives that still report a living link and fails at the third, as the end
        // has to show almost at once and not after many empty answers.
        while (link->receive(bytes, 100)) {
            ASSERT_LT(++receives, 3) << peer_listens;
        }
        EXPECT_EQ(bytes, "before") << peer_listens;
        EXPECT_FALSE(link->send("after")) << peer_listens;
    }
}

// --- The bound on what a link keeps ---

// The bytes the kernel holds for the reading end, not yet read.
std::size_t unread(const Link& reader) {
    // For a local stream socket on Linux, FIONREAD counts the bytes waiting to be read without
    // taking them. The cases subtract this from what was sent to learn how much the link itself
    // still keeps.
    int count = 0;
    EXPECT_EQ(ioctl(reader.handle(), FIONREAD, &count), 0);
    return static_cast<std::size_t>(count);
}

// The filling letter repeats every 26 pieces and the first byte every 251, so lost, doubled or
// swapped pieces show in a comparison. Piece 27 is filled with 'b' and starts with the byte 27.
// The size must be at least 1 for there to be a first byte.
std::string piece(std::size_t number, std::size_t size) {
    std::string bytes(size, static_cast<char>('a' + number % 26));
    bytes.front() = static_cast<char>(number % 251);
    return bytes;
}

TEST_F(MeetingFolder, WhatThePeerCannotTakeAtOnceFollowsAsItReads) {
    const auto place = open();
    Pair made = pair(*place);
    constexpr std::size_t PIECE = 4096;
    std::string sent;
    // Until the kernel holds all it will and the link keeps a good part on top of it.
    while (sent.size() < unread(*made.accepted) + platform::LINK_QUEUE_MOST / 2) {
        const std::string next = piece(sent.size() / PIECE, PIECE);
        ASSERT_TRUE(made.connected->send(next)) << sent.size();
        sent += next;
        // 64 MiB in total, a stop for the loop in case the kernel takes everything and the link
        // never has to keep anything.
        ASSERT_LT(sent.size(), 64U << 20) << "the kernel never stopped taking bytes";
    }
    std::string received;
    // Reading makes room in the kernel and the empty send moves kept bytes into it, so the two
    // have to take turns. Reading alone would drain the kernel's share and then wait for bytes
    // that are still in the sender's link.
    for (int round = 0; received.size() < sent.size(); ++round) {
        ASSERT_LT(round, 100000) << received.size();
        ASSERT_TRUE(made.accepted->receive(received, 1 << 20));
        ASSERT_TRUE(made.connected->send("")) << "an empty send sends what is kept";
    }
    // Compared inside EXPECT_TRUE so that a failure does not print both long strings.
    EXPECT_TRUE(received == sent) << "every byte once, in order";
}

TEST_F(MeetingFolder, APeerThatNeverReadsIsGoneOnceTooMuchIsKeptForIt) {
    const auto place = open();
    Pair made = pair(*place);
    constexpr std::size_t PIECE = 4096;
    std::string sent;
    for (;;) {
        const std::string next = piece(sent.size() / PIECE, PIECE);
        // The piece that is refused is not added to `sent`, so the sums below count only the
        // pieces that the link accepted.
        if (!made.connected->send(next)) {
            break;
        }
        sent += next;
        ASSERT_LT(sent.size(), 64U << 20) << "the link never gave up";
    }
    // What was accepted and is not with the kernel is what the link kept. The refused piece would
    // have passed the bound, so the kept part lies within one piece below it: with a bound of
    // 65536, between 61441 and 65536 bytes.
    const std::size_t kernel_holds = unread(*made.accepted);
    EXPECT_GT(sent.size() - kernel_holds, platform::LINK_QUEUE_MOST - PIECE);
    EXPECT_LE(sent.size() - kernel_holds, platform::LINK_QUEUE_MOST);
    EXPECT_FALSE(made.connected->send("x")) << "and stays gone";
    EXPECT_FALSE(made.connected->send(""));

    // The peer gets what had reached it, and then the end.
    std::string received;
    for (int round = 0; made.accepted->receive(received, 1 << 20); ++round) {
        ASSERT_LT(round, 100000);
    }
    // Only the kernel's share arrives. What the link kept is dropped when it gives up, so the peer
    // sees a clean start of the stream that breaks off, possibly in the middle of a piece.
    EXPECT_EQ(received.size(), kernel_holds);
    EXPECT_TRUE(sent.compare(0, received.size(), received) == 0);
    EXPECT_FALSE(made.accepted->send("still there?"));
}

// --- Other users ---

// A connection that another user makes to a run's listener is closed unheard; the other user's
// listener is not connected to either. The folder is opened to the shared group, as it must not
// be, so that it is the check of the user at the other end that refuses.
TEST_F(MeetingFolder, ConnectionsWithAnotherUserAreRefusedOnBothSides) {
    if (!running_as_root()) {
        GTEST_SKIP() << "needs two users other than the tests' own";
    }
    // The game's user has to make the meeting folder inside the base, which root made. The other
    // user needs only to pass through, which mode 0755 allows.
    ASSERT_EQ(chown(base.c_str(), GAME_USER, GAME_USER), 0);
    // The signals put the two children in step: the game listens, the other user listens and then
    // connects, the game looks at both, and the other user may end. They are made before both
    // forks so that all processes share them.
    Signal opened;
    Signal theirs_listens;
    Signal they_connected;
    Signal done;
    const pid_t game = start_child(
        [&] {
            auto place = platform::open_meeting_place(folder).place;
            // The folder is loosened only after the place has been opened, because opening it with
            // mode 0770 would be refused. An owner who is not root may hand a file to a group he
            // belongs to, which is why both users are in the shared group.
            if (place == nullptr || chown(folder.c_str(), GAME_USER, SHARED_GROUP) != 0 ||
                chmod(folder.c_str(), 0770) != 0) {
                return false;
            }
            const auto listener = place->listen("wait-own");
            // Connecting to a socket file needs the right to write to it. Without the group's 0660
            // the other user would be stopped by the file's mode, and the check of who is at the
            // other end would never be reached.
            if (listener == nullptr ||
                chown(path("wait-own").c_str(), GAME_USER, SHARED_GROUP) != 0 ||
                chmod(path("wait-own").c_str(), 0660) != 0 || !opened.give() ||
                !theirs_listens.wait() || !they_connected.wait()) {
                return false;
            }
            bool right = readable_within(listener->handle(), 0);
            // The new check stands to the left of `right` in these lines, so the call is made even
            // after an earlier one has failed. Accept has to run to take the foreign connection
            // off the queue, or the look at the handle after it would still find it.
            right = listener->accept() == nullptr && right;
            right = !readable_within(listener->handle(), 0) && right;
            right = place->connect("wait-theirs") == nullptr && right;
            right = exists(path("wait-theirs")) && right;  // it lives: nothing to remove
            // A connection of the run's own user is had all the same.
            const auto own = place->connect("wait-own");
            right = own != nullptr && listener->accept() != nullptr && right;
            // The signal goes out whatever the verdict, so that a failure here does not leave the
            // other child waiting until its time runs out.
            return done.give() && right;
        },
        GAME_USER);
    const pid_t other = start_child(
        [&] {
            if (!opened.wait()) {
                return false;
            }
            const int listening = bare_listener(path("wait-theirs"));
            // Opened to everybody, so the file's mode cannot be what keeps the game's user from
            // connecting to it.
            chmod(path("wait-theirs").c_str(), 0666);
            if (listening < 0 || !theirs_listens.give()) {
                return false;
            }
            const int connection = bare_connection(path("wait-own"));
            if (connection < 0 || !they_connected.give()) {
                return false;
            }
            char byte = 0;
            // Blocks until the game's side closes the connection. End of file or an error means it
            // was dropped without a word, while a byte would mean that the other user had been
            // served.
            const bool closed_unheard = read(connection, &byte, 1) <= 0;
            // Waiting for the game to finish keeps the listening socket open. If this child ended
            // sooner, "wait-theirs" would have nobody behind it, and the game's attempt would meet
            // a dead name in place of a foreign user.
            return done.wait() && closed_unheard;
        },
        OTHER_USER);
    EXPECT_TRUE(succeeded(game));
    EXPECT_TRUE(succeeded(other));
}

// --- The console listens to links ---

class ConsoleWithLink : public MeetingFolder {
  protected:
    void SetUp() override {
        MeetingFolder::SetUp();
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        keyboard = fds[0];
        // The writing end stays open for the whole case, since closing it would make the keyboard
        // readable with an end of input and wake the console for the wrong reason.
        typing = fds[1];
        place = open();
        made = pair(*place);
        console = std::make_unique<platform::LinuxConsole>(keyboard);
        // The console is given the bare handle and not the link, so taking the bytes off the link
        // remains the work of the link's owner, as the cases below do it.
        console->also_wait_for({made.accepted->handle()});
    }
    void TearDown() override {
        close(keyboard);
        close(typing);
        MeetingFolder::TearDown();
    }
    void type(std::string_view keys) const {
        ASSERT_EQ(write(typing, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    int keyboard = -1;
    int typing = -1;
    // Members are destroyed in reverse order, so the console goes before the links whose handle it
    // was given, and those go before the place.
    std::unique_ptr<MeetingPlace> place;
    Pair made;
    std::unique_ptr<platform::LinuxConsole> console;
};

TEST_F(ConsoleWithLink, BytesOnTheLinkEndAWaitThatHasNoKey) {
    EXPECT_EQ(console->read(50), platform::Wake::quiet) << "nothing ready, nothing to tell";
    ASSERT_TRUE(made.connected->send("news"));
    EXPECT_EQ(console->read(-1), platform::Wake::news);
    std::string bytes;
    EXPECT_TRUE(made.accepted->receive(bytes, 100));
    EXPECT_EQ(bytes, "news");
    EXPECT_EQ(console->read(50), platform::Wake::quiet) << "the news was taken";
}

TEST_F(ConsoleWithLink, ALinkFoundQuietByTheLastLookMayBeLeftAlone) {
    const int link = made.accepted->handle();
    EXPECT_TRUE(console->may_be_ready(link)) << "not looked at yet";
    EXPECT_TRUE(console->may_be_ready(-7)) << "not waited for at all";
    EXPECT_EQ(console->read(0), platform::Wake::quiet);
    EXPECT_FALSE(console->may_be_ready(link)) << "found quiet";
    type("k");
    EXPECT_EQ(console->read(-1), platform::character_key('k'));
    EXPECT_FALSE(console->may_be_ready(link)) << "quiet while the key woke the wait";
    ASSERT_TRUE(made.connected->send("news"));
    EXPECT_EQ(console->read(-1), platform::Wake::news);
    EXPECT_TRUE(console->may_be_ready(link)) << "found ready";
    console->also_wait_for({link});
    EXPECT_TRUE(console->may_be_ready(link)) << "given again, not looked at since";
}

TEST_F(ConsoleWithLink, AKeyAlreadyWaitingComesFirst) {
    ASSERT_TRUE(made.connected->send("news"));
    type("k");
    ASSERT_TRUE(readable_within(made.accepted->handle(), PATIENCE_MS));
    EXPECT_EQ(console->read(-1), platform::character_key('k'));
    EXPECT_EQ(console->read(-1), platform::Wake::news);
}

TEST_F(ConsoleWithLink, ALinkWhoseOtherEndWentKeepsWakingTheWait) {
    made.connected.reset();
    for (int wait = 0; wait < 3; ++wait) {
        EXPECT_EQ(console->read(-1), platform::Wake::news) << wait;
    }
    std::string bytes;
    EXPECT_FALSE(made.accepted->receive(bytes, 100));
    console->also_wait_for({});
    EXPECT_EQ(console->read(50), platform::Wake::quiet) << "once its owner takes it off";
}

}  // namespace

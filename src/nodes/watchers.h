// The operators who watch the node: the caller's screen, sent to each watcher as it attaches and
// then as it changes, and the chat lines they type, shown to the caller at once.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/chat.h"
#include "nodes/neighbours.h"
#include "platform/platform.h"
#include "terminal/screen_model.h"

namespace nodes {

class Watchers;

// The caller's screen as the run writes it: to the device and to every watcher, as the caller's
// terminal gets the bytes, before any change of character set. The screen they leave is the
// model the run's Terminal keeps.
class WatchedOutput final : public platform::Output {
  public:
    explicit WatchedOutput(platform::Output& device) : device_(device) {}
    void write(std::string_view bytes) override;

    // Who else gets every byte from now on; nothing to stop.
    void watched_by(Watchers* watchers) { watchers_ = watchers; }

  private:
    platform::Output& device_;
    Watchers* watchers_ = nullptr;
};

// The name in the meeting place under which the run on a node listens for its watchers.
std::string watch_name(int node);

// The most watchers of one node at once; one more is turned away unheard.
inline constexpr std::size_t MOST_WATCHERS = 16;
// The longest line a watcher may send, its line feed included.
inline constexpr std::size_t MOST_WATCHER_LINE = 160;
// What a watcher sends is a chat line for the caller: "SAY ", its code page 437 bytes in hex and
// a line feed. The line holds 1 to 76 bytes, each a character (32 or more, not 127).
inline constexpr std::string_view SAY_PREFIX = "SAY ";
std::string say_line(std::string_view text);
// The chat line of a line a watcher sent (without its line feed); nothing when it is not one.
std::optional<std::string> said_line(std::string_view line);

// Watchers come through the listener; one that falls behind, hangs up or sends anything but
// chat lines is dropped, and the run goes on as before.
class Watchers final : public Neighbour {
  public:
    // Sends the output's bytes to the watchers and listens to them among the neighbours, for as
    // long as it lives.
    Watchers(std::unique_ptr<platform::Listener> listener, WatchedOutput& output,
             Neighbours& neighbours, game::ChatState& chat);
    ~Watchers() override;
    Watchers(const Watchers&) = delete;
    Watchers& operator=(const Watchers&) = delete;

    std::vector<int> handles() const override;
    // Takes new watchers, each sent the screen as the terminal's model has it once everything
    // sent so far has gone out, and shows the chat lines that came.
    std::optional<terminal::Stop> take_news(terminal::Terminal& t) override;

    // Sends bytes the caller's screen got to every watcher.
    void show(std::string_view bytes);
    std::size_t count() const;

  private:
    struct Watcher {
        std::unique_ptr<platform::Link> link;
        std::string heard;  // the start of a line still to be ended
        bool dropped = false;
    };
    void take_new_watchers(const terminal::ScreenModel& screen);
    void hear(Watcher& watcher, terminal::Terminal& t);
    // Closes the links of dropped watchers and tells the console the handles left.
    void sweep();

    std::unique_ptr<platform::Listener> listener_;
    WatchedOutput& output_;
    Neighbours& neighbours_;
    game::ChatState& chat_;
    std::vector<Watcher> watchers_;
    // While news is taken the list of watchers stays as it is; dropped ones go afterwards.
    bool taking_news_ = false;
};

}  // namespace nodes

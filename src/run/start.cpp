#include "run/start.h"

#include <memory>
#include <optional>
#include <utility>

#include "nodes/watchers.h"

namespace program {

void start_watching(Program& p) {
    const std::optional<int> node = p.term.caller.node;
    if (!node || p.meeting_place == nullptr || p.watchers) {
        return;
    }
    std::unique_ptr<platform::Listener> listener = p.meeting_place->listen(watch_name(*node));
    if (listener) {
        p.watchers =
            std::make_unique<Watchers>(std::move(listener), p.watched_output, p.neighbours);
    }
}

}  // namespace program

#include "run/start.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "nodes/posts.h"
#include "nodes/watchers.h"
#include "run/program.h"

namespace run {

std::unique_ptr<platform::MeetingPlace> meet_other_runs(Program& p, bool matches,
                                                        const OpenMeetingPlace& open) {
    if (!matches && !p.term.caller.node) {
        return nullptr;
    }
    platform::MeetingPlaceOpened opened = open();
    p.meeting_place = opened.place.get();
    p.matches = matches && opened.place != nullptr;
    if (!opened.place) {
        // Without the place there are no matches, nor watchers of the node: the sysop is to know
        // why, whichever of the two the run wanted it for.
        std::string why = opened.problem;
        if (const std::optional<int> node = p.term.caller.node) {
            if (why.ends_with('.')) {
                why.pop_back();
            }
            why += "; node " + std::to_string(*node) + " runs unwatched.";
        }
        log_problem(p, why);
    }
    if (p.matches && opened.place->room(std::string(nodes::POSTS_ROOM)) == nullptr) {
        p.matches = false;
        log_problem(p, "meeting place: its room for the posts of callers waiting cannot be had.");
    }
    start_watching(p);
    return std::move(opened.place);
}

void start_watching(Program& p) {
    const std::optional<int> node = p.term.caller.node;
    if (!node || p.meeting_place == nullptr || p.watchers) {
        return;
    }
    std::unique_ptr<platform::Listener> listener =
        p.meeting_place->listen(nodes::watch_name(*node));
    if (listener) {
        p.watchers = std::make_unique<nodes::Watchers>(std::move(listener), p.watched_output,
                                                       p.neighbours, p.game.chat);
        return;
    }
    // The sysop is to know why the node cannot be watched, nor its caller play a match perhaps.
    std::string why = p.meeting_place->listen_problem();
    if (why.empty()) {
        why = "the meeting place did not take " + nodes::watch_name(*node);
    }
    log_problem(p, why + "; node " + std::to_string(*node) + " runs unwatched.");
}

}  // namespace run

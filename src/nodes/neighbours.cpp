/*
 * Makes many neighbours look like one news source to a waiting terminal. The console waits on a
 * flat list of handles, which listen rebuilds after each change of the list and after each round
 * of news. The questions a wait asks are answered by combining the neighbours' own answers.
 */
#include "nodes/neighbours.h"

#include <algorithm>

namespace nodes {

void Neighbours::add(Neighbour& neighbour) {
    neighbours_.push_back(&neighbour);
    listen();
}

void Neighbours::remove(Neighbour& neighbour) {
    std::erase(neighbours_, &neighbour);
    listen();
}

void Neighbours::listen() {
    std::vector<int> handles;
    for (const Neighbour* neighbour : neighbours_) {
        const std::vector<int> own = neighbour->handles();
        handles.insert(handles.end(), own.begin(), own.end());
    }
    console_.also_wait_for(handles);
}

std::optional<terminal::Stop> Neighbours::take_news(terminal::Terminal& t) {
    std::optional<terminal::Stop> stop;
    // Every neighbour looks, since the console does not say whose handle woke it; a neighbour
    // may go from the list while it takes its news.
    const std::vector<Neighbour*> looking = neighbours_;
    for (Neighbour* neighbour : looking) {
        // The first stop in list order is kept, but later neighbours still take their news.
        if (const std::optional<terminal::Stop> own = neighbour->take_news(t); own && !stop) {
            stop = own;
        }
    }
    // Links may have closed during the round, so the console needs the handles afresh.
    listen();
    return stop;
}

bool Neighbours::news_for_waiter() const {
    return std::any_of(neighbours_.begin(), neighbours_.end(),
                       [](const Neighbour* neighbour) { return neighbour->news_for_waiter(); });
}

std::optional<std::int64_t> Neighbours::due_ms() const {
    std::optional<std::int64_t> first;
    for (const Neighbour* neighbour : neighbours_) {
        if (const std::optional<std::int64_t> own = neighbour->due_ms(); own) {
            // The earliest deadline wins: 500, none and 300 give 300.
            first = first ? std::min(*first, *own) : *own;
        }
    }
    return first;
}

void Neighbours::chat_line_entered(std::string_view line) {
    for (Neighbour* neighbour : neighbours_) {
        neighbour->chat_line_entered(line);
    }
}

}  // namespace nodes

// Matches between two callers on two nodes of one machine, each run on a line of its own: a
// move's way to the other line against its own drawing, what waiting costs, a hundred matches at
// once, memory, and how soon one side hears that the other has gone.
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <thread>

#include "match_drive.h"
#include "measurements.h"
#include "proc_stats.h"

namespace bench {
namespace {

double us_since(Clock::time_point start, Clock::time_point now) {
    return std::chrono::duration<double, std::micro>(now - start).count();
}

// The time from the confirming key to a line's first byte and to its whole response.
struct LineTimes {
    // Both stay empty until the event has been seen. The loop in time_line runs for as long as
    // done_us is empty, and the latency measurement reads them only after time_confirm has
    // returned true.
    std::optional<double> first_us;
    std::optional<double> done_us;
};

// Reads `line` until its turn has ended since `from`, noting when its first byte and its last
// came; false when the line closed or the time ran out.
bool time_line(Caller& line, std::size_t from, Clock::time_point sent, LineTimes& times) {
    // The limit counts from the key, not from this call, so the two threads that time one move
    // give up at the same moment.
    const auto deadline = sent + std::chrono::milliseconds(WAIT_MS);
    while (!times.done_us) {
        pollfd fd{line.run().master(), POLLIN, 0};
        // The cast drops part of a millisecond, so with less than 1 ms left this gives 0 and the
        // line counts as timed out.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return false;
        }
        // A timeout or an interrupted poll goes back to the top, where the deadline alone decides
        // whether to give up.
        if (poll(&fd, 1, static_cast<int>(left)) <= 0) {
            continue;
        }
        // The clock is read as soon as poll returns, before the drain and the search of the
        // output, so the harness's own work on these bytes is not counted in their time.
        const auto now = Clock::now();
        // A hang-up can be reported together with readable data. Testing for POLLIN rather than
        // for the hang-up lets the last bytes be read first.
        if ((fd.revents & POLLIN) == 0) {
            return false;  // the line has closed
        }
        line.run().drain();
        // A response that arrives whole in one read gets the same value for both times.
        if (!times.first_us && line.output().size() > from) {
            times.first_us = us_since(sent, now);
        }
        if (line.turn_ended(from)) {
            times.done_us = us_since(sent, now);
        }
    }
    return true;
}

// Types the confirming key on `lines[0]` (the mover) and reads both lines until each shows its
// turn ended, each line in a thread of its own, so that neither waits for the other's reading.
bool time_confirm(Caller* lines[2], const std::string& key, LineTimes times[2],
                  std::size_t from[2]) {
    // Draining first puts bytes that had already arrived before the `from` mark. Without it, late
    // output of an earlier key could pass for the first byte of this response.
    for (int i = 0; i < 2; ++i) {
        lines[i]->run().drain();
        from[i] = lines[i]->output().size();
    }
    // One start time serves both lines, so their times can be compared directly. It is taken
    // before the key is written, so the write itself is included.
    const auto sent = Clock::now();
    lines[0]->run().type(key);
    bool other_ok = false;
    // The thread works on lines[1], times[1] and other_ok while this thread keeps to index 0, so
    // no lock is needed until the join.
    std::thread other([&] { other_ok = time_line(*lines[1], from[1], sent, times[1]); });
    const bool own_ok = time_line(*lines[0], from[0], sent, times[0]);
    // The join must come before the return even when the own line has failed: other_ok is settled
    // only then, and destroying a std::thread that is still joinable ends the program.
    other.join();
    return own_ok && other_ok;
}

// The columns are median, 99th percentile and lowest value, in the order of the heading that
// measure_match_latency prints; percentile 0.0 serves as the minimum.
void print_times(const char* what, std::vector<double>& us) {
    std::printf("%-44s %10s %10s %10s\n", what, fixed(median(us), 1).c_str(),
                fixed(percentile(us, 0.99), 1).c_str(), fixed(percentile(us, 0.0), 1).c_str());
}

// Both callers brought to the lobby on nodes 1 and 2 and met there: Ann (Blue) waited, Bob (Red)
// joined. False, with `why` said, when they did not meet.
bool new_match(const Options& options, const RunFolder& folder, const MeetingFolder& meeting,
               std::unique_ptr<Caller>& blue, std::unique_ptr<Caller>& red, std::string& why,
               bool blue_controlling = true, bool red_controlling = true) {
    // Both runs are started before either is taken to the lobby, so their start-ups overlap. The
    // chain of && below stops at the first step that fails, which leaves that step's reason in
    // `why`.
    blue = std::make_unique<Caller>(match_launch(options, folder, meeting, 1, blue_controlling));
    red = std::make_unique<Caller>(match_launch(options, folder, meeting, 2, red_controlling));
    return to_lobby(*blue, "Ann", why) && to_lobby(*red, "Bob", why) && meet(*blue, 1, *red, why);
}

// What a process used between two samples: CPU time both in milliseconds and in the kernel's
// coarser clock ticks, and its voluntary and involuntary context switches.
struct Usage {
    double cpu_ms = 0;
    std::int64_t cpu_ticks = 0;
    std::int64_t voluntary = 0;
    std::int64_t nonvoluntary = 0;
};

// The later sample goes on the left. Nanoseconds become milliseconds here: a difference of
// 2,500,000 ns gives 2.5.
Usage operator-(const ProcessSample& after, const ProcessSample& before) {
    return Usage{static_cast<double>(after.cpu_ns - before.cpu_ns) / 1e6,
                 after.cpu_ticks - before.cpu_ticks, after.voluntary - before.voluntary,
                 after.nonvoluntary - before.nonvoluntary};
}

// Reads every line for `seconds`; returns the bytes that came.
std::size_t idle_for(const std::vector<Caller*>& callers, double seconds) {
    // Output already collected is counted first and subtracted at the end, so the result covers
    // just this stretch.
    std::size_t before = 0;
    for (Caller* c : callers) {
        before += c->output().size();
    }
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        // The wait is at least 1 ms: with 0.4 ms left the cast gives 0, and passing that on would
        // make the loop spin. The stretch can therefore run slightly over.
        read_callers(callers, static_cast<int>(std::max<long long>(left, 1)));
    }
    std::size_t after = 0;
    for (Caller* c : callers) {
        after += c->output().size();
    }
    return after - before;
}

}  // namespace

// Plays match after match until `reps` moves have been timed. The outer loop sets up a match and
// the inner one plays a move per pass: find the jump, type all keys but the last, then time the
// last one on both lines. A failure ends the whole measurement with 1 and prints no table.
int measure_match_latency(const Options& options) {
    const int repetitions = options.number("reps", 1000);
    std::printf(
        "A move across a match: from the confirming key of a jump (\"5\") on the mover's\n"
        "line to the end of the move's drawing on the other line (remote), against the\n"
        "same key's own drawing on the mover's line (local), each line read by a thread\n"
        "of its own; remote P1, matches of two runs on nodes 1 and 2, each move the mover's\n"
        "first legal jump, both sides' moves, %d moves (the last move of a game is not\n"
        "counted: its response is the game's end). Speed mode off.\n",
        repetitions);
    RunFolder folder(options);
    MeetingFolder meeting;
    std::vector<double> local_us, remote_us, local_first_us, remote_first_us, step_us, ratio;
    // The minimums start at the largest size_t and the maximums at 0, so the first move counted
    // sets both.
    std::size_t local_bytes_min = SIZE_MAX, local_bytes_max = 0;
    std::size_t remote_bytes_min = SIZE_MAX, remote_bytes_max = 0;
    int matches = 0;
    while (static_cast<int>(local_us.size()) < repetitions) {
        // Declared inside the loop, so both callers of a match are destroyed before the next match
        // starts on the same nodes 1 and 2.
        std::unique_ptr<Caller> blue, red;
        std::string why;
        if (!new_match(options, folder, meeting, blue, red, why)) {
            std::printf("FAILED: %s\n", why.c_str());
            return 1;
        }
        ++matches;
        // Starts afresh with each match and is handed to first_jump_keys for every move. After the
        // jump it is used as the square where the mover's piece must stand.
        Cell cursor;
        while (static_cast<int>(local_us.size()) < repetitions) {
            const char side = blue->parked_side();
            // A side of 0 means that no side is shown to move. With the game's end on Blue's line
            // that leads to a new match; without it, the check below reports a failure.
            if (side == 0 && blue->game_ended(0)) {
                break;
            }
            // No key is typed until both lines agree on the side to move, since that side decides
            // which line is the mover and which is the remote one.
            if (side == 0 || red->parked_side() != side) {
                std::printf("FAILED: the two lines do not show the same side to move\n");
                return 1;
            }
            Caller& mover = side == 'B' ? *blue : *red;
            Caller& other = side == 'B' ? *red : *blue;
            const std::vector<TurnKey> keys = first_jump_keys(mover, side, cursor);
            if (keys.empty()) {
                std::printf("FAILED: no jump on the mover's screen\n");
                return 1;
            }
            // Types the turn up to, but not including, its last key and adds the time of each step
            // to step_us. The last key, keys.back(), is left for time_confirm.
            if (!type_up_to_confirm(mover, side, keys, &step_us, why)) {
                std::printf("FAILED: %s\n", why.c_str());
                return 1;
            }
            Caller* lines[2] = {&mover, &other};
            LineTimes times[2];
            std::size_t from[2] = {0, 0};
            if (!time_confirm(lines, keys.back().bytes, times, from)) {
                std::printf("FAILED: a confirmed jump was not drawn on both lines\n");
                return 1;
            }
            // Leaves before anything is stored, so a final move adds to none of the lists and they
            // keep equal lengths.
            if (mover.game_ended(from[0]) || other.game_ended(from[1])) {
                break;
            }
            // Checks that the timed response really was the move: the other line has the mover's
            // piece on the target square, the mover's line drew something, and both now show the
            // same side to move.
            if (other.piece_at(cursor.col, cursor.row) != side ||
                mover.output().substr(from[0]).size() == 0 ||
                mover.parked_side() != other.parked_side()) {
                std::printf("FAILED: the other line did not draw the move as the mover's did\n");
                return 1;
            }
            local_us.push_back(*times[0].done_us);
            remote_us.push_back(*times[1].done_us);
            local_first_us.push_back(*times[0].first_us);
            remote_first_us.push_back(*times[1].first_us);
            // Pairs the two times of the same move: 200 us local and 230 us remote give 1.15.
            ratio.push_back(*times[1].done_us / *times[0].done_us);
            // Sizes run from the mark set just before the confirming key to all that has been read
            // since.
            const std::size_t local_bytes = mover.output().size() - from[0];
            const std::size_t remote_bytes = other.output().size() - from[1];
            local_bytes_min = std::min(local_bytes_min, local_bytes);
            local_bytes_max = std::max(local_bytes_max, local_bytes);
            remote_bytes_min = std::min(remote_bytes_min, remote_bytes);
            remote_bytes_max = std::max(remote_bytes_max, remote_bytes);
        }
    }
    std::printf(
        "matches played: %d; bytes of a move's drawing: local %zu to %zu, remote %zu to %zu\n",
        matches, local_bytes_min, local_bytes_max, remote_bytes_min, remote_bytes_max);
    std::printf("%-44s %10s %10s %10s\n", "from the confirming key to", "median us", "p99 us",
                "min us");
    print_times("local: mover's line, whole response", local_us);
    print_times("remote: other line, whole response", remote_us);
    print_times("local: mover's line, first byte", local_first_us);
    print_times("remote: other line, first byte", remote_first_us);
    print_times("a cursor step on the mover's line (plain key)", step_us);
    // The ratio of the medians and the median of the ratios can differ. Local times of 100, 200
    // and 300 with remote times of 300, 200 and 330 give 300/200 = 1.5 for the first, but 1.1 for
    // the second.
    const double local_median = median(local_us);
    const double remote_median = median(remote_us);
    std::printf("remote / local, of the medians   %s  (goal: at most 1.2)\n",
                fixed(remote_median / local_median, 2).c_str());
    std::printf("remote / local, move by move     median %s, p99 %s\n",
                fixed(median(ratio), 2).c_str(), fixed(percentile(ratio, 0.99), 2).c_str());
    return 0;
}

// Samples two runs over two stretches of waiting: first with Blue waiting to be joined and Red
// still choosing in the lobby, then with both in the match and no key typed. The processes are the
// same in both, so the rows can be compared.
int measure_match_idle(const Options& options) {
    const int seconds = options.number("seconds", 10);
    std::printf(
        "Callers of a match who wait, remote P1 with the default idle limit, %d s each,\n"
        "two runs on nodes 1 and 2 (the same two runs before and after they meet):\n",
        seconds);
    std::printf("%-40s %8s %6s %10s %12s %8s\n", "run", "CPU ms", "ticks", "voluntary",
                "involuntary", "bytes");
    RunFolder folder(options);
    MeetingFolder meeting;
    Caller blue(match_launch(options, folder, meeting, 1));
    Caller red(match_launch(options, folder, meeting, 2));
    std::string why;
    if (!to_lobby(blue, "Ann", why) || !to_lobby(red, "Bob", why) ||
        !wait_to_be_joined(blue, why)) {
        std::printf("FAILED: %s\n", why.c_str());
        return 1;
    }
    const auto stretch = [&](const char* blue_name, const char* red_name) {
        const std::vector<Caller*> both = {&blue, &red};
        // One second of reading before the first sample lets output and work left over from the
        // last step settle, so they are not charged to the wait.
        idle_for(both, 1);
        const ProcessSample blue_before = sample_process(blue.run().pid());
        const ProcessSample red_before = sample_process(red.run().pid());
        const std::size_t blue_from = blue.output().size();
        const std::size_t red_from = red.output().size();
        idle_for(both, seconds);
        // The closing samples are taken while this array is being filled, right after the wait and
        // before anything is printed. Blue's row is filled first.
        const struct {
            const char* name;
            Usage usage;
            std::size_t bytes;
        } rows[] = {{blue_name, sample_process(blue.run().pid()) - blue_before,
                     blue.output().size() - blue_from},
                    {red_name, sample_process(red.run().pid()) - red_before,
                     red.output().size() - red_from}};
        for (const auto& r : rows) {
            std::printf("%-40s %8s %6lld %10lld %12lld %8zu\n", r.name,
                        fixed(r.usage.cpu_ms, 3).c_str(), static_cast<long long>(r.usage.cpu_ticks),
                        static_cast<long long>(r.usage.voluntary),
                        static_cast<long long>(r.usage.nonvoluntary), r.bytes);
        }
    };
    stretch("waiting to be joined (node 1)", "at the lobby, its choice awaited (node 2)");
    // This has to come between the two stretches: Red's joining turns the waiting pair into a
    // running match.
    if (!join_waiter(blue, 1, red, why)) {
        std::printf("FAILED: %s\n", why.c_str());
        return 1;
    }
    stretch("Blue to move, its key awaited (node 1)", "Red, Blue's move awaited (node 2)");
    // CPU time shorter than a tick can show in the milliseconds column while the ticks column
    // still reads 0.
    std::printf("(goal for the waits: 0 CPU, 0 wake-ups; CPU ticks are 1/%ld s)\n",
                clock_ticks_per_second());
    return 0;
}

namespace {

// One match of the crowd, driven a key at a time as the lines answer.
struct Table {
    std::unique_ptr<Caller> blue, red;
    // Red's node is this number plus one.
    int blue_node = 0;
    // Carried from turn to turn, as both sides' moves go through the same cell.
    Cell cursor;
    std::vector<TurnKey> keys;  // of the turn being typed
    std::size_t next_key = 0;
    std::size_t key_from = 0;           // the mover's output position of the key last typed
    std::size_t turn_from[2] = {0, 0};  // positions when the turn's jump was confirmed
    char mover = 0;
    int moves = 0;
    bool over = false;
    // Index 0 is Blue and 1 is Red, here and in the other pairs. Steps 0 to 2 await a text on the
    // screen, and step 3 awaits the end of the run.
    int leave_step[2] = {0, 0};
    std::size_t leave_from[2] = {0, 0};
    // Stays at -1 until the run has ended; finished() relies on that.
    int exit_code[2] = {-1, -1};
};

// Takes a caller at the game's end the normal way out: the tally, the Hall of Fame, the exit
// screen; true once its run has ended.
bool leave_step(Caller& c, int& step, std::size_t& from, int& exit_code) {
    // Does at most one step per call and returns at once when the awaited text has not come, so
    // one slow line does not hold up the other tables.
    switch (step) {
        case 0:
        case 1:
        case 2: {
            const std::string_view awaited = step == 2 ? GOODBYE : ANY_KEY_PROMPT;
            if (c.output().find(awaited, from) == std::string::npos) {
                return false;
            }
            // The mark moves past all output read so far. Otherwise step 1 would find the prompt
            // that step 0 has already answered and type its key too early.
            from = c.output().size();
            c.run().type(" ");
            ++step;
            return false;
        }
        default:
            // A negative result means that the run has not ended yet, and the next call asks
            // again.
            exit_code = c.run().wait_exit(0);
            return exit_code >= 0;
    }
}

// Goes on with a table as far as its lines allow without waiting. False, with `why` said, when
// the lines showed something the match should not.
bool advance(Table& t, std::string& why) {
    Caller* lines[2] = {t.blue.get(), t.red.get()};
    // The two sides leave independently, each with its own step and mark. The result of leave_step
    // is not needed here, because exit_code records the same thing.
    if (t.over) {
        for (int i = 0; i < 2; ++i) {
            if (t.exit_code[i] < 0) {
                leave_step(*lines[i], t.leave_step[i], t.leave_from[i], t.exit_code[i]);
            }
        }
        return true;
    }
    // An empty `keys` means that no turn is being typed. The next one starts only when both lines
    // have shown the end of the last; before the first move turn_from is 0, so the whole output is
    // searched.
    if (t.keys.empty()) {
        if (!t.blue->turn_ended(t.turn_from[0]) || !t.red->turn_ended(t.turn_from[1])) {
            return true;
        }
        if (t.blue->game_ended(t.turn_from[0]) && t.red->game_ended(t.turn_from[1])) {
            t.over = true;
            t.leave_from[0] = t.turn_from[0];
            t.leave_from[1] = t.turn_from[1];
            // Calls itself once with `over` set, so that the way out begins in the same pass
            // instead of after another read.
            return advance(t, why);
        }
        if (t.blue->game_ended(t.turn_from[0]) || t.red->game_ended(t.turn_from[1])) {
            return true;  // the other line's end is on its way
        }
        const char side = t.blue->parked_side();
        if (side == 0 || t.red->parked_side() != side) {
            why = "the two lines of a match do not show the same side to move";
            return false;
        }
        Caller& mover = side == 'B' ? *t.blue : *t.red;
        t.keys = first_jump_keys(mover, side, t.cursor);
        if (t.keys.empty()) {
            why = "no jump on the mover's screen";
            return false;
        }
        // Starts the turn with its first key. key_from is taken before typing, so that answered()
        // looks only at what this key brings.
        t.mover = side;
        t.next_key = 0;
        t.key_from = mover.output().size();
        mover.run().type(t.keys[0].bytes);
        return true;
    }
    Caller& mover = t.mover == 'B' ? *t.blue : *t.red;
    // One key is under way at a time: the next is not sent until the mover's line has answered
    // this one.
    if (!answered(mover, t.mover, t.keys[t.next_key], t.key_from)) {
        return true;
    }
    ++t.next_key;
    if (t.next_key == t.keys.size()) {
        // Clearing the keys marks the turn as typed. The call below then checks both lines for its
        // end, and may begin the next turn straight away.
        t.keys.clear();
        ++t.moves;
        return advance(t, why);
    }
    // True when the key about to be typed is the turn's last. With four keys that is when next_key
    // becomes 3. Both marks must be set before that key goes out, or part of the response could
    // fall before them and the turn's end be missed.
    if (t.next_key + 1 == t.keys.size()) {
        t.turn_from[0] = t.blue->output().size();
        t.turn_from[1] = t.red->output().size();
    }
    t.key_from = mover.output().size();
    mover.run().type(t.keys[t.next_key].bytes);
    return true;
}

bool finished(const Table& t) {
    return t.exit_code[0] >= 0 && t.exit_code[1] >= 0;
}

}  // namespace

// One thread drives all the tables: each pass lets every table advance as far as its output
// allows, then reads the open lines together. Lobby entry and meeting are done one after another
// beforehand, and play starts once all pairs have met.
int measure_match_crowd(const Options& options) {
    const int count = options.number("matches", 100);
    std::printf(
        "%d matches at once: %d runs in remote mode P1, one game folder and one\n"
        "meeting place, each on its own pseudo-terminal and node; each pair meets in the\n"
        "lobby, plays a whole game (each move the mover's first legal jump, speed mode\n"
        "off), and both leave the normal way (tally, Hall of Fame, exit screen).\n",
        count, 2 * count);
    RunFolder folder(options);
    MeetingFolder meeting;
    std::vector<Table> tables(static_cast<std::size_t>(count));
    std::vector<Caller*> all;
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        Table& t = tables[static_cast<std::size_t>(i)];
        // Gives each pair two neighbouring nodes: table 0 has 1 and 2, table 99 has 199 and 200,
        // so no node is used twice.
        t.blue_node = 2 * i + 1;
        t.blue = std::make_unique<Caller>(match_launch(options, folder, meeting, t.blue_node));
        t.red = std::make_unique<Caller>(match_launch(options, folder, meeting, t.blue_node + 1));
        // Blue is added before Red, so even places in `all` are Blue and odd ones Red. The naming
        // below depends on this: place 5 becomes Bob003.
        all.push_back(t.blue.get());
        all.push_back(t.red.get());
    }
    std::string why;
    char name[32];
    for (std::size_t i = 0; i < all.size(); ++i) {
        std::snprintf(name, sizeof name, "%s%03zu", i % 2 == 0 ? "Ann" : "Bob", i / 2 + 1);
        if (!to_lobby(*all[i], name, why)) {
            std::printf("FAILED: %s\n", why.c_str());
            return 1;
        }
    }
    const double lobby_s = std::chrono::duration<double>(Clock::now() - start).count();
    for (Table& t : tables) {
        if (!meet(*t.blue, t.blue_node, *t.red, why)) {
            std::printf("FAILED: match on node %d: %s\n", t.blue_node, why.c_str());
            return 1;
        }
    }
    const double met_s = std::chrono::duration<double>(Clock::now() - start).count();
    // The five minutes cover play and leaving, not the lobby or the meeting.
    const auto deadline = Clock::now() + std::chrono::minutes(5);
    for (;;) {
        bool all_done = true;
        for (Table& t : tables) {
            if (!advance(t, why)) {
                std::printf("FAILED: match on node %d: %s\n", t.blue_node, why.c_str());
                return 1;
            }
            all_done = all_done && finished(t);
        }
        if (all_done) {
            break;
        }
        if (Clock::now() > deadline) {
            int unfinished = 0;
            for (const Table& t : tables) {
                unfinished += finished(t) ? 0 : 1;
            }
            std::printf("FAILED: %d matches not finished after 5 minutes\n", unfinished);
            return 1;
        }
        std::vector<Caller*> open;
        for (const Table& t : tables) {
            for (int i = 0; i < 2; ++i) {
                // Leaves out runs that have ended and those at step 3, which have had their last
                // key and are waited for by exit code alone.
                if (t.exit_code[i] < 0 && !(t.over && t.leave_step[i] == 3)) {
                    open.push_back(i == 0 ? t.blue.get() : t.red.get());
                }
            }
        }
        if (open.empty() || !read_callers(open, 5)) {
            if (open.size() < all.size()) {
                // With no descriptors poll is a plain 1 ms sleep. It keeps the loop from spinning
                // when some lines are no longer read and the others bring nothing.
                poll(nullptr, 0, 1);
            }
        }
    }
    const double all_s = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> moves;
    int failures = 0;
    for (const Table& t : tables) {
        moves.push_back(t.moves);
        // Counts runs, not matches, so one table can add 2.
        failures += (t.exit_code[0] != 0 ? 1 : 0) + (t.exit_code[1] != 0 ? 1 : 0);
    }
    std::printf("  all %d at the lobby           %s s after the start\n", 2 * count,
                fixed(lobby_s, 2).c_str());
    std::printf("  all %d matches met            %s s\n", count, fixed(met_s, 2).c_str());
    std::printf("  all games played, all ended   %s s (wall time, start to the last exit)\n",
                fixed(all_s, 2).c_str());
    std::printf("  moves per game                %s to %s, median %s\n",
                fixed(percentile(moves, 0.0), 0).c_str(), fixed(percentile(moves, 1.0), 0).c_str(),
                fixed(median(moves), 0).c_str());
    std::printf("  runs that ended other than 0  %d of %d\n", failures, 2 * count);
    // What the kernel counted for every run, start to exit.
    double user_s = 0;
    double system_s = 0;
    for (const Table& t : tables) {
        for (Caller* line : {t.blue.get(), t.red.get()}) {
            // All runs have ended by now, as the loop above leaves only when every table has both
            // exit codes. Seconds and microseconds are joined: 1 s and 250000 us give 1.25.
            const rusage& used = line->run().usage();
            user_s += static_cast<double>(used.ru_utime.tv_sec) +
                      static_cast<double>(used.ru_utime.tv_usec) / 1e6;
            system_s += static_cast<double>(used.ru_stime.tv_sec) +
                        static_cast<double>(used.ru_stime.tv_usec) / 1e6;
        }
    }
    std::printf("  CPU of all %d runs            %s s (user %s s, system %s s)\n", 2 * count,
                fixed(user_s + system_s, 2).c_str(), fixed(user_s, 2).c_str(),
                fixed(system_s, 2).c_str());
    return failures == 0 ? 0 : 1;
}

// Brings three games to the same number of turns, one played by two runs and two by a single run
// each, and keeps all four processes alive until they are sampled together.
int measure_match_memory(const Options& options) {
    const int turns = options.number("turns", 10);
    std::printf(
        "Memory of a run in a match beside runs where two play at one keyboard, remote\n"
        "P1, each after the same %d turns of its game (first legal jumps):\n",
        turns);
    std::printf("%-46s %10s %8s %11s\n", "run", "VmHWM kB", "RSS kB", "private kB");
    RunFolder folder(options);
    MeetingFolder meeting;
    std::unique_ptr<Caller> blue, red;
    std::string why;
    Cell match_cursor, lobby_cursor, plain_cursor;
    Caller at_lobby(match_launch(options, folder, meeting, 3));
    Launch plain_launch = program_launch(options, folder, {"P1"});
    // The assignment replaces the whole environment of this launch. Unlike the others it does not
    // come from match_launch, so it is given no meeting folder.
    plain_launch.environment = {{"TANGORYL_NODE", "4"}};
    Caller plain(plain_launch);
    // Takes one run to Blue's first Move prompt with both players on its line. The two ways in
    // differ up to the question for player two's name and are the same from there on.
    const auto two_at_one_keyboard = [&](Caller& c, bool from_lobby) {
        if (from_lobby) {
            if (!to_lobby(c, "Cy", why)) {
                return false;
            }
            c.run().type("k");
        } else {
            if (!c.run().wait_for(START_PROMPT, WAIT_MS)) {
                why = "no start prompt";
                return false;
            }
            c.run().type(" \r2");
            if (!c.run().wait_for("Player one's name:", WAIT_MS)) {
                why = "no name asked";
                return false;
            }
            c.run().type("Cy\r");
        }
        if (!c.run().wait_for("Player two's name:", WAIT_MS)) {
            why = "no second name asked";
            return false;
        }
        c.run().type("Di\r");
        // The comma expression sets `why` when the wait fails and still yields false, so the
        // lambda returns the outcome in one statement.
        return wait_until(
                   {&c}, [&] { return c.parked_side() == 'B'; }, WAIT_MS) ||
               (why = "no Move prompt", false);
    };
    // The steps run in this order and stop at the first failure. Each game has its own cursor, and
    // in the one-keyboard games the same caller is passed for both sides.
    if (!new_match(options, folder, meeting, blue, red, why) ||
        !play_turns({blue.get(), red.get()}, *blue, *red, match_cursor, turns, why) ||
        !two_at_one_keyboard(at_lobby, true) ||
        !play_turns({&at_lobby}, at_lobby, at_lobby, lobby_cursor, turns, why) ||
        !two_at_one_keyboard(plain, false) ||
        !play_turns({&plain}, plain, plain, plain_cursor, turns, why)) {
        std::printf("FAILED: %s\n", why.c_str());
        return 1;
    }
    // Reads what is still coming on all four lines, so that the samples are taken after the last
    // drawing.
    idle_for({blue.get(), red.get(), &at_lobby, &plain}, 0.2);
    const struct {
        const char* name;
        Caller* caller;
    } rows[] = {{"match, Blue (waited to be joined)", blue.get()},
                {"match, Red (joined)", red.get()},
                {"two at one keyboard, matches on (K)", &at_lobby},
                {"two at one keyboard, matches off", &plain}};
    bool ok = true;
    for (const auto& r : rows) {
        const MemorySample m = sample_memory(r.caller->run().pid());
        std::printf("%-46s %10lld %8lld %11lld\n", r.name, static_cast<long long>(m.peak_rss_kb),
                    static_cast<long long>(m.rss_kb), static_cast<long long>(m.private_kb));
        // A sample that failed or shows no peak makes the measurement return 1, but the remaining
        // rows are still printed.
        ok = ok && m.ok && m.peak_rss_kb > 0;
    }
    return ok ? 0 : 1;
}

int measure_match_end(const Options& options) {
    const int repetitions = options.number("reps", 10);
    std::printf(
        "One side of a match gone: from the kill or the hang-up of one run (at Blue's\n"
        "first Move prompt) to the other line's receiving the text that says so;\n"
        "remote P1, runs of each: %d.\n",
        repetitions);
    std::printf("%-44s %10s %10s  %s\n", "the side gone, and how", "median ms", "max ms",
                "the other line is told");
    enum class How { kill, hang_up_signal, hang_up_line };
    // `blue` says which side goes, and `told` is the text after that side's name: a killed run is
    // reported as having left, a closed line as having hung up.
    const struct {
        const char* name;
        How how;
        bool blue;
        const char* told;
    } cases[] = {
        {"Blue (to move), SIGKILL", How::kill, true, " has left the game."},
        {"Red (waiting), SIGKILL", How::kill, false, " has left the game."},
        {"Blue, hang-up (controlling terminal)", How::hang_up_signal, true, " has hung up."},
        {"Red, hang-up (controlling terminal)", How::hang_up_signal, false, " has hung up."},
        {"Blue, hang-up (line end only)", How::hang_up_line, true, " has hung up."},
        {"Red, hang-up (line end only)", How::hang_up_line, false, " has hung up."},
    };
    RunFolder folder(options);
    for (const auto& c : cases) {
        std::vector<double> ms;
        const std::string told = std::string(c.blue ? "Ann" : "Bob") + c.told;
        for (int i = 0; i < repetitions; ++i) {
            // A new meeting folder for each repetition keeps traces of the side that went away out
            // of the next match.
            MeetingFolder meeting;
            std::unique_ptr<Caller> blue, red;
            std::string why;
            const bool line_only = c.how == How::hang_up_line;
            // Only the side about to go is started without a controlling terminal, and only in the
            // line-end cases. For "Blue, hang-up (line end only)" the two arguments are false and
            // true.
            if (!new_match(options, folder, meeting, blue, red, why, !(line_only && c.blue),
                           !(line_only && !c.blue))) {
                std::printf("FAILED: %s\n", why.c_str());
                return 1;
            }
            Caller& gone = c.blue ? *blue : *red;
            Caller& other = c.blue ? *red : *blue;
            // Reads both lines for 20 ms, so that drawing left from the meeting lies before the
            // mark below.
            idle_for({blue.get(), red.get()}, 0.02);
            const std::size_t from = other.output().size();
            const auto start = Clock::now();
            if (c.how == How::kill) {
                // SIGKILL cannot be caught, so the killed run has no chance to send a farewell;
                // the other side has to learn of the loss in another way.
                kill(gone.run().pid(), SIGKILL);
            } else {
                // Both kinds of hang-up use the same call. The difference was made at launch: with
                // a controlling terminal the kernel also sends SIGHUP, without one the run sees
                // just the end of its line.
                gone.run().hang_up();
            }
            // The search starts at the mark, so earlier text on this line cannot satisfy it. The
            // time stored below includes the harness's own reading and matching.
            if (!other.run().wait_for(told, WAIT_MS, from)) {
                std::printf("FAILED: %s: the other line was not told \"%s\"\n", c.name,
                            told.c_str());
                return 1;
            }
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        std::printf("%-44s %10s %10s  \"%s\"\n", c.name, fixed(median(ms), 2).c_str(),
                    fixed(percentile(ms, 1.0), 2).c_str(), told.c_str());
    }
    // The goal is printed for the reader and not enforced: slow times still return 0, while a
    // missing message returns 1 above.
    std::printf("(goal: within 100 ms)\n");
    return 0;
}

}  // namespace bench

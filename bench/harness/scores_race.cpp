// Runs that reach the Hall of Fame at the same moment in one folder: every caller quits at the
// same instant, each with a total that beats the prepared table, and SCORES.DAT must come out
// whole with every entry that qualifies, in the order the runs saved.
#include <poll.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>

#include "drive.h"
#include "hall_of_fame/score_file.h"
#include "hall_of_fame/scores.h"
#include "hall_of_fame/stored_form.h"
#include "measurements.h"

namespace bench {
namespace {

using hall_of_fame::HOF_PLACES;
using hall_of_fame::Table;

constexpr std::string_view QUIT_QUESTION = "Quit. Are you sure? ";
// The new entry's row of the Hall of Fame screen: blinking white on blue.
constexpr std::string_view NEW_ENTRY_COLOUR = "\x1b[5;1;37;44m";

std::string run_name(int i) {
    const int n = (i + 1) % 100;
    return "Run" + std::to_string(n / 10) + std::to_string(n % 10);
}

// Ten places that any total of 0 or more beats: scores -1 to -10.
std::string prepared_table() {
    Table table;
    hall_of_fame::reset_scores(table);
    for (int i = 0; i < HOF_PLACES; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "Old%02d", i + 1);
        table.hof_name[i] = hall_of_fame::HofName(name);
        table.hof_score[i] = static_cast<std::int16_t>(-(i + 1));
        table.hof_level[i] = 1;
    }
    return hall_of_fame::encode_scores(table);
}

std::string file_content(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

// The place (1-10) and name that a run's Hall of Fame screen shows blinking, or place 0.
std::pair<int, std::string> new_entry_shown(const std::string& output, std::size_t from) {
    const auto at = output.find(NEW_ENTRY_COLOUR, from);
    if (at == std::string::npos || at + NEW_ENTRY_COLOUR.size() + 16 > output.size()) {
        return {0, ""};
    }
    // " %2.1i  %-11.11s ...": the place in two columns after a blank, the name after two more.
    const std::size_t text = at + NEW_ENTRY_COLOUR.size();
    return {std::atoi(output.substr(text + 1, 2).c_str()), trimmed(output.substr(text + 5, 11))};
}

struct RoundResult {
    std::vector<double> ms;  // release to each run's Hall of Fame prompt
    std::string file_system;
    std::string other_files;  // what else the runs left in the folder: a lock file, say
    bool ok = false;
};

bool race(const Options& options, int count, RoundResult& result, std::string& why) {
    RunFolder folder(options);
    result.file_system = folder.file_system();
    const std::string scores_path = folder.path() + "/" + hall_of_fame::SCORES_FILE;
    { std::ofstream(scores_path, std::ios::binary) << prepared_table(); }
    std::vector<std::unique_ptr<PtyProcess>> runs;
    runs.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        runs.push_back(std::make_unique<PtyProcess>(program_launch(options, folder, {"P2"})));
    }
    for (int i = 0; i < count; ++i) {
        if (!start_one_player_game(*runs[static_cast<std::size_t>(i)], run_name(i), why)) {
            return false;
        }
    }
    for (auto& run : runs) {
        if (!run->wait_for(MOVE_PROMPT, WAIT_MS)) {
            why = "a run did not reach its Move prompt";
            return false;
        }
        run->type("q");
    }
    for (auto& run : runs) {
        if (!run->wait_for(QUIT_QUESTION, WAIT_MS)) {
            why = "a run did not ask whether to quit";
            return false;
        }
        run->settle(20, WAIT_MS);
    }

    // All answer Yes at once; each then saves the table and shows the Hall of Fame.
    std::vector<std::size_t> released;
    const auto release = Clock::now();
    for (auto& run : runs) {
        released.push_back(run->output().size());
        run->type("y");
    }
    std::vector<bool> done(runs.size(), false);
    result.ms.assign(runs.size(), 0);
    std::size_t left = runs.size();
    std::vector<pollfd> fds;
    fds.reserve(runs.size());
    for (const auto& run : runs) {
        fds.push_back({run->master(), POLLIN, 0});
    }
    while (left > 0) {
        if (Clock::now() - release > std::chrono::milliseconds(WAIT_MS)) {
            why = "a run did not show the Hall of Fame";
            return false;
        }
        poll(fds.data(), fds.size(), 100);
        const auto now = Clock::now();
        for (std::size_t i = 0; i < runs.size(); ++i) {
            if (done[i] || (fds[i].revents & POLLIN) == 0) {
                continue;
            }
            runs[i]->drain();
            if (runs[i]->output().find(ANY_KEY_PROMPT, released[i]) != std::string::npos) {
                done[i] = true;
                result.ms[i] = std::chrono::duration<double, std::milli>(now - release).count();
                --left;
            }
        }
    }

    // What each run showed as its own new entry; then out through the exit screen.
    std::vector<std::pair<int, std::string>> shown;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        shown.push_back(new_entry_shown(runs[i]->output(), released[i]));
    }
    for (auto& run : runs) {
        const std::size_t from = run->output().size();
        run->type(" ");
        if (!run->wait_for(ANY_KEY_PROMPT, WAIT_MS, from)) {
            why = "a run did not show the exit screen";
            return false;
        }
        run->type(" ");
    }
    for (auto& run : runs) {
        const int code = run->wait_exit(WAIT_MS);
        if (code != 0) {
            why = "a run ended with " +
                  (code < 0 ? std::string("no exit") : "exit code " + std::to_string(code));
            return false;
        }
    }

    // The file: whole (it reads back into a table that writes the very same bytes) and holding
    // the first ten totals saved, in the order of saving, over the prepared places.
    const std::string stored = file_content(scores_path);
    const Table table = hall_of_fame::decode_scores(stored);
    if (hall_of_fame::encode_scores(table) != stored) {
        why = "SCORES.DAT is not whole (" + std::to_string(stored.size()) + " bytes)";
        return false;
    }
    const int entered = std::min(count, HOF_PLACES);
    std::set<std::string> names;
    for (int i = 0; i < HOF_PLACES; ++i) {
        const std::string name(table.hof_name[i].text());
        if (i < entered) {
            if (table.hof_score[i] != 0 || name.compare(0, 3, "Run") != 0 ||
                !names.insert(name).second) {
                why = "place " + std::to_string(i + 1) + " holds " + name + " with " +
                      std::to_string(table.hof_score[i]) + ": a total was lost";
                return false;
            }
        } else if (table.hof_score[i] != -(i - entered + 1)) {
            why = "place " + std::to_string(i + 1) + " is not the old place below the new ones";
            return false;
        }
    }
    // Each run that entered saw itself at the place where the file now has it: the saves took
    // turns, each on the table the one before had left.
    int places_shown = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const auto& [place, name] = shown[i];
        if (place == 0) {
            continue;
        }
        ++places_shown;
        const std::string holder(table.hof_name[place - 1].text());
        if (place > entered || name != run_name(static_cast<int>(i)) ||
            holder != run_name(static_cast<int>(i))) {
            why = run_name(static_cast<int>(i)) + " was shown at place " + std::to_string(place) +
                  ", which the file gives to " + holder;
            return false;
        }
    }
    if (places_shown != entered) {
        why = std::to_string(places_shown) + " runs were shown a new entry, " +
              std::to_string(entered) + " entered";
        return false;
    }
    // A save's temporary file must not outlive it; other files (a lock file) are reported.
    for (const std::string& file : folder.files()) {
        if (file.find(".DOC") != std::string::npos || file == hall_of_fame::SCORES_FILE) {
            continue;
        }
        if (file.find(".tmp") != std::string::npos) {
            why = "a save's temporary file was left in the folder: " + file;
            return false;
        }
        result.other_files += (result.other_files.empty() ? "" : ", ") + file;
    }
    result.ok = true;
    return true;
}

}  // namespace

int measure_scores(const Options& options) {
    const int count = options.number("runs", 20);
    const int rounds = options.number("rounds", 3);
    std::printf(
        "%d runs in one folder answer Yes to \"Quit. Are you sure?\" at the same moment\n"
        "(remote P2, one-player games, each with its own name): each enters its total of\n"
        "0 against a prepared SCORES.DAT of scores -1 to -10: the first ten to take the\n"
        "file enter below each other and push the old places out. Rounds: %d.\n",
        count, rounds);
    std::printf("%-6s %10s %10s %10s  %s\n", "round", "first ms", "median ms", "last ms",
                "SCORES.DAT");
    bool ok = true;
    std::string file_system;
    std::string other_files;
    for (int round = 1; round <= rounds; ++round) {
        RoundResult r;
        std::string why;
        const bool raced = race(options, count, r, why);
        file_system = r.file_system;
        other_files = r.other_files;
        if (!raced) {
            std::printf("%-6d FAILED: %s\n", round, why.c_str());
            ok = false;
            continue;
        }
        const double last = percentile(r.ms, 1.0);
        std::printf("%-6d %10s %10s %10s  whole, %d of %d entered in save order, none lost\n",
                    round, fixed(r.ms.front(), 1).c_str(), fixed(median(r.ms), 1).c_str(),
                    fixed(last, 1).c_str(), std::min(count, HOF_PLACES), count);
    }
    // The same way through the Hall of Fame by one run alone, for comparison.
    std::vector<double> alone;
    for (int i = 0; i < 5 && ok; ++i) {
        RoundResult r;
        std::string why;
        if (!race(options, 1, r, why)) {
            std::printf("%-6s FAILED: %s\n", "alone", why.c_str());
            ok = false;
            break;
        }
        alone.push_back(r.ms[0]);
    }
    if (ok) {
        std::printf("%-6s %10s %10s %10s  (one run by itself, 5 times)\n", "alone",
                    fixed(percentile(alone, 0), 1).c_str(), fixed(median(alone), 1).c_str(),
                    fixed(percentile(alone, 1.0), 1).c_str());
    }
    std::printf(
        "(time: from the answers to each run's Hall of Fame screen on its line;\n"
        " the shared folder is on %s; other files the runs left there: %s)\n",
        file_system.c_str(), other_files.empty() ? "none" : other_files.c_str());
    return ok ? 0 : 1;
}

}  // namespace bench

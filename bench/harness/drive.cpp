/*
 * Gives a measurement a temporary folder with copies of the .DOC files, a launch record for the
 * program in it, the keys that bring a run to a game, and the arithmetic of the printed figures.
 * The usual order is a RunFolder, program_launch with its path, a PtyProcess from that, then one
 * of the two set-up functions. The folder must outlive its runs, since its destructor deletes it.
 * A failed set-up returns false with a reason, while a folder that cannot be made throws.
 */
#include "drive.h"

#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace bench {

namespace fs = std::filesystem;

RunFolder::RunFolder(const Options& options) {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tangoryl-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a folder in " + pattern);
    }
    // mkdtemp has replaced the X's in place, so the path is right only from here on.
    path_ = pattern;
    for (const auto& entry : fs::directory_iterator(options.data)) {
        // The comparison is case-sensitive: ".doc" is not copied.
        if (entry.path().extension() == ".DOC") {
            fs::copy_file(entry.path(), fs::path(path_) / entry.path().filename());
        }
    }
}

RunFolder::~RunFolder() {
    // The error_code form does not throw for a failed removal, which in a destructor would end the
    // harness.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::string RunFolder::file_system() const {
    struct statfs about {};
    if (statfs(path_.c_str(), &about) != 0) {
        return "unknown";
    }
    switch (static_cast<unsigned long>(about.f_type)) {
        case 0xEF53:
            return "ext4";
        case 0x58465342:
            return "xfs";
        case 0x9123683E:
            return "btrfs";
        case 0x01021994:
            return "tmpfs";
        case 0x794C7630:
            return "overlayfs";
        default: {
            char name[32];
            std::snprintf(name, sizeof name, "type 0x%lx",
                          static_cast<unsigned long>(about.f_type));
            return name;
        }
    }
}

std::vector<std::string> RunFolder::files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_)) {
        names.push_back(entry.path().filename().string());
    }
    // A directory is listed in no fixed order.
    std::sort(names.begin(), names.end());
    return names;
}

Launch program_launch(const Options& options, const RunFolder& folder,
                      std::vector<std::string> arguments, bool controlling_terminal) {
    Launch launch;
    launch.argv.push_back(options.program);
    launch.argv.insert(launch.argv.end(), arguments.begin(), arguments.end());
    launch.directory = folder.path();
    launch.controlling_terminal = controlling_terminal;
    return launch;
}

bool reach_two_player_game(PtyProcess& run, std::string& why) {
    if (!run.wait_for(START_PROMPT, WAIT_MS)) {
        why = "no start prompt";
        return false;
    }
    // Space at the start prompt, Enter for no instructions, two players, both default names.
    run.type(" \r2\r\r");
    if (!run.wait_for(MOVE_PROMPT, WAIT_MS) || !run.wait_for(BLUE_PARKED, WAIT_MS)) {
        why = "no Move prompt";
        return false;
    }
    run.settle(100, WAIT_MS);
    return true;
}

bool start_one_player_game(PtyProcess& run, const std::string& name, std::string& why) {
    if (!run.wait_for(START_PROMPT, WAIT_MS)) {
        why = "no start prompt";
        return false;
    }
    // Returns once the keys are typed; waiting for the game is left to the caller.
    run.type(" \r1" + name + "\r");
    return true;
}

double percentile(std::vector<double>& values, double fraction) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    // For 10 values, 0.99 gives rank 10, the largest; a fraction of 0 gives rank 0, which the
    // clamp raises to 1.
    const auto rank =
        static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

double median(std::vector<double>& values) {
    // For an even count this is the lower middle value: the second of four.
    return percentile(values, 0.5);
}

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

double line_seconds(double bytes, int bits_per_second) {
    // 960 bytes at 9600 bits per second take 1 second.
    return bytes * 10.0 / bits_per_second;
}

}  // namespace bench

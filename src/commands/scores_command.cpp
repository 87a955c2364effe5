#include "commands/scores_command.h"

#include <algorithm>
#include <optional>

#include "hall_of_fame/scores.h"
#include "hall_of_fame/stored_form.h"
#include "platform/charset.h"
#include "platform/printable.h"
#include "terminal/product.h"

namespace commands {
namespace {

using hall_of_fame::BulletinFormat;

constexpr std::string_view PROGRAM_NAME = "tangoryl-scores";
constexpr std::string_view FORMAT_OPTION = "--format";
constexpr std::string_view REMOVE_OPTION = "--remove";

// A place from 1 to HOF_PLACES written as a plain decimal number.
std::optional<int> place_named(std::string_view text) {
    if (text.empty() || text.size() > 2 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const int place = std::stoi(std::string(text));
    if (place < 1 || place > hall_of_fame::HOF_PLACES) {
        return std::nullopt;
    }
    return place;
}

std::string place_problem(std::string_view value) {
    return std::string(PROGRAM_NAME) + ": --remove takes a place from 1 to " +
           std::to_string(hall_of_fame::HOF_PLACES) + " (it is \"" +
           platform::printable(value, 40) + "\").";
}

// The option's value: attached after '=', or the next argument, which `i` then moves past.
// Nothing when there is none.
std::optional<std::string_view> option_value(std::string_view option, int& i, int argc,
                                             const char* const argv[]) {
    const std::string_view argument = argv[i];
    if (argument == option) {
        if (i + 1 == argc) {
            return std::nullopt;
        }
        return std::string_view(argv[++i]);
    }
    return argument.substr(option.size() + 1);
}

bool is_option(std::string_view argument, std::string_view option) {
    return argument == option || (argument.starts_with(option) && argument.size() > option.size() &&
                                  argument[option.size()] == '=');
}

std::optional<BulletinFormat> format_named(std::string_view name) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    if (lower == "plain") {
        return BulletinFormat::plain;
    }
    if (lower == "ansi") {
        return BulletinFormat::ansi;
    }
    if (lower == "utf-8" || lower == "utf8") {
        return BulletinFormat::utf8;
    }
    return std::nullopt;
}

std::string format_problem(std::string_view value) {
    return std::string(PROGRAM_NAME) + ": --format must be plain, ansi or utf-8 (it is \"" +
           platform::printable(value, 40) + "\").";
}

// Holds the lock of a file for as long as it lives, when one could be had. A change is written
// only under it, as a run of the game saves only under it: a lock file that cannot be used, or
// another process that held the lock past the deadline, leaves the file as it is.
class ScopedLock {
  public:
    ScopedLock(platform::Files& files, const std::string& name)
        : files_(files), status_(files.lock(name)) {}
    ~ScopedLock() {
        if (status_ == platform::LockStatus::held) {
            files_.unlock();
        }
    }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;
    bool held() const { return status_ == platform::LockStatus::held; }
    // The lock file itself could not be opened or made (not another process's hold).
    bool unavailable() const { return status_ == platform::LockStatus::unavailable; }

  private:
    platform::Files& files_;
    platform::LockStatus status_;
};

// "cannot read FILE (Permission denied)": what failed, with the machine's reason when it gave one.
CommandResult failure(const ScoresCommand& command, std::string_view what,
                      const std::string& reason = {}) {
    return {1,
            {},
            std::string(PROGRAM_NAME) + ": cannot " + std::string(what) + " " + command.file +
                (reason.empty() ? std::string() : " (" + reason + ")") + "\n"};
}

// Why a change cannot be written under the lock: its lock file cannot be used (and why), or it
// was not had in time.
CommandResult lock_failure(const ScoresCommand& command, const ScopedLock& lock,
                           const platform::Files& files) {
    if (!lock.unavailable()) {
        return failure(command, "write");
    }
    const std::string reason = files.last_problem();
    return {1,
            {},
            std::string(PROGRAM_NAME) + ": cannot lock " + command.file +
                (reason.empty() ? std::string() : " (" + reason + ")") + "; nothing written\n"};
}

// A name of the table as the table itself is printed in the format: plainly in ASCII, in code
// page 437, or in UTF-8. A control byte, which no name should hold, is never passed on.
std::string name_in(std::string_view name, BulletinFormat format) {
    if (format == BulletinFormat::plain) {
        return platform::printable(name, hall_of_fame::HOF_NAME_FIELD);
    }
    std::string shown(name);
    for (char& c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            c = '?';
        }
    }
    return format == BulletinFormat::utf8 ? platform::cp437_to_utf8(shown) : shown;
}

// Reads, changes and writes the file under one hold of the lock, so that no run's entry made
// meanwhile is lost. A missing file is the default table, which holds no entry to remove: it is
// seen without the lock, whose taking would make a lock file beside it.
CommandResult remove_entry(const ScoresCommand& command, platform::Files& files,
                           const std::string& name, int place) {
    const auto no_entry = [&] {
        return CommandResult{1,
                             {},
                             std::string(PROGRAM_NAME) + ": place " + std::to_string(place) +
                                 " of " + command.file + " holds no entry\n"};
    };
    std::string stored;
    if (files.read(name, stored, hall_of_fame::STORED_MAX) == platform::ReadStatus::missing) {
        return no_entry();
    }
    const ScopedLock lock(files, name);
    if (!lock.held()) {
        return lock_failure(command, lock, files);
    }
    switch (files.read(name, stored, hall_of_fame::STORED_MAX)) {
        case platform::ReadStatus::ok:
            break;
        case platform::ReadStatus::missing:
            return no_entry();
        case platform::ReadStatus::unreadable:
            return failure(command, "read", files.last_problem());
    }
    hall_of_fame::Table table = hall_of_fame::decode_scores(stored);
    const int i = place - 1;
    if (hall_of_fame::is_default_entry(table, i)) {
        return no_entry();
    }
    const std::string removed = "Removed place " + std::to_string(place) + ": " +
                                name_in(table.hof_name[i].text(), command.format) + ", " +
                                std::to_string(table.hof_score[i]) + " points at level " +
                                std::to_string(table.hof_level[i]) + ".\n";
    hall_of_fame::hof_remove(table, i);
    if (!files.replace(name, hall_of_fame::encode_scores(table))) {
        return failure(command, "write", files.last_problem());
    }
    return {0, removed, {}};
}

}  // namespace

std::variant<ScoresCommand, std::string> parse_scores_command(int argc, const char* const argv[]) {
    ScoresCommand command;
    bool file_given = false;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (options_done || argument.empty() || argument.front() != '-') {
            if (file_given) {
                return std::string(SCORES_USAGE);
            }
            command.file = argument;
            file_given = true;
        } else if (argument == "--") {
            options_done = true;
        } else if (argument == "--reset") {
            command.reset = true;
        } else if (argument == "--help" || argument == "-h") {
            command.help = true;
        } else if (argument == "--version") {
            command.version = true;
        } else if (is_option(argument, FORMAT_OPTION)) {
            const std::optional<std::string_view> value =
                option_value(FORMAT_OPTION, i, argc, argv);
            if (!value) {
                return std::string(SCORES_USAGE);
            }
            const std::optional<BulletinFormat> format = format_named(*value);
            if (!format) {
                return format_problem(*value);
            }
            command.format = *format;
        } else if (is_option(argument, REMOVE_OPTION)) {
            const std::optional<std::string_view> value =
                option_value(REMOVE_OPTION, i, argc, argv);
            if (!value) {
                return std::string(SCORES_USAGE);
            }
            const std::optional<int> place = place_named(*value);
            if (!place) {
                return place_problem(*value);
            }
            if (command.remove && *command.remove != *place) {
                return std::string(SCORES_USAGE);  // one entry at a time
            }
            command.remove = place;
        } else {
            return std::string(SCORES_USAGE);
        }
    }
    if (command.file.empty() || (command.reset && command.remove)) {
        return std::string(SCORES_USAGE);
    }
    return command;
}

std::pair<std::string, std::string> folder_and_name(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {".", path};
    }
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

CommandResult run_scores_command(const ScoresCommand& command, platform::Files& files,
                                 const std::string& name) {
    if (command.help) {
        return {0, std::string(SCORES_USAGE) + "\n", {}};
    }
    if (command.version) {
        return {
            0, std::string(PROGRAM_NAME) + " " + std::string(terminal::VERSION_TEXT) + "\n", {}};
    }
    if (command.remove) {
        return remove_entry(command, files, name, *command.remove);
    }
    hall_of_fame::Table table;
    hall_of_fame::reset_scores(table);
    if (command.reset) {
        const ScopedLock lock(files, name);
        if (!lock.held()) {
            return lock_failure(command, lock, files);
        }
        if (!files.replace(name, hall_of_fame::encode_scores(table))) {
            return failure(command, "write", files.last_problem());
        }
        return {};
    }
    // A missing file is seen without the lock, whose taking would make a lock file beside it.
    std::string stored;
    platform::ReadStatus status = files.read(name, stored, hall_of_fame::STORED_MAX);
    if (status == platform::ReadStatus::ok) {
        const ScopedLock lock(files, name);
        status = files.read(name, stored, hall_of_fame::STORED_MAX);
    }
    switch (status) {
        case platform::ReadStatus::ok:
            table = hall_of_fame::decode_scores(stored);
            break;
        case platform::ReadStatus::missing:
            break;
        case platform::ReadStatus::unreadable:
            return failure(command, "read", files.last_problem());
    }
    return {0, hall_of_fame::bulletin(table, command.format), {}};
}

}  // namespace commands

#include "commands/scores_command.h"

#include <algorithm>
#include <optional>

#include "hall_of_fame/scores.h"
#include "hall_of_fame/stored_form.h"
#include "platform/printable.h"

namespace commands {
namespace {

using hall_of_fame::BulletinFormat;

constexpr std::string_view PROGRAM_NAME = "tangoryl-scores";
constexpr std::string_view FORMAT_OPTION = "--format";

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

// Holds the lock of a file for as long as it lives, when one could be had; without one the
// command goes on, as a run of the game does. When another process held it past the deadline,
// nothing is to be written, as in the game.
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
    bool timed_out() const { return status_ == platform::LockStatus::timed_out; }

  private:
    platform::Files& files_;
    platform::LockStatus status_;
};

CommandResult failure(const ScoresCommand& command, std::string_view what) {
    return {
        1,
        {},
        std::string(PROGRAM_NAME) + ": cannot " + std::string(what) + " " + command.file + "\n"};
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
        } else if (argument == FORMAT_OPTION ||
                   argument.starts_with(std::string(FORMAT_OPTION) + "=")) {
            std::string_view value;
            if (argument == FORMAT_OPTION) {
                if (i + 1 == argc) {
                    return std::string(SCORES_USAGE);
                }
                value = argv[++i];
            } else {
                value = argument.substr(FORMAT_OPTION.size() + 1);
            }
            const std::optional<BulletinFormat> format = format_named(value);
            if (!format) {
                return format_problem(value);
            }
            command.format = *format;
        } else {
            return std::string(SCORES_USAGE);
        }
    }
    if (command.file.empty()) {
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
    hall_of_fame::Table table;
    hall_of_fame::reset_scores(table);
    if (command.reset) {
        const ScopedLock lock(files, name);
        if (lock.timed_out() || !files.replace(name, hall_of_fame::encode_scores(table))) {
            return failure(command, "write");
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
            return failure(command, "read");
    }
    return {0, hall_of_fame::bulletin(table, command.format), {}};
}

}  // namespace commands

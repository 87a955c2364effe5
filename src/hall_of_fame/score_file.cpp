#include "hall_of_fame/score_file.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "hall_of_fame/stored_form.h"
#include "terminal/keys.h"
#include "terminal/message_rows.h"
#include "terminal/palette.h"
#include "terminal/screen.h"

namespace hall_of_fame {
namespace {

namespace colour = terminal::colour;

// The file messages, at terminal::FILE_MESSAGE; a save blanks their words.
constexpr std::string_view INITIALIZING_MESSAGE = "     Initializing SCORES.DAT      ";
constexpr std::string_view CANNOT_CREATE_MESSAGE = "     Cannot create SCORES.DAT       ";
constexpr std::string_view CANNOT_READ_MESSAGE = "     Cannot read SCORES.DAT         ";
constexpr std::string_view CANNOT_LOCK_MESSAGE = "     Cannot lock SCORES.DAT         ";
constexpr int FAULT_COLOUR = colour::LIGHT_RED + colour::BLINK;

// The question for a name, with eleven underscores after it that mark the room for the name.
constexpr std::string_view NAME_QUESTION = "Enter your name for the Hall of Fame: ";
constexpr int NAME_LENGTH = 11;
static_assert(terminal::HOF_NAME_COLUMN ==
              terminal::HOF_NAME_QUESTION.column + static_cast<int>(NAME_QUESTION.size()));
static_assert(terminal::HOF_NAME_QUESTION.width ==
              terminal::HOF_NAME_COLUMN + NAME_LENGTH - terminal::HOF_NAME_QUESTION.column);

// When the run's entry cannot be kept, the file message moves up to row 23
// (terminal::ENTRY_NOT_KEPT), above the prompt of the key wait that lets the player read it;
// row 24 is blanked first, where the name question stood.

// Holds the advisory lock of SCORES.DAT for as long as it lives, when one could be had. A run
// whose wait for it ran out once, or that could not use its lock file, does not try again: it
// goes on as one that cannot write. The save of a run that lets its caller go is the run's end
// itself: a signal that comes meanwhile does not cut its wait short.
class FileLock {
  public:
    FileLock(platform::Files& files, std::optional<platform::LockStatus> failed_before,
             Questions questions)
        : files_(files),
          status_(failed_before ? *failed_before
                                : files.lock(SCORES_FILE, questions == Questions::never
                                                              ? platform::LockWait::through_signals
                                                              : platform::LockWait::until_signal)) {
        if (!failed_before && status_ == platform::LockStatus::unavailable) {
            cause_ = files.last_problem();
        }
    }
    ~FileLock() {
        if (status_ == platform::LockStatus::held) {
            files_.unlock();
        }
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    // Nothing is written without the lock.
    bool writes_nothing() const { return status_ != platform::LockStatus::held; }
    bool interrupted() const { return status_ == platform::LockStatus::interrupted; }
    platform::LockStatus status() const { return status_; }
    // Why the lock file cannot be used, when it cannot and this lock tried it.
    const std::string& cause() const { return cause_; }

  private:
    platform::Files& files_;
    platform::LockStatus status_;
    std::string cause_;
};

// Keeps the gravest of what became of the file, and its cause.
void note(ScoresUpdate& update, FileOutcome outcome, std::string_view cause = {}) {
    if (outcome > update.file) {
        update.file = outcome;
        update.cause = cause;
    } else if (outcome == update.file && update.cause.empty()) {
        update.cause = cause;
    }
}

// What the lock's trouble is noted as, and shown.
void note_lock(ScoresUpdate& update, const FileLock& lock) {
    if (lock.status() == platform::LockStatus::unavailable) {
        note(update, FileOutcome::lock_unusable, lock.cause());
    } else if (lock.status() == platform::LockStatus::timed_out) {
        note(update, FileOutcome::lock_timed_out);
    }
}

// The lock failure that the next lock of the call takes over, if any.
std::optional<platform::LockStatus> lock_failure(const ScoresUpdate& update) {
    if (update.file == FileOutcome::lock_timed_out) {
        return platform::LockStatus::timed_out;
    }
    if (update.file == FileOutcome::lock_unusable) {
        return platform::LockStatus::unavailable;
    }
    return std::nullopt;
}

// The message of a file that cannot be read or written, shown on row 24 and kept for the
// notice, with its cause.
struct Fault {
    std::string_view message;
    std::string cause;
};

void show_fault(terminal::Terminal& t, std::string_view message, std::string cause,
                std::optional<Fault>& fault) {
    terminal::show_message(t, terminal::FILE_MESSAGE, FAULT_COLOUR, message);
    fault = Fault{message, std::move(cause)};
}

// save_scores, unless the run has no lock: then the save fails as one that cannot write the
// file, with its message, and nothing is written.
bool save_under(terminal::Terminal& t, platform::Files& files, const FileLock& lock,
                const Table& table, ScoresUpdate& update, std::optional<Fault>& fault) {
    if (lock.writes_nothing()) {
        if (lock.status() == platform::LockStatus::unavailable) {
            show_fault(t, CANNOT_LOCK_MESSAGE, update.cause, fault);
        } else {
            show_fault(t, CANNOT_CREATE_MESSAGE, {}, fault);
        }
        return false;
    }
    if (!save_scores(t, files, table)) {
        const std::string cause = files.last_problem();
        note(update, FileOutcome::cannot_write, cause);
        fault = Fault{CANNOT_CREATE_MESSAGE, cause};
        return false;
    }
    return true;
}

// The file could not be read or written: the player reads it on row 23, with its cause after its
// words when the machine gave one, before the Hall of Fame screen clears it or the run ends.
terminal::Waited<> show_fault_notice(terminal::Terminal& t, std::string_view message,
                                     std::string_view cause, Questions questions,
                                     ScoresUpdate& update) {
    terminal::blank_message(t, terminal::HOF_NAME_QUESTION);
    if (cause.empty()) {
        terminal::show_message(t, terminal::ENTRY_NOT_KEPT, FAULT_COLOUR, message);
    } else {
        const std::size_t first = message.find_first_not_of(' ');
        const std::size_t words = message.find_last_not_of(' ') + 1;
        std::string text(message.substr(first, words - first));
        text += ": ";
        text += cause;
        terminal::blank_message(t, terminal::FAULT_NOTICE);
        terminal::show_centred(t, terminal::FAULT_NOTICE, FAULT_COLOUR, text);
    }
    if (questions == Questions::never) {
        update.notice_unread = true;
        return terminal::Done{};
    }
    return terminal::press_any_key(t);
}

}  // namespace

LoadResult read_scores(platform::Files& files, Table& table) {
    std::string stored;
    switch (files.read(SCORES_FILE, stored, STORED_MAX)) {
        case platform::ReadStatus::ok:
            table = decode_scores(stored);
            return LoadResult::loaded;
        case platform::ReadStatus::missing:
            return LoadResult::missing;
        case platform::ReadStatus::unreadable:
            break;
    }
    return LoadResult::unreadable;
}

LoadResult load_scores(terminal::Terminal& t, platform::Files& files, Table& table) {
    const LoadResult result = read_scores(files, table);
    if (result == LoadResult::missing) {
        terminal::show_message(t, terminal::FILE_MESSAGE, colour::YELLOW, INITIALIZING_MESSAGE);
    } else if (result == LoadResult::unreadable) {
        terminal::show_message(t, terminal::FILE_MESSAGE, FAULT_COLOUR, CANNOT_READ_MESSAGE);
    }
    return result;
}

bool save_scores(terminal::Terminal& t, platform::Files& files, const Table& table) {
    if (!files.replace(SCORES_FILE, encode_scores(table))) {
        terminal::show_message(t, terminal::FILE_MESSAGE, FAULT_COLOUR, CANNOT_CREATE_MESSAGE);
        return false;
    }
    terminal::blank_message(t, terminal::FILE_MESSAGE_WORDS);
    return true;
}

terminal::Waited<HofName> ask_hof_name(terminal::Terminal& t) {
    terminal::show_message(t, terminal::HOF_NAME_QUESTION, colour::LIGHT_BLUE, NAME_QUESTION);
    terminal::put_text(t, colour::DARK_GREY, std::string(NAME_LENGTH, '_'));
    terminal::set_color(t, colour::LIGHT_GREY, colour::BLACK);
    terminal::goto_xy(t, terminal::HOF_NAME_COLUMN, terminal::HOF_NAME_QUESTION.row);
    const terminal::Waited<std::string> typed = terminal::read_line(t, NAME_LENGTH);
    if (!typed) {
        return typed.stop();
    }
    return HofName(*typed);
}

terminal::Waited<bool> hof_claim(terminal::Terminal& t, const Table& table, Contender& run,
                                 Questions questions) {
    if (!hof_qualifies(table, run)) {
        return false;
    }
    // A caller the run knows by name enters under it and is never asked for another.
    if (questions == Questions::asked && !terminal::knows_name(t.caller) && asks_for_name(run)) {
        const terminal::Waited<HofName> name = ask_hof_name(t);
        if (!name) {
            return name.stop();
        }
        run.player_name = *name;
        return !name->empty();
    }
    return true;
}

terminal::Waited<Place> hof_insert(terminal::Terminal& t, Table& table, Contender& run) {
    const terminal::Waited<bool> claims = hof_claim(t, table, run);
    if (!claims) {
        return claims.stop();
    }
    return *claims ? hof_place(table, run) : Place{};
}

ScoresUpdate update_scores(terminal::Terminal& t, platform::Files& files, Table& table,
                           Contender run, Questions questions) {
    ScoresUpdate update;
    std::optional<Fault> fault;  // the last message of a file that cannot be read or written
    reset_scores(table);
    {
        const FileLock lock(files, std::nullopt, questions);
        if (lock.interrupted()) {
            update.place = terminal::signal_stop(t).value_or(terminal::Stop::signalled);
            return update;
        }
        note_lock(update, lock);
        const LoadResult found = load_scores(t, files, table);
        if (found == LoadResult::missing && save_under(t, files, lock, table, update, fault)) {
            note(update, FileOutcome::created);
        } else if (found == LoadResult::unreadable) {
            const std::string cause = files.last_problem();
            note(update, FileOutcome::unreadable, cause);
            fault = Fault{CANNOT_READ_MESSAGE, cause};
        }
        if (lock.status() == platform::LockStatus::unavailable && !fault) {
            show_fault(t, CANNOT_LOCK_MESSAGE, lock.cause(), fault);
        }
    }
    const terminal::Waited<bool> claims = hof_claim(t, table, run, questions);
    if (!claims) {
        update.place = claims.stop();
        return update;
    }
    Place place;
    if (*claims) {
        // Another run may have saved while the name was typed: enter the total into the file as
        // it stands now.
        const FileLock lock(files, lock_failure(update), questions);
        if (lock.interrupted()) {
            update.place = terminal::signal_stop(t).value_or(terminal::Stop::signalled);
            return update;
        }
        note_lock(update, lock);
        reset_scores(table);
        const LoadResult on_disk = read_scores(files, table);
        place = hof_place(table, run);
        if (on_disk == LoadResult::missing || (on_disk == LoadResult::loaded && place)) {
            const bool saved = save_under(t, files, lock, table, update, fault);
            update.kept = saved && place;
            if (saved && on_disk == LoadResult::missing) {
                note(update, FileOutcome::created);
            }
        } else if (on_disk == LoadResult::unreadable) {
            const std::string cause = files.last_problem();
            note(update, FileOutcome::unreadable, cause);
            fault = Fault{CANNOT_READ_MESSAGE, cause};
        }
    }
    if (fault) {
        if (const terminal::Waited<> seen =
                show_fault_notice(t, fault->message, fault->cause, questions, update);
            !seen) {
            update.place = seen.stop();
            return update;
        }
    }
    update.place = place;
    return update;
}

}  // namespace hall_of_fame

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
// whose wait for it ran out once does not wait again: it goes on as one that cannot write. The
// save of a run that lets its caller go is the run's end itself: a signal that comes meanwhile
// does not cut its wait short.
class FileLock {
  public:
    FileLock(platform::Files& files, bool timed_out_before, Questions questions)
        : files_(files),
          status_(timed_out_before
                      ? platform::LockStatus::timed_out
                      : files.lock(SCORES_FILE, questions == Questions::never
                                                    ? platform::LockWait::through_signals
                                                    : platform::LockWait::until_signal)) {}
    ~FileLock() {
        if (status_ == platform::LockStatus::held) {
            files_.unlock();
        }
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    // Nothing is written under a lock whose wait ran out, or a signal cut short.
    bool timed_out() const {
        return status_ == platform::LockStatus::timed_out ||
               status_ == platform::LockStatus::interrupted;
    }
    bool interrupted() const { return status_ == platform::LockStatus::interrupted; }

  private:
    platform::Files& files_;
    platform::LockStatus status_;
};

// Keeps the gravest of what became of the file.
void note(ScoresUpdate& update, FileOutcome outcome) {
    update.file = std::max(update.file, outcome);
}

// save_scores, unless the wait for the lock ran out: then the save fails as one that cannot
// write the file, with its message, and nothing is written.
bool save_under(terminal::Terminal& t, platform::Files& files, const FileLock& lock,
                const Table& table, ScoresUpdate& update) {
    if (lock.timed_out()) {
        terminal::show_message(t, terminal::FILE_MESSAGE, FAULT_COLOUR, CANNOT_CREATE_MESSAGE);
        return false;
    }
    if (!save_scores(t, files, table)) {
        note(update, FileOutcome::cannot_write);
        return false;
    }
    return true;
}

// The entry stands in the table on the screen, but not in the file: the player reads why before
// the Hall of Fame screen clears it.
terminal::Waited<> show_entry_not_kept(terminal::Terminal& t, std::string_view message,
                                       Questions questions) {
    terminal::blank_message(t, terminal::HOF_NAME_QUESTION);
    terminal::show_message(t, terminal::ENTRY_NOT_KEPT, FAULT_COLOUR, message);
    if (questions == Questions::never) {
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
    reset_scores(table);
    {
        const FileLock lock(files, false, questions);
        if (lock.interrupted()) {
            update.place = terminal::signal_stop(t).value_or(terminal::Stop::signalled);
            return update;
        }
        const LoadResult found = load_scores(t, files, table);
        if (found == LoadResult::missing && save_under(t, files, lock, table, update)) {
            note(update, FileOutcome::created);
        } else if (found == LoadResult::unreadable) {
            note(update, FileOutcome::unreadable);
        }
        if (lock.timed_out()) {
            note(update, FileOutcome::lock_timed_out);
        }
    }
    const terminal::Waited<bool> claims = hof_claim(t, table, run, questions);
    if (!claims) {
        update.place = claims.stop();
        return update;
    }
    if (!*claims) {
        update.place = Place{};
        return update;
    }
    // Another run may have saved while the name was typed: enter the total into the file as it
    // stands now. The file's state has been reported already, unless the entry is lost.
    std::optional<std::string_view> not_kept;
    Place place;
    {
        const FileLock lock(files, update.file == FileOutcome::lock_timed_out, questions);
        if (lock.interrupted()) {
            update.place = terminal::signal_stop(t).value_or(terminal::Stop::signalled);
            return update;
        }
        reset_scores(table);
        const LoadResult on_disk = read_scores(files, table);
        place = hof_place(table, run);
        if (on_disk == LoadResult::missing || (on_disk == LoadResult::loaded && place)) {
            if (!save_under(t, files, lock, table, update)) {
                if (place) {
                    not_kept = CANNOT_CREATE_MESSAGE;
                }
            } else if (on_disk == LoadResult::missing) {
                note(update, FileOutcome::created);
            }
        } else if (on_disk == LoadResult::unreadable) {
            note(update, FileOutcome::unreadable);
            if (place) {
                not_kept = CANNOT_READ_MESSAGE;
            }
        }
        if (lock.timed_out()) {
            note(update, FileOutcome::lock_timed_out);
        }
    }
    if (not_kept) {
        if (const terminal::Waited<> seen = show_entry_not_kept(t, *not_kept, questions); !seen) {
            update.place = seen.stop();
            return update;
        }
    }
    update.place = place;
    return update;
}

}  // namespace hall_of_fame

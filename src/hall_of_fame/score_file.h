// SCORES.DAT at the end of a run: read and saved with their messages on row 24, the question for
// a name, and update_scores, which brings the file and the table up to date.
#pragma once

#include <optional>
#include <string>

#include "hall_of_fame/scores.h"
#include "platform/platform.h"
#include "terminal/keys.h"
#include "terminal/terminal.h"

namespace hall_of_fame {

inline constexpr const char* SCORES_FILE = "SCORES.DAT";

enum class LoadResult {
    loaded,      // the file was read, whatever it held
    missing,     // there is no file: it is to be created
    unreadable,  // the file is there but cannot be read: it is left alone
};

// Reads SCORES.DAT into the table, which keeps what it held when there is nothing to read.
LoadResult read_scores(platform::Files& files, Table& table);
// The same, with the row-24 message for a missing or an unreadable file.
LoadResult load_scores(terminal::Terminal& t, platform::Files& files, Table& table);
// Replaces SCORES.DAT with the table as one step; false when that failed (the old file stays).
bool save_scores(terminal::Terminal& t, platform::Files& files, const Table& table);

// Whether the end of a run may ask the caller anything: a run whose caller's time ran out or who
// was idle too long enters its total under the name it knows, and waits for no key.
enum class Questions { asked, never };

// Asks for a Hall of Fame name on row 24: the name typed, empty when none was.
terminal::Waited<HofName> ask_hof_name(terminal::Terminal& t);
// Whether the run enters the table: a qualifying total, and a name when the player kept the
// default one, asked for then, which becomes the run's; a caller the run knows by name is never
// asked, and neither is anyone when there are no questions.
terminal::Waited<bool> hof_claim(terminal::Terminal& t, const Table& table, Contender& run,
                                 Questions questions = Questions::asked);
// hof_claim, then hof_place: where the run's entry went.
terminal::Waited<Place> hof_insert(terminal::Terminal& t, Table& table, Contender& run);

// What became of SCORES.DAT at the end of a run, for the run's log: in rising order of gravity,
// and a run that meets several reports the gravest.
enum class FileOutcome {
    none,            // read, and saved when there was something to save
    created,         // it was missing and has been made
    unreadable,      // it is there but cannot be read, and was left alone
    cannot_write,    // it could not be made or saved
    lock_unusable,   // its lock file cannot be used: nothing was written
    lock_timed_out,  // another process held its lock past the deadline: nothing was written
};

struct ScoresUpdate {
    // Where the entry went, or the Stop of the wait for a key that ended the update.
    terminal::Waited<Place> place = Place{};
    FileOutcome file = FileOutcome::none;
    // Why the file met its gravest outcome, as the machine says it ("Permission denied"); empty
    // when it did not say.
    std::string cause;
    // Whether the file holds the run's entry, when the run made one.
    bool kept = false;
    // A notice that the file could not be read or written stands on row 23 and nobody was asked
    // to press a key after it: the run's end keeps it on the screen for a while.
    bool notice_unread = false;
};

// How long a notice about SCORES.DAT stays on the screen where no key may be asked.
inline constexpr int UNREAD_NOTICE_MS = 4000;

// Brings SCORES.DAT up to date for the end of a run and leaves in the table what it holds:
// loads it (creating a missing one), enters the run's total if it qualifies and saves. The file
// is locked while it is read and written, never while the player types, and the entry goes into
// the file as it stands at the moment of the save. A lock that cannot be had within its
// deadline, or whose lock file cannot be used, makes the file one that cannot be written, for
// the rest of the call: nothing is written, and the lock is not tried again. A signal that asks the
// run to end while it waits for the lock ends the update with its Stop, nothing written; but a save
// with no questions, which a run that lets its caller go makes, waits for the lock to its end and
// finishes. Whenever the file could not be read, locked or written, the notice of it moves up to
// row 23 with its cause and stays there until a key is pressed; when there are no questions
// nothing is waited for, and the result says that the notice is unread.
[[nodiscard]] ScoresUpdate update_scores(terminal::Terminal& t, platform::Files& files,
                                         Table& table, Contender run,
                                         Questions questions = Questions::asked);

}  // namespace hall_of_fame

/*
 * Plays one whole run for a caller and turns the way it ended into an exit status, a goodbye to
 * the other node and log lines. play_run goes through set-up, games, scores and exit screen; a
 * wait yields a value or a Stop, and a Stop that ends the run goes to let_caller_go, which picks
 * the RunEnd. Total and level live in p.settings during play and are copied to p.entered when the
 * score is entered, because the settings are reset afterwards. The league record and the closing
 * log line read that copy, so they must come after enter_scores.
 */
#include "run/program.h"

#include "door/door.h"
#include "door/run_log.h"
#include "game/commands.h"
#include "game/play.h"
#include "hall_of_fame/score_file.h"
#include "hall_of_fame/screen.h"
#include "run/league_run.h"
#include "run/seed.h"
#include "run/setup.h"
#include "run/version_screen.h"
#include "terminal/keys.h"
#include "terminal/limits.h"
#include "terminal/message_rows.h"
#include "terminal/palette.h"
#include "terminal/product.h"
#include "terminal/screen.h"

namespace run {
namespace {

namespace colour = terminal::colour;

constexpr char PORT_DIGITS[] = "1234";

constexpr int END_LINE_COLOUR = colour::YELLOW;

// The caller is let go by the run: the time ran out, or the caller was idle too long.
bool lets_caller_go(terminal::Stop stop) {
    // After these two stops let_caller_go still enters a score and shows a closing line.
    return stop == terminal::Stop::time_up || stop == terminal::Stop::idle;
}

// A one-player run's level after its last game: one lower when Red won it.
void lower_level_after_a_lost_game(Program& p) {
    // A level lost to Red does not count as reached: losing at level 4 leaves 3.
    if (p.settings.players == 1 && p.game.standing.winner == game::PLAYER_RED) {
        --p.settings.level;
    }
}

hall_of_fame::Contender contender_of(const game::RunSettings& settings) {
    // Total and level are taken as they stand now, so any lowering of the level must be done
    // before this is called.
    return {settings.players, settings.total_score, settings.level,
            hall_of_fame::HofName(settings.player_name[game::PLAYER_BLUE].text())};
}

// Enters the run's total into SCORES.DAT and keeps, for the log, what became of it.
hall_of_fame::ScoresUpdate enter_scores(Program& p, hall_of_fame::Questions questions) {
    const game::RunSettings& settings = p.settings;
    hall_of_fame::ScoresUpdate update = hall_of_fame::update_scores(
        p.term, p.platform.files, p.hall_of_fame, contender_of(settings), questions);
    // log_run_end puts these into words later. A second call in the same run overwrites the first
    // outcome.
    p.scores_file = update.file;
    p.scores_cause = update.cause;
    // A stop during the questions leaves p.entered unset and the total in the settings, so
    // let_caller_go can still enter it.
    if (update.place) {
        // A place is told only for an entry that the file keeps.
        const hall_of_fame::Place place = *update.place;
        // Two layers are opened here: the wait gave a value, and the Place inside may still be
        // empty. Index 0 is kept as place 1, and alias_of takes the 1 off again.
        p.entered =
            RunStanding{settings.total_score, settings.level,
                        place && update.kept ? std::optional<int>(*place + 1) : std::nullopt};
    }
    return update;
}

// The log's words for what became of SCORES.DAT, with the machine's cause where it gave one.
std::string scores_problem(hall_of_fame::FileOutcome outcome, const std::string& cause) {
    const std::string why = cause.empty() ? std::string() : " (" + cause + ")";
    switch (outcome) {
        case hall_of_fame::FileOutcome::none:
            break;
        case hall_of_fame::FileOutcome::created:
            return "SCORES.DAT: missing, made anew";
        case hall_of_fame::FileOutcome::unreadable:
            return "SCORES.DAT: cannot read" + why;
        case hall_of_fame::FileOutcome::cannot_write:
            return "SCORES.DAT: cannot create" + why;
        case hall_of_fame::FileOutcome::lock_unusable:
            return "SCORES.DAT: its lock file cannot be used" + why + "; nothing saved";
        case hall_of_fame::FileOutcome::lock_timed_out:
            return "SCORES.DAT: another run held its lock too long; nothing saved";
    }
    // Reached for the outcome none: the empty text tells log_run_end that there is nothing to
    // report.
    return {};
}

// What the other run of a match is told when this one ends first.
nodes::ByeReason bye_reason_of(RunEnd end) {
    switch (end) {
        case RunEnd::line_gone:
            return nodes::ByeReason::hang_up;
        case RunEnd::time_up:
            return nodes::ByeReason::time_up;
        case RunEnd::idle:
            return nodes::ByeReason::idle;
        case RunEnd::finished:
        case RunEnd::quit:
        case RunEnd::signalled:  // the operator's machine ended it: the caller has left
            break;
    }
    return nodes::ByeReason::gone;
}

// The other side ended the match: the caller is told how, and the run goes its normal way out.
terminal::Waited<> tell_match_over(Program& p) {
    // The fall-backs, gone as the reason and Red's name, keep the message whole when there is no
    // pairing or it gives no reason.
    const std::optional<nodes::MatchEnd> why = p.pairing ? p.pairing->ended() : std::nullopt;
    const std::string text = nodes::match_end_text(
        why.value_or(nodes::MatchEnd::gone),
        p.settings.player_name[p.pairing ? p.pairing->side() : game::Side::red].text());
    // The last chat line stays readable on row 23, above the closing line on row 24.
    game::keep_last_chat_line(p.term, p.game.chat);
    return terminal::press_any_key_after(p.term, terminal::MATCH_OVER_LINE, END_LINE_COLOUR, text);
}

void keep_answer(Program& p, league::Answer answer) {
    // The list exists once keep_answers has run; without it the answer is dropped.
    if (p.answers) {
        p.answers->push_back(answer);
    }
}

// Blue's jumps of the game just played go to the answers, then its quit if it was quit.
void keep_game_answers(Program& p, const terminal::Waited<game::GameEnd>& end) {
    if (!p.answers) {
        return;
    }
    // The order is the order of play: this game's jumps, then its quit. The answer to "Continue?"
    // is added later by ask_continue, before the next game's jumps.
    for (const game::Move& move : p.blue_jumps) {
        p.answers->push_back({league::AnswerKind::move, move});
    }
    // The game goes on writing to this same vector, so without the clear the next game would hand
    // over these jumps a second time.
    p.blue_jumps.clear();
    if (end == game::GameEnd::quit) {
        p.answers->push_back({league::AnswerKind::quit, {}});
    }
}

door::LogEnd log_end_of(RunEnd end) {
    switch (end) {
        case RunEnd::finished:
            break;
        case RunEnd::quit:
            return door::LogEnd::quit;
        case RunEnd::line_gone:
            return door::LogEnd::hang_up;
        case RunEnd::time_up:
            return door::LogEnd::time;
        case RunEnd::idle:
            return door::LogEnd::idle;
        case RunEnd::signalled:
            return door::LogEnd::signalled;
    }
    return door::LogEnd::normal;
}

}  // namespace

std::optional<terminal::Mode> parse_command_line(int argc, const char* const argv[]) {
    if (argc > 2) {
        return std::nullopt;
    }
    if (argc < 2) {
        return terminal::Mode{};
    }
    const char* argument = argv[1];
    if (argument[0] != 'p' && argument[0] != 'P') {
        return std::nullopt;
    }
    for (int port = 1; port <= 4; ++port) {
        // "P3" gives port 3. A lone "p" is refused: the character after it is the string's closing
        // zero, which matches none of the digits.
        if (argument[1] == PORT_DIGITS[port - 1]) {
            return terminal::Mode{static_cast<std::int16_t>(port)};
        }
    }
    return std::nullopt;
}

int usage_error(terminal::Terminal& t) {
    terminal::new_lines(t, 3);
    terminal::put_text(t, colour::YELLOW, "Incorrect parameter specification");
    terminal::new_line(t);
    terminal::put_text(t, colour::LIGHT_GREY, "Please read SETUP.DOC for proper usage.");
    terminal::new_lines(t, 3);
    terminal::flush(t);
    return 1;
}

int run(Program& p) {
    const RunEnd end = play_run(p);
    // Said before the flush and the file work below, so the other node need not wait for them. The
    // pairing stays in place because log_match_of reads it afterwards.
    if (p.pairing) {
        p.pairing->say_goodbye(bye_reason_of(end));
    }
    const int status = end_run(p, end);
    // Does nothing when show_hall_of_fame has already written the record. It is needed for a run
    // that ended before that point, such as one stopped in the middle of a game.
    log_if_any(p, write_league_record(p));
    log_run_end(p, end);
    return status;
}

RunEnd ended_by(terminal::Stop stop) {
    switch (stop) {
        case terminal::Stop::line_gone:
            break;
        case terminal::Stop::time_up:
            return RunEnd::time_up;
        case terminal::Stop::idle:
            return RunEnd::idle;
        case terminal::Stop::match_over:
            // The match's end is the game's, and the run goes its normal way out after it.
            return RunEnd::finished;
        case terminal::Stop::signalled:
            return RunEnd::signalled;
    }
    // line_gone leaves the switch to end here, so a value outside the enum would also count as a
    // lost line.
    return RunEnd::line_gone;
}

int exit_status(RunEnd end) {
    switch (end) {
        case RunEnd::finished:
        case RunEnd::quit:
            return 0;
        case RunEnd::line_gone:
        case RunEnd::signalled:
            break;
        case RunEnd::time_up:
            return 2;
        case RunEnd::idle:
            return 3;
    }
    return 1;
}

RunEnd play_run(Program& p) {
    platform::Platform& machine = p.platform;
    // A first seed for the whole run. begin_match replaces it for a match between nodes, and
    // join_league for a one-player league run.
    machine.random.seed(
        run_seed(machine.clock.now_seconds(), machine.process.id(), machine.clock.steady_ns()));
    if (const terminal::Waited<> set_up = intro_and_setup(p); !set_up) {
        return let_caller_go(p, set_up.stop());
    }
    // Must follow the set-up, which settles the number of players, and come before main_loop,
    // which deals from the seed set here.
    log_if_any(p, join_league(p));
    p.settings.level = 1;
    terminal::set_color(p.term, colour::LIGHT_GREY, colour::BLACK);
    terminal::clear_screen(p.term);
    const terminal::Waited<game::GameEnd> played = main_loop(p);
    // The other side ending the match does not end this run: the caller is told, then goes on to
    // the Hall of Fame. Any other stop leaves at once through let_caller_go.
    if (played == terminal::Stop::match_over) {
        if (const terminal::Waited<> told = tell_match_over(p); !told) {
            return let_caller_go(p, told.stop());
        }
    } else if (!played) {
        return let_caller_go(p, played.stop());
    }
    // A quit game comes this way too, so its total is entered like that of a finished run.
    if (const terminal::Waited<> seen = show_hall_of_fame(p); !seen) {
        return let_caller_go(p, seen.stop());
    }
    if (const terminal::Waited<> seen = exit_screen(p.term); !seen) {
        return let_caller_go(p, seen.stop());
    }
    // After match_over, played holds a stop and not quit, so that run counts as finished.
    return played == game::GameEnd::quit ? RunEnd::quit : RunEnd::finished;
}

RunEnd let_caller_go(Program& p, terminal::Stop stop) {
    // A lost line or a signal leaves here with no score entered and no closing line, whatever the
    // total is.
    if (!lets_caller_go(stop)) {
        return ended_by(stop);
    }
    game::RunSettings& settings = p.settings;
    bool notice_unread = false;
    // A total still above 0 has not been through show_hall_of_fame to its reset. If time runs out
    // while the caller reads the table, the total is already 0 and nothing is entered twice.
    if (settings.players == 1 && settings.total_score > 0) {
        // Nothing is asked and nothing waited for: the entry cannot stop the run.
        notice_unread = enter_scores(p, hall_of_fame::Questions::never).notice_unread;
        settings.total_score = 0;
    }
    terminal::show_end_line(
        p.term, END_LINE_COLOUR,
        stop == terminal::Stop::time_up ? terminal::TIME_UP_LINE : terminal::IDLE_LINE);
    if (notice_unread) {
        // No key may be asked for: the caller gets a few seconds to read that nothing was saved.
        terminal::flush(p.term);
        // The flush above comes first, so that the notice is not still held in the terminal's
        // buffer while the run sleeps.
        p.platform.clock.sleep_ms(hall_of_fame::UNREAD_NOTICE_MS);
    }
    return ended_by(stop);
}

int end_run(Program& p, RunEnd end) {
    terminal::flush(p.term);
    return exit_status(end);
}

namespace {

door::LogSubject subject_of(const Program& p) {
    const terminal::Caller& caller = p.term.caller;
    return door::LogSubject{caller.node, caller.alias, door::mode_name(p.term.mode)};
}

}  // namespace

void log_if_any(Program& p, std::string_view problem) {
    if (!problem.empty()) {
        log_problem(p, problem);
    }
}

void log_problem(Program& p, std::string_view problem) {
    door::write_log_line(
        p.log, p.platform.files,
        door::problem_line(door::log_time(p.platform.clock.now_seconds()), subject_of(p), problem));
}

void log_run_start(Program& p) {
    door::write_log_line(
        p.log, p.platform.files,
        door::start_line(door::log_time(p.platform.clock.now_seconds()), subject_of(p)));
}

bool log_refused_start(Program& p, std::string_view problem) {
    return door::log_refusal(p.log, p.platform.files, p.platform.clock, subject_of(p), problem);
}

std::string_view match_end_word(nodes::MatchEnd why) {
    switch (why) {
        case nodes::MatchEnd::quit:
            return "quit";
        case nodes::MatchEnd::hang_up:
            return "hang-up";
        case nodes::MatchEnd::time_up:
            return "time";
        case nodes::MatchEnd::idle:
            return "idle";
        case nodes::MatchEnd::gone:
            break;
        case nodes::MatchEnd::broken:
            return "broken";
        case nodes::MatchEnd::unanswered:
            return "unanswered";
    }
    return "gone";
}

// The match the run played, as its log line tells it: who ended it and how.
std::optional<door::LogMatch> log_match_of(const Program& p, RunEnd end) {
    // A pairing whose other side never gave its details has no name to log, so it is told as no
    // match.
    if (!p.pairing || !p.pairing->other()) {
        return std::nullopt;
    }
    // Starts as ended by the caller. The branches for a signal and for the caller's own leaving
    // change only how.
    door::LogMatch match{p.pairing->other()->name, p.pairing->other()->node, "", "caller"};
    // Tested before this run's own end, because match_over has already become RunEnd::finished and
    // would otherwise be logged as a match played out.
    if (const std::optional<nodes::MatchEnd> why = p.pairing->ended()) {
        match.how = match_end_word(*why);
        match.ended_by = "opponent";
    } else if (end == RunEnd::finished) {
        match.how = "finished";
        match.ended_by = "-";
    } else if (end == RunEnd::signalled) {
        match.how = door::signal_name(p.platform.console.ending_signal());
    } else {
        match.how = door::end_name(log_end_of(end));
    }
    return match;
}

void log_run_end(Program& p, RunEnd end) {
    // With no log there is no point in wording the problems or the match.
    if (!p.log.path) {
        return;
    }
    if (const std::string problem = scores_problem(p.scores_file, p.scores_cause);
        !problem.empty()) {
        log_problem(p, problem);
    }
    // The entered standing comes first, since show_hall_of_fame sets the settings back to total 0
    // and level 1. The settings serve for a run that entered nothing, such as one whose line was
    // lost.
    const RunStanding standing =
        p.entered.value_or(RunStanding{p.settings.total_score, p.settings.level, std::nullopt});
    door::write_log_line(
        p.log, p.platform.files,
        door::run_end_line(door::log_time(p.platform.clock.now_seconds()), subject_of(p),
                           log_end_of(end), standing.total, standing.level, standing.place,
                           p.platform.console.ending_signal(), log_match_of(p, end)));
}

terminal::Waited<game::GameEnd> main_loop(Program& p) {
    game::RunSettings& settings = p.settings;
    game::Game& g = p.game;
    for (;;) {
        // The total is above 0 only after Blue has won points in an earlier game, whose panels are
        // then still on the screen.
        if (settings.total_score != 0) {
            game::clear_side_panels(g.screen);
        }
        if (!g.screen.speed_mode) {
            game::draw_board_screen(g.screen, settings);
        }
        game::setup_board(g);
        const terminal::Waited<game::GameEnd> end = game::play_game(g);
        // Comes before every return below, so the jumps of a game cut short are kept as well.
        keep_game_answers(p, end);
        // A game left unfinished does not count as a level reached: quitting at level 3 records 2.
        // stop() is read only after !end has shown that there is one. A lost line keeps the level
        // as it is.
        if (end == game::GameEnd::quit || (!end && lets_caller_go(end.stop()))) {
            --settings.level;
        }
        // Goes up for a quit and for every stop; only a game played to its end is tallied.
        if (end != game::GameEnd::over) {
            return end;
        }
        game::final_tally(g);
        if (p.pairing) {
            p.pairing->finish();
        }
        const terminal::Waited<bool> another = ask_continue(p, g.standing);
        // Two different tests: !another means the wait was stopped, while !*another below means
        // the answer is no.
        if (!another) {
            if (lets_caller_go(another.stop())) {
                lower_level_after_a_lost_game(p);
            }
            return another.stop();
        }
        if (!*another) {
            break;
        }
        // Blue's win is what raises the level. After a yes to a game Blue did not win, the same
        // level is played again.
        if (g.standing.winner == game::PLAYER_BLUE) {
            ++settings.level;
        }
    }
    const terminal::Waited<> seen = terminal::press_any_key(p.term);
    // When a key came, the left side settles it and stop() is not called. On a lost line the level
    // stays unlowered, and no score is entered for it either.
    if (seen || lets_caller_go(seen.stop())) {
        lower_level_after_a_lost_game(p);
    }
    if (!seen) {
        return seen.stop();
    }
    return game::GameEnd::over;
}

terminal::Waited<bool> ask_continue(Program& p, const game::Standing& standing) {
    game::RunSettings& settings = p.settings;
    // No question is put after a two-player game or a win by Red: the answer is no, main_loop
    // leaves its loop, and no answer is kept.
    if (settings.players == 2 || standing.winner == game::PLAYER_RED) {
        return false;
    }
    if (standing.winner == game::PLAYER_BLUE) {
        // Added before the question, so the points of this win count even if time runs out while
        // the caller decides.
        settings.total_score =
            game::add_points(settings.total_score, standing.score[game::PLAYER_BLUE]);
    }
    terminal::show_message(p.term, terminal::CONTINUE_QUESTION, colour::GREEN, "Continue? ");
    const terminal::Waited<bool> answer = terminal::confirm_default_yes(p.term);
    // A stop is not an answer: nothing is kept and the question is left on the screen. After a no
    // the whole message width is blanked, after a yes CONTINUE_YES_WIDTH.
    if (answer) {
        keep_answer(p, {*answer ? league::AnswerKind::go_on : league::AnswerKind::stop, {}});
        terminal::blank_message(
            p.term, terminal::CONTINUE_QUESTION,
            *answer ? terminal::CONTINUE_YES_WIDTH : terminal::CONTINUE_QUESTION.width);
    }
    return answer;
}

terminal::Waited<> show_hall_of_fame(Program& p) {
    game::RunSettings& settings = p.settings;
    const hall_of_fame::ScoresUpdate update = enter_scores(p, hall_of_fame::Questions::asked);
    // Returns with the total untouched, so that let_caller_go can enter it without questions when
    // the caller's time ran out.
    if (!update.place) {
        return update.place.stop();
    }
    // The record goes in the league's table before the table is shown.
    log_if_any(p, write_league_record(p));
    // From here on p.entered alone holds the result. The zero total also keeps let_caller_go from
    // entering it again if one of the waits below is stopped.
    settings.total_score = 0;
    settings.level = 1;
    hall_of_fame::draw_hall_of_fame(p.term, p.hall_of_fame, *update.place);
    if (const terminal::Waited<> seen = terminal::press_any_key(p.term); !seen) {
        return seen;
    }
    // On a board without a league this returns at once, with no second key to press.
    return show_league_table(p);
}

terminal::Waited<> exit_screen(terminal::Terminal& t) {
    terminal::set_color(t, colour::LIGHT_GREY, colour::BLACK);
    terminal::clear_screen(t);
    show_version_screen(t);
    int row = 16;
    for (const std::string_view line : terminal::MAKERS_INFORMATION) {
        // The first line, on row 16, stands out in white above the grey ones.
        terminal::put_text_at(t, 17, row, row == 16 ? colour::WHITE : colour::DARK_GREY, line);
        ++row;
    }
    const terminal::Waited<> seen = terminal::press_any_key(t);
    // Skipped after a stop, since let_caller_go then sets the colour of its own closing line.
    if (seen) {
        terminal::set_color(t, colour::LIGHT_GREY, colour::BLACK);
    }
    return seen;
}

}  // namespace run

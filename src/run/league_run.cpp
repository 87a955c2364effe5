/*
 * Ties a run to its board's league, with Program as the state shared between the steps.
 * find_league comes first and leaves a folder, or a null p.folders. join_league then opens the
 * board and, for a one-player run, fixes the record number and the deal's seed before play. At the
 * end write_league_record turns these and the kept answers into one record. Without a league the
 * later steps return quietly.
 */
#include "run/league_run.h"

#include <optional>
#include <span>
#include <vector>

#include "hall_of_fame/screen.h"
#include "league/deal_seed.h"
#include "league/league_board.h"
#include "league/record.h"
#include "terminal/keys.h"

namespace run {
namespace {

constexpr std::string_view LEAGUE_SUBTITLE = "LEAGUE TABLE";
constexpr char WITHOUT_LEAGUE[] = "; the run plays without its league";

// The name the record carries: the one its total went into the Hall of Fame under when it took
// a place there, else the caller's alias when the run knows it, else Blue's name.
std::string alias_of(const Program& p) {
    std::string alias;
    // The place counts from 1 and hof_name from 0: place 3 reads hof_name[2].
    if (p.entered && p.entered->place) {
        alias = p.hall_of_fame.hof_name[*p.entered->place - 1].text();
    } else if (terminal::knows_name(p.term.caller)) {
        alias = *p.term.caller.alias;
    } else {
        alias = p.settings.player_name[game::Side::blue].text();
    }
    if (alias.size() > league::MAX_ALIAS) {
        alias.resize(league::MAX_ALIAS);
    }
    return alias;
}

}  // namespace

std::string find_league(Program& p, platform::Folders& folders, const std::string& setting,
                        const std::string& game_folder) {
    std::string problem;
    p.league_folder = league::league_folder(setting, game_folder, problem);
    if (!p.league_folder) {
        p.folders = nullptr;
        return problem + WITHOUT_LEAGUE;
    }
    p.folders = &folders;
    return {};
}

std::string join_league(Program& p) {
    if (p.folders == nullptr || !p.league_folder) {
        return {};
    }
    league::LeagueOpened opened = league::open_league(*p.folders, *p.league_folder);
    // No board and no problem means there is no league to join, so nothing goes to the log.
    if (!opened.board) {
        return opened.problem.empty() ? std::string() : opened.problem + WITHOUT_LEAGUE;
    }
    p.league = std::move(opened.board);
    // A run that is not one-player keeps p.league, so it still sees the table, but it takes no
    // number and writes no record.
    if (p.settings.players != 1) {
        return {};
    }
    const std::optional<std::uint64_t> sequence = league::take_sequence(*p.folders, *p.league);
    if (!sequence) {
        std::string problem = "league " + p.league->folder + ": no record number could be had (" +
                              p.folders->last_problem() + ")" + WITHOUT_LEAGUE;
        // Dropping the board again turns off the record and the table alike.
        p.league.reset();
        return problem;
    }
    const std::uint32_t seed =
        league::deal_seed(p.league->roster.season_value, p.league->own.number, *sequence);
    // Replaces the seed play_run set from the clock. It must come before the first board is set
    // up, or the deal would not match the record's seed.
    p.platform.random.seed(seed);
    keep_answers(p);
    p.league_run = LeagueRun{*sequence, seed, false};
    return {};
}

void keep_answers(Program& p) {
    p.answers.emplace();
    p.blue_jumps.clear();
    p.game.blue_jumps = &p.blue_jumps;
}

std::string write_league_record(Program& p) {
    if (!p.league || !p.league_run || p.league_run->written) {
        return {};
    }
    // Set before the attempt, so a failed write is reported once and not tried again at the second
    // call.
    p.league_run->written = true;
    league::Record record = league::own_record(*p.league, p.league_run->sequence);
    record.date = p.platform.clock.now_seconds();
    record.seed = p.league_run->seed;
    record.alias = alias_of(p);
    const RunStanding standing = p.entered.value_or(RunStanding{0, p.settings.level, std::nullopt});
    record.level = static_cast<std::int16_t>(standing.level);
    // Total and answers go in together or not at all: one answer over MAX_ANSWERS leaves both out.
    if (standing.total > 0 && p.answers && p.answers->size() <= league::MAX_ANSWERS) {
        record.total = static_cast<std::int16_t>(standing.total);
        record.answers = *p.answers;
    }
    if (!league::write_own_record(*p.folders, *p.league, record)) {
        return "league " + p.league->folder + ": record " + std::to_string(record.sequence) +
               " could not be written (" + p.folders->last_problem() + ")";
    }
    return {};
}

terminal::Waited<> show_league_table(Program& p) {
    if (!p.league) {
        return terminal::Done{};
    }
    const std::vector<league::TableEntry> table = league::read_table(*p.folders, p.league->folder);
    std::vector<hall_of_fame::RankedEntry> shown;
    hall_of_fame::Place marked;
    for (const league::TableEntry& entry : table) {
        if (shown.size() == static_cast<std::size_t>(hall_of_fame::HOF_PLACES)) {
            break;
        }
        // Board number and sequence together pick out this run's entry. The mark is an index from
        // 0, taken before the push.
        if (p.league_run && entry.board == p.league->own.number &&
            entry.sequence == p.league_run->sequence) {
            marked = static_cast<int>(shown.size());
        }
        shown.push_back({league::shown_name(entry), entry.total, entry.level});
    }
    hall_of_fame::draw_ranking(p.term, LEAGUE_SUBTITLE, shown, marked);
    return terminal::press_any_key(p.term);
}

}  // namespace run

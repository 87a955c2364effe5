// A one-player run's answers as the run keeps them, played again by the league's replay: whole
// runs on the fakes by callers who play at random and leave in every way, each giving the total
// and level the run entered.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "game/board.h"
#include "league/answers.h"
#include "league/replay.h"
#include "program_rig.h"
#include "run/league_run.h"
#include "run/program.h"

namespace {

using league::Answer;
using league::AnswerKind;
using testing_support::ProgramRig;
using testing_support::VirtualScreen;

// How a caller leaves the run: by playing it out, or at some screen by hanging up, by a signal
// to end the run, or by falling silent until the time or idle limit lets them go.
enum class Leaving { played_out, hang_up, signal, time_up, idle };

constexpr std::int64_t TWO_HOURS_MS = 2LL * 60 * 60 * 1000;

terminal::Caller caller_for(Leaving leaving) {
    terminal::Caller caller;
    if (leaving == Leaving::time_up) {
        caller.time_deadline_ms = TWO_HOURS_MS;
    } else if (leaving == Leaving::idle) {
        caller.idle_limit_seconds = 300;
    }
    return caller;
}

// The keypad digit for a step of (dc, dr), both -1 to 1.
char direction_key(int dc, int dr) {
    static const char KEYS[3][3] = {{'7', '8', '9'}, {'4', '5', '6'}, {'1', '2', '3'}};
    return KEYS[dr + 1][dc + 1];
}

// A caller who answers every screen of a one-player run at random: any legal jump, a quit asked
// for and taken back or confirmed now and then, Yes, No or Enter at "Continue? "; and who
// leaves as `leaving` says at the `leave_at`-th screen, or at the `leave_at`-th "Continue? ".
class RandomCaller {
  public:
    RandomCaller(ProgramRig& rig, std::uint32_t seed, Leaving leaving, int leave_at,
                 bool at_continue)
        : rig_(rig),
          random_(seed),
          leaving_(leaving),
          leave_at_(leave_at),
          at_continue_(at_continue) {
        rig_.console.silent_when_dry = leaving == Leaving::time_up || leaving == Leaving::idle;
        arm();
    }
    bool left = false;
    bool left_at_continue = false;
    int quits_taken_back = 0;

  private:
    void arm() {
        rig_.console.on_empty = [this] { answer(); };
    }
    bool chance(int in) { return std::uniform_int_distribution<int>(1, in)(random_) == 1; }
    void type(const std::string& keys) { rig_.console.type(keys); }
    void answer();

    ProgramRig& rig_;
    std::mt19937 random_;
    Leaving leaving_;
    int leave_at_;
    bool at_continue_;
    int screens_ = 0;
    game::Move chosen_{};
};

void RandomCaller::answer() {
    VirtualScreen& screen = rig_.view();
    const bool continue_up = screen.text(34, 24, 10) == "Continue? ";
    if (!at_continue_ || continue_up) {
        ++screens_;
    }
    if (leaving_ != Leaving::played_out && screens_ >= leave_at_) {
        // No key from now on: the line is gone, or stays open and silent until a limit.
        left = true;
        left_at_continue = continue_up;
        if (leaving_ == Leaving::signal) {
            rig_.console.signal = SIGTERM;
        }
        return;
    }
    const game::Standing& standing = rig_.p.game.standing;
    const bool board_up = screen.text(19, 1, 7) == "T     A";
    const std::string prompt = board_up ? screen.text(2, 17, 10) : "";
    if (continue_up) {
        type(chance(3) ? "n" : chance(4) ? "\r" : "y");
    } else if (screen.text(16, 24, 36) == "Enter your name for the Hall of Fame") {
        type("Ann\r");
    } else if (screen.text(28, 24, 25) == "Press any key to continue") {
        type(" ");
    } else if (prompt == "Move [#,?]" && chance(40)) {
        const bool confirmed = chance(2);
        quits_taken_back += confirmed ? 0 : 1;
        type(confirmed ? "qy" : "qn");
    } else if (prompt == "Move [#,?]") {
        const std::vector<game::Move> jumps = game::legal_jumps(standing.board, game::Side::blue);
        if (jumps.empty()) {
            ADD_FAILURE() << "a turn without a legal jump\n" << screen.dump();
            return;
        }
        chosen_ = jumps[std::uniform_int_distribution<std::size_t>(0, jumps.size() - 1)(random_)];
        const int right =
            (chosen_.from.col - standing.cursor.col + game::BOARD_COLS) % game::BOARD_COLS;
        const int down =
            (chosen_.from.row - standing.cursor.row + game::BOARD_ROWS) % game::BOARD_ROWS;
        type(std::string(static_cast<std::size_t>(right), '6') +
             std::string(static_cast<std::size_t>(down), '2') + "5");
    } else if (prompt == "Jump [#,?]") {
        type(std::string(1, direction_key(chosen_.to.col - chosen_.from.col,
                                          chosen_.to.row - chosen_.from.row)) +
             "5");
    }
    arm();
}

// One whole run as a random caller plays it, and what the run kept of it.
struct PlayedRun {
    std::uint32_t seed = 0;
    run::RunEnd end = run::RunEnd::finished;
    std::vector<Answer> answers;
    // What the run entered in the Hall of Fame, or nothing.
    std::optional<run::RunStanding> entered;
    // The run's total and level when it ended.
    run::RunStanding at_end;
    int quits_taken_back = 0;
    bool left_at_continue = false;
};

PlayedRun play_at_random(std::uint32_t run_number) {
    std::mt19937 pick(run_number);
    const Leaving leaving = static_cast<Leaving>(std::uniform_int_distribution<int>(0, 4)(pick));
    const bool at_continue = std::uniform_int_distribution<int>(0, 1)(pick) == 0;
    const int leave_at = std::uniform_int_distribution<int>(1, at_continue ? 2 : 160)(pick);
    ProgramRig rig({}, caller_for(leaving));
    rig.clock.now = 1767225600 + run_number;
    rig.process.pid = 1000 + run_number;
    RandomCaller caller(rig, run_number, leaving, leave_at, at_continue);
    run::keep_answers(rig.p);
    rig.console.type(" \r1Ann\r");
    const int status = run::run(rig.p);
    PlayedRun played;
    EXPECT_EQ(rig.random.seeds.size(), 1u);
    played.seed = rig.random.seeds.empty() ? 0 : rig.random.seeds.back();
    played.end = status == 0                  ? (rig.p.answers && !rig.p.answers->empty() &&
                                        rig.p.answers->back().kind == AnswerKind::quit
                                                     ? run::RunEnd::quit
                                                     : run::RunEnd::finished)
                 : status == 2                ? run::RunEnd::time_up
                 : status == 3                ? run::RunEnd::idle
                 : leaving == Leaving::signal ? run::RunEnd::signalled
                                              : run::RunEnd::line_gone;
    EXPECT_TRUE(caller.left || status == 0) << "run " << run_number << " ended on its own";
    played.answers = rig.p.answers.value_or(std::vector<Answer>{});
    played.entered = rig.p.entered;
    played.at_end = {rig.p.settings.total_score, rig.p.settings.level, std::nullopt};
    played.quits_taken_back = caller.quits_taken_back;
    played.left_at_continue = caller.left && caller.left_at_continue;
    return played;
}

std::string answers_text(const std::vector<Answer>& answers) {
    std::string text;
    for (const Answer& answer : answers) {
        text += league::describe(answer) + "; ";
    }
    return text;
}

constexpr std::uint32_t RUNS = 600;

const std::vector<PlayedRun>& played_runs() {
    static const std::vector<PlayedRun> runs = [] {
        std::vector<PlayedRun> all;
        for (std::uint32_t n = 1; n <= RUNS; ++n) {
            all.push_back(play_at_random(n));
        }
        return all;
    }();
    return runs;
}

// Every run's answers give, from its seed alone, what the run entered in the Hall of Fame; a run
// that entered nothing, and that no hang-up or signal cut short, gives the total and level it
// ended with.
TEST(LeagueAnswers, TheReplayOfEveryRunGivesTheTotalAndLevelTheRunEntered) {
    int entered = 0, games_after_the_first = 0, quits = 0, stops = 0, taken_back = 0;
    int limits_at_continue = 0;
    int ends[6] = {};
    for (const PlayedRun& run : played_runs()) {
        SCOPED_TRACE("seed " + std::to_string(run.seed) + ": " + answers_text(run.answers));
        const league::Replayed replayed = league::replay(run.seed, run.answers);
        ASSERT_TRUE(replayed.valid);
        ++ends[static_cast<int>(run.end)];
        if (run.entered) {
            EXPECT_EQ(replayed.total, run.entered->total);
            EXPECT_EQ(replayed.level, run.entered->level);
            EXPECT_TRUE(
                league::accounts_for(run.seed, replayed.total, replayed.level, run.answers));
            entered += run.entered->total > 0;
        } else if (run.end != run::RunEnd::line_gone && run.end != run::RunEnd::signalled) {
            EXPECT_EQ(replayed.total, run.at_end.total);
            EXPECT_EQ(replayed.level, run.at_end.level);
        }
        for (const Answer& answer : run.answers) {
            games_after_the_first += answer.kind == AnswerKind::go_on;
            quits += answer.kind == AnswerKind::quit;
            stops += answer.kind == AnswerKind::stop;
        }
        taken_back += run.quits_taken_back;
        limits_at_continue += run.left_at_continue &&
                              (run.end == run::RunEnd::time_up || run.end == run::RunEnd::idle);
    }
    // The random callers went every way there is.
    EXPECT_GT(entered, 20);
    EXPECT_GT(games_after_the_first, 20);
    EXPECT_GT(quits, 5);
    EXPECT_GT(stops, 5);
    EXPECT_GT(taken_back, 5);
    EXPECT_GT(limits_at_continue, 5);
    for (const run::RunEnd end :
         {run::RunEnd::finished, run::RunEnd::quit, run::RunEnd::line_gone, run::RunEnd::time_up,
          run::RunEnd::idle, run::RunEnd::signalled}) {
        EXPECT_GT(ends[static_cast<int>(end)], 5) << "end " << static_cast<int>(end);
    }
}

// What a board could send instead of the answers its run kept, made from each real run: every
// such record fails the replay.
TEST(LeagueAnswers, AnswersTheRunDidNotGiveFailTheReplay) {
    struct Forgery {
        const char* name;
        // Changes the answers; false when the run has nothing to change this way.
        std::function<bool(std::vector<Answer>&, const PlayedRun&)> make;
    };
    const auto first_of = [](std::vector<Answer>& answers, AnswerKind kind) -> Answer* {
        for (Answer& answer : answers) {
            if (answer.kind == kind) {
                return &answer;
            }
        }
        return nullptr;
    };
    const Forgery forgeries[] = {
        {"a jump onto its own cell",
         [&](std::vector<Answer>& answers, const PlayedRun&) {
             Answer* move = first_of(answers, AnswerKind::move);
             return move != nullptr && (move->move.to = move->move.from, true);
         }},
        {"a jump two cells away",
         [&](std::vector<Answer>& answers, const PlayedRun&) {
             Answer* move = first_of(answers, AnswerKind::move);
             if (move == nullptr) {
                 return false;
             }
             move->move.to.col = move->move.from.col + (move->move.from.col < 4 ? 2 : -2);
             return true;
         }},
        {"a Yes where a jump is asked",
         [&](std::vector<Answer>& answers, const PlayedRun&) {
             Answer* move = first_of(answers, AnswerKind::move);
             return move != nullptr && (*move = {AnswerKind::go_on, {}}, true);
         }},
        {"a jump where Continue? is asked",
         [&](std::vector<Answer>& answers, const PlayedRun&) {
             Answer* yes = first_of(answers, AnswerKind::go_on);
             return yes != nullptr && (*yes = {AnswerKind::move, answers.front().move}, true);
         }},
        {"an answer after the run's last",
         [&](std::vector<Answer>& answers, const PlayedRun& run) {
             if (run.end != run::RunEnd::finished && run.end != run::RunEnd::quit) {
                 return false;
             }
             answers.push_back({AnswerKind::stop, {}});
             return true;
         }},
    };
    for (const Forgery& forgery : forgeries) {
        SCOPED_TRACE(forgery.name);
        int made = 0;
        for (const PlayedRun& run : played_runs()) {
            std::vector<Answer> answers = run.answers;
            if (!forgery.make(answers, run)) {
                continue;
            }
            ++made;
            EXPECT_FALSE(league::replay(run.seed, answers).valid)
                << "seed " << run.seed << ": " << answers_text(answers);
            EXPECT_FALSE(league::accounts_for(
                run.seed, static_cast<std::int16_t>(run.entered ? run.entered->total : 0),
                run.entered ? run.entered->level : 0, answers));
        }
        EXPECT_GT(made, 20);
    }
}

}  // namespace

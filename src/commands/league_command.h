// tangoryl-league, a board's league outside the game: its command line, and the keys, the
// coordinator's roster, the packets out and in, the table and the status it carries out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "hall_of_fame/bulletin.h"
#include "league/exchange.h"
#include "platform/platform.h"

namespace commands {

inline constexpr std::string_view LEAGUE_USAGE =
    "Usage: tangoryl-league [--league DIR] COMMAND\n"
    "  keys                        make board.key and board.pub (never over old ones)\n"
    "  roster-sign ROSTER.TXT KEY  sign a roster with the coordinator's key into roster\n"
    "  roster-check [ROSTER]       check a roster against coordinator.pub and print it\n"
    "  scan [--bso DIR]            pack this board's new records for the other members\n"
    "  toss [--inbound DIR]        check and take the packets that came\n"
    "  table [--plain|--ansi|--utf8]  print the league table\n"
    "  status                      what was sent, taken and refused, and the gaps\n"
    "  --help, --version";

enum class LeagueAction {
    keys,
    roster_sign,
    roster_check,
    scan,
    toss,
    table,
    status,
    help,
    version
};

struct LeagueCommand {
    LeagueAction action = LeagueAction::help;
    std::string league;              // --league DIR; empty: the game's league folder
    std::vector<std::string> files;  // roster-sign's two, roster-check's one
    std::string bso;                 // scan --bso DIR
    std::string inbound;             // toss --inbound DIR
    hall_of_fame::BulletinFormat format = hall_of_fame::BulletinFormat::plain;
    friend bool operator==(const LeagueCommand&, const LeagueCommand&) = default;
};

// The command, or the message (without its line end) for a bad command line.
std::variant<LeagueCommand, std::string> parse_league_command(int argc, const char* const argv[]);

// What the command works with: the folders, the calendar time, the folder that relative paths
// start from (for the mailer's flow files, which want whole paths) and the replay of records.
struct LeagueMachine {
    platform::Folders& folders;
    std::int64_t now = 0;
    std::string working_folder;
    league::Replayer replay;
};

struct LeagueResult {
    int status = 0;
    std::string out;  // for standard output
    std::string err;  // for standard error
};

// Carries out the command in the league folder `folder`. A refused packet is no failure of
// toss: it is logged, and the command ends with status 0.
LeagueResult run_league_command(const LeagueCommand& command, const std::string& folder,
                                LeagueMachine& machine);

// A BSO flow file's name for a node: its net and node in four hex digits each, ".flo".
std::string flow_file_name(const league::MailAddress& address);

}  // namespace commands

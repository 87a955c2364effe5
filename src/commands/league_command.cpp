/*
 * Turns the command line of a league tool into a LeagueCommand and carries it out, handing back a
 * status and the text for both output streams instead of printing. parse_league_command has to
 * come first, because run_league_command and its helpers rely on what it checked, such as
 * roster_sign having exactly two files. scan, toss and status open the league through
 * opened_league before they work; the keys, roster and table commands go straight to files in the
 * folder. The signing, packing and tossing are done by the league functions, while this code picks
 * the paths, words the problems as messages and, for scan, queues the packets for a mailer.
 */
#include "commands/league_command.h"

#include <cstdio>

#include "hall_of_fame/screen.h"
#include "league/keys.h"
#include "league/league_board.h"
#include "league/roster.h"
#include "league/rules_fingerprint.h"
#include "platform/printable.h"
#include "terminal/product.h"

namespace commands {
namespace {

constexpr std::string_view PROGRAM_NAME = "tangoryl-league";
// The league table's boxes under the title, as the game shows it after the Hall of Fame.
constexpr std::string_view LEAGUE_SUBTITLE = "LEAGUE TABLE";

// Puts the whole message on the error stream, with the program's name before it and the line end
// after it, so callers pass neither. The output text is left empty; a command that has something
// to print as well as a failure, as toss does, builds its own result.
LeagueResult failed(const std::string& message) {
    return {1, {}, std::string(PROGRAM_NAME) + ": " + message + "\n"};
}

std::string shown(std::string_view text) {
    return platform::printable(text, 200);
}

// "1 record", "2 records".
std::string counted(std::uint64_t n, std::string_view thing) {
    std::string text = std::to_string(n) + " " + std::string(thing);
    // Zero takes the plural too: "0 packets".
    if (n != 1) {
        text += 's';
    }
    return text;
}

// The match is exact, case included. help and version are not in this list because they are
// reached only as --help and --version, so a bare "help" is an unknown command.
std::optional<LeagueAction> action_named(std::string_view name) {
    static constexpr std::pair<std::string_view, LeagueAction> ACTIONS[] = {
        {"keys", LeagueAction::keys},
        {"roster-sign", LeagueAction::roster_sign},
        {"roster-check", LeagueAction::roster_check},
        {"scan", LeagueAction::scan},
        {"toss", LeagueAction::toss},
        {"table", LeagueAction::table},
        {"status", LeagueAction::status}};
    for (const auto& [word, action] : ACTIONS) {
        if (word == name) {
            return action;
        }
    }
    return std::nullopt;
}

// The league of the folder, or why the command cannot work in it.
std::variant<league::LeagueBoard, LeagueResult> opened_league(platform::Folders& folders,
                                                              const std::string& folder) {
    // Three outcomes come back in one value: a board, a problem in words, or neither. Neither is
    // read as a folder that is not there, so the board must be looked at before the empty problem.
    league::LeagueOpened opened = league::open_league(folders, folder);
    if (opened.board) {
        return std::move(*opened.board);
    }
    if (opened.problem.empty()) {
        return failed("no league folder " + shown(folder));
    }
    return failed(shown(opened.problem));
}

// Works on the text alone and never looks at the disk. With the working folder "/home/bbs",
// "./out/a" and "out/a" both give "/home/bbs/out/a". One leading "./" is dropped; a "../" stays in
// the path as it is. An empty working folder gives a path from the root.
std::string absolute(const std::string& path, const std::string& working_folder) {
    if (!path.empty() && path.front() == '/') {
        return path;
    }
    std::string whole = working_folder;
    if (whole.empty() || whole.back() != '/') {
        whole += '/';
    }
    return whole + (path.starts_with("./") ? path.substr(2) : path);
}

// The BSO outbound of a node's zone: the folder itself for this board's zone, folder.ZZZ (three
// hex digits) for another.
std::string zone_folder(const std::string& bso, std::uint16_t zone, std::uint16_t own_zone) {
    if (zone == own_zone) {
        return bso;
    }
    // %03x sets the least number of digits, not the most: a 16-bit zone can need four, and ".ffff"
    // with its terminator takes 6 of the 8 bytes.
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, ".%03x", static_cast<unsigned>(zone));
    std::string folder = bso;
    // The suffix has to join the folder's own name. "/bso/out/" for zone 2 becomes "/bso/out.002";
    // with the slash left on it would be "/bso/out/.002", an entry inside this board's own
    // outbound. A lone "/" is kept.
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder + suffix;
}

LeagueResult make_keys(platform::Folders& folders, const std::string& folder) {
    if (!folders.make_folder(folder)) {
        return failed("cannot make " + shown(folder) + " (" + folders.last_problem() + ")");
    }
    // Keys already there end the command with status 1 and stay in use, so running it twice does
    // not change the board's identity.
    switch (league::make_board_keys(folders, folder)) {
        case league::KeysMade::made:
            break;
        case league::KeysMade::exists:
            return failed(shown(folder) + "/board.key is there already: it is kept");
        case league::KeysMade::failed:
            return failed("cannot write the keys in " + shown(folder) + " (" +
                          folders.last_problem() + ")");
    }
    // The key shown is read back from the file just made, so it is the one the coordinator will
    // get. If it cannot be read the keys are still reported as made, with "?" in its place.
    const auto key =
        league::read_public_key(folders, league::path_in(folder, league::PUBLIC_KEY_FILE));
    return {0,
            "Made board.key and board.pub in " + shown(folder) +
                ". Give the coordinator board.pub by hand.\npublic key " +
                (key ? league::to_hex(*key) : std::string("?")) + "\n",
            {}};
}

// files[0] is the roster's text and files[1] the coordinator's secret key; both exist because
// parse_league_command refuses any other count. Nothing is written until the text has parsed and
// the key has been read, so a mistake in either leaves an earlier roster in the folder as it was.
LeagueResult sign_roster(platform::Folders& folders, const std::string& folder,
                         const LeagueCommand& command) {
    std::string text;
    if (folders.read(command.files[0], text, league::MAX_ROSTER_BYTES) !=
        platform::PathStatus::ok) {
        return failed("cannot read " + shown(command.files[0]) + " (" + folders.last_problem() +
                      ")");
    }
    std::string problem;
    const std::optional<league::Roster> roster = league::parse_roster(text, problem);
    if (!roster) {
        return failed(shown(command.files[0]) + ": " + problem);
    }
    const std::optional<league::SecretKey> key =
        league::read_secret_key(folders, command.files[1], problem);
    if (!key) {
        return failed(shown(command.files[1]) + ": " + problem);
    }
    const std::string path = league::path_in(folder, league::ROSTER_FILE);
    // What is signed is built from the parsed roster, not from the bytes of the text file.
    if (!folders.write(path, league::signed_roster(*roster, *key), 0644, true)) {
        return failed("cannot write " + shown(path) + " (" + folders.last_problem() + ")");
    }
    std::string out = "Signed the roster of league " + std::to_string(roster->league) +
                      ", season " + std::to_string(roster->season) + ", " +
                      std::to_string(roster->boards.size()) + " boards, into " + shown(path) +
                      ". Its coordinator.pub is " + league::to_hex(key->public_key()) + ".\n";
    // Only a notice: the roster has been written by now and the status stays 0, so a coordinator
    // can sign for boards that run other rules.
    if (roster->rules != league::RULES_FINGERPRINT) {
        out += "Its rules are not this version's (" + league::to_hex(league::RULES_FINGERPRINT) +
               "): boards of this version will not play in it.\n";
    }
    return {0, out, {}};
}

// The coordinator's key is taken from the league folder even when the roster named on the command
// line lies elsewhere. The roster is printed only once it has passed the check against that key; a
// roster with other rules still passes, with a line added and status 0.
LeagueResult check_roster(platform::Folders& folders, const std::string& folder,
                          const LeagueCommand& command) {
    const std::string path =
        command.files.empty() ? league::path_in(folder, league::ROSTER_FILE) : command.files[0];
    const auto coordinator =
        league::read_public_key(folders, league::path_in(folder, league::COORDINATOR_KEY_FILE));
    if (!coordinator) {
        return failed("no coordinator's key in " + shown(folder) + "/coordinator.pub");
    }
    std::string text;
    if (folders.read(path, text, league::MAX_ROSTER_BYTES) != platform::PathStatus::ok) {
        return failed("cannot read " + shown(path) + " (" + folders.last_problem() + ")");
    }
    std::string problem;
    const std::optional<league::Roster> roster = league::check_roster(text, *coordinator, problem);
    if (!roster) {
        return failed(shown(path) + ": " + problem);
    }
    std::string out = league::roster_text(*roster);
    out += "The roster is signed by the coordinator.\n";
    if (roster->rules != league::RULES_FINGERPRINT) {
        out += "Its rules are not this version's: this board cannot play in it.\n";
    }
    return {0, out, {}};
}

LeagueResult scan(LeagueMachine& machine, const std::string& folder, const LeagueCommand& command) {
    auto opened = opened_league(machine.folders, folder);
    if (auto* result = std::get_if<LeagueResult>(&opened)) {
        return *result;
    }
    // A reference into opened, which must therefore outlive every use of board below.
    const league::LeagueBoard& board = std::get<league::LeagueBoard>(opened);
    const league::ScanOutcome outcome = league::scan(machine.folders, board, machine.now);
    if (!outcome.done) {
        return failed(
            "cannot pack the records (the league's lock or state; league.log may say "
            "more)");
    }
    // By now the packets are made. Without --bso the loop ends at once and they are only counted;
    // with it, one line per packet goes into the flow file of the board it is for.
    for (const league::Sent& sent : outcome.packets) {
        if (command.bso.empty()) {
            break;
        }
        const league::RosterEntry* member = league::find_board(board.roster, sent.to);
        // The member's zone picks the folder, and its net and node pick the file. For net 1, node
        // 20 in this board's own zone, that is 00010014.flo directly in the --bso folder.
        const std::string flow =
            league::path_in(zone_folder(command.bso, member->address.zone, board.own.address.zone),
                            flow_file_name(member->address));
        // The mailer deletes a file sent when its line begins with '^'.
        std::string line(1, '^');
        line += absolute(sent.path, machine.working_folder);
        // A failure here stops at this packet. Lines added for earlier packets remain in their
        // flow files, so those are still queued although the command ends with status 1.
        if (!machine.folders.append_line(flow, line)) {
            return failed("cannot add to " + shown(flow) + " (" + machine.folders.last_problem() +
                          "); the packets stay in outbound/");
        }
    }
    return {0,
            "Packed " + counted(outcome.records, "record") + " into " +
                counted(outcome.packets.size(), "packet") + ".\n",
            {}};
}

LeagueResult toss(LeagueMachine& machine, const std::string& folder, const LeagueCommand& command) {
    auto opened = opened_league(machine.folders, folder);
    if (auto* result = std::get_if<LeagueResult>(&opened)) {
        return *result;
    }
    const league::LeagueBoard& board = std::get<league::LeagueBoard>(opened);
    const std::string inbound =
        command.inbound.empty() ? league::path_in(folder, league::INBOUND_FOLDER) : command.inbound;
    const league::TossOutcome outcome =
        league::toss(machine.folders, board, inbound, machine.replay, machine.now);
    // The counts are put together before outcome.done is looked at, so a toss that stopped early
    // still reports on standard output what it took and refused, next to the error.
    std::string out = "Took " + counted(outcome.packets_taken, "packet") + ", " +
                      counted(outcome.records_taken, "record") + "; refused " +
                      counted(outcome.packets_refused, "packet") + ", " +
                      counted(outcome.records_refused, "record") + ".\n";
    if (outcome.packets_refused + outcome.records_refused > 0) {
        out += "league.log says why each was refused.\n";
    }
    if (!outcome.done) {
        return {1, out,
                std::string(PROGRAM_NAME) +
                    ": the league's lock or state could not be had; the rest stays in " +
                    shown(inbound) + "\n"};
    }
    return {0, out, {}};
}

LeagueResult table(LeagueMachine& machine, const std::string& folder,
                   const LeagueCommand& command) {
    // The league is not opened here, only the folder must exist, so the table does not depend on
    // opened_league succeeding.
    if (!machine.folders.is_folder(folder)) {
        return failed("no league folder " + shown(folder));
    }
    const std::vector<league::TableEntry> entries = league::read_table(machine.folders, folder);
    // From here on this vector hides the function shown(), so a message that quotes a path has to
    // be made above this line.
    std::vector<hall_of_fame::RankedEntry> shown;
    // Entries keep the order read_table gave them, and those past HOF_PLACES are left out.
    for (std::size_t i = 0; i < entries.size() && i < std::size_t{hall_of_fame::HOF_PLACES}; ++i) {
        shown.push_back({league::shown_name(entries[i]), entries[i].total, entries[i].level});
    }
    return {0, hall_of_fame::bulletin(LEAGUE_SUBTITLE, shown, command.format), {}};
}

LeagueResult show_status(LeagueMachine& machine, const std::string& folder) {
    auto opened = opened_league(machine.folders, folder);
    if (auto* result = std::get_if<LeagueResult>(&opened)) {
        return *result;
    }
    const league::LeagueBoard& board = std::get<league::LeagueBoard>(opened);
    const auto lines = league::status(machine.folders, board);
    if (!lines) {
        return failed("cannot read the league's state");
    }
    std::string out = "League " + std::to_string(board.roster.league) + " \"" + board.roster.name +
                      "\", season " + std::to_string(board.roster.season) + "; this board is " +
                      std::to_string(board.own.number) + " (" + board.own.tag + ").\n";
    // The widths here and in the row format below must stay the same, or the columns no longer
    // line up.
    char heading[128];
    std::snprintf(heading, sizeof heading, "%5s %-8s %-16s %8s %8s %8s  %s\n", "Board", "Tag",
                  "Address", "Sent", "Taken", "Refused", "Gaps");
    out += heading;
    for (const league::BoardStatus& line : *lines) {
        const std::string gaps = line.gaps.empty() ? "none" : league::ranges_text(line.gaps);
        // The sent count is shown only on this board's own row; the others get "-". That is why
        // the column is printed as text and not as a number.
        const std::string sent =
            line.entry.number == board.own.number ? std::to_string(line.sent) : "-";
        char text[256];
        std::snprintf(text, sizeof text, "%5u %-8s %-16s %8s %8llu %8llu  ", line.entry.number,
                      line.entry.tag.c_str(), league::address_text(line.entry.address).c_str(),
                      sent.c_str(), static_cast<unsigned long long>(line.taken),
                      static_cast<unsigned long long>(line.refused));
        // The gaps are joined on outside the fixed buffer because their list can be of any length;
        // inside it, snprintf would cut them off.
        out += text + gaps + "\n";
    }
    return {0, out, {}};
}

}  // namespace

// Four digits are the padded width, in lower case: net 256 and node 1 give "01000001.flo".
std::string flow_file_name(const league::MailAddress& address) {
    char name[16];
    std::snprintf(name, sizeof name, "%04x%04x.flo", static_cast<unsigned>(address.net),
                  static_cast<unsigned>(address.node));
    return name;
}

std::variant<LeagueCommand, std::string> parse_league_command(int argc, const char* const argv[]) {
    // The action starts out as help, so have_action is what tells a line without a command from a
    // real choice.
    LeagueCommand command;
    bool have_action = false;
    const auto usage = [] { return std::string(LEAGUE_USAGE); };
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // Takes the next argument and moves i past it, so the loop does not read it again. A
        // missing or empty value gives nothing. One that begins with '-' is accepted, so "--league
        // --help" names a folder called "--help".
        const auto value = [&]() -> std::optional<std::string> {
            if (i + 1 == argc || std::string_view(argv[i + 1]).empty()) {
                return std::nullopt;
            }
            return std::string(argv[++i]);
        };
        // Ends the parse at once, whatever follows. A bad argument standing earlier has already
        // been answered with its own message.
        if (argument == "--help" || argument == "-h") {
            command.action = LeagueAction::help;
            return command;
        }
        if (argument == "--version") {
            command.action = LeagueAction::version;
            return command;
        }
        // Tested before the command is looked for, so --league may stand on either side of it.
        // Given twice, the last one holds.
        if (argument == "--league") {
            const auto folder = value();
            if (!folder) {
                return usage();
            }
            command.league = *folder;
        } else if (!have_action) {
            // The first argument that is none of the above must be the command. The branches below
            // depend on command.action, so "--bso DIR scan" is refused as an unknown command
            // "--bso", while "scan --bso DIR" works.
            const std::optional<LeagueAction> action = action_named(argument);
            if (!action) {
                return std::string(PROGRAM_NAME) + ": no command \"" +
                       platform::printable(argument, 40) + "\"\n" + usage();
            }
            command.action = *action;
            have_action = true;
        } else if (command.action == LeagueAction::scan && argument == "--bso") {
            const auto folder = value();
            if (!folder) {
                return usage();
            }
            command.bso = *folder;
        } else if (command.action == LeagueAction::toss && argument == "--inbound") {
            const auto folder = value();
            if (!folder) {
                return usage();
            }
            command.inbound = *folder;
        } else if (command.action == LeagueAction::table &&
                   (argument == "--plain" || argument == "--ansi" || argument == "--utf8" ||
                    argument == "--utf-8")) {
            // The condition above lets just four spellings in, so what is neither --plain nor
            // --ansi here is one of the two for UTF-8.
            command.format = argument == "--plain"  ? hall_of_fame::BulletinFormat::plain
                             : argument == "--ansi" ? hall_of_fame::BulletinFormat::ansi
                                                    : hall_of_fame::BulletinFormat::utf8;
        } else if ((command.action == LeagueAction::roster_sign ||
                    command.action == LeagueAction::roster_check) &&
                   !argument.starts_with("-") && !argument.empty()) {
            command.files.emplace_back(argument);
        } else {
            return usage();
        }
    }
    // The number of files can be judged only when all arguments have been read. roster-sign needs
    // exactly two; roster-check takes none, meaning the roster in the league folder, or one.
    if (!have_action ||
        (command.action == LeagueAction::roster_sign && command.files.size() != 2) ||
        (command.action == LeagueAction::roster_check && command.files.size() > 1)) {
        return usage();
    }
    return command;
}

LeagueResult run_league_command(const LeagueCommand& command, const std::string& folder,
                                LeagueMachine& machine) {
    // There is no default case, so a compiler that warns about unhandled enumerators can point
    // here when an action is added. The return after the switch serves only a value that is no
    // enumerator.
    switch (command.action) {
        case LeagueAction::help:
            return {0, std::string(LEAGUE_USAGE) + "\n", {}};
        case LeagueAction::version:
            return {0,
                    std::string(PROGRAM_NAME) + " " + std::string(terminal::VERSION_TEXT) +
                        "\nrules " + league::to_hex(league::RULES_FINGERPRINT) + "\n",
                    {}};
        case LeagueAction::keys:
            return make_keys(machine.folders, folder);
        case LeagueAction::roster_sign:
            return sign_roster(machine.folders, folder, command);
        case LeagueAction::roster_check:
            return check_roster(machine.folders, folder, command);
        case LeagueAction::scan:
            return scan(machine, folder, command);
        case LeagueAction::toss:
            return toss(machine, folder, command);
        case LeagueAction::table:
            return table(machine, folder, command);
        case LeagueAction::status:
            return show_status(machine, folder);
    }
    return failed("no such command");
}

}  // namespace commands

/*
 * Writes the league's roster as text, signs it, and reads it back with every value checked.
 * roster_text produces the exact bytes that signed_roster signs, adding the signature as a last
 * line. check_roster goes the other way: it splits that line off, verifies the bytes before it,
 * and only then hands them to parse_roster. parse_roster by itself reads the lines without judging
 * a signature, so a caller that needs the coordinator's word has to use check_roster. The find
 * functions look up a member in a roster already read.
 */
#include "league/roster.h"

#include <algorithm>
#include <set>

#include "league/numbers.h"

namespace league {
namespace {

constexpr std::string_view FIRST_LINE = "tangoryl league roster";
constexpr std::string_view SIGNATURE_WORD = "signature ";

template <typename Number>
std::optional<Number> number_within(std::string_view text, Number low, Number high) {
    // Twenty digits are enough for the largest 64-bit number. Leading zeros count towards the
    // length but are otherwise accepted, so "007" reads as 7.
    if (text.size() > 20) {
        return std::nullopt;
    }
    const std::optional<Number> value = parse_number<Number>(text);
    if (!value || *value < low || *value > high) {
        return std::nullopt;
    }
    return value;
}

bool printable_name(std::string_view name) {
    // Blanks are allowed inside a name but not at its ends. Bytes from 0x80 up fail whether char
    // is signed or not: they are either below 0x20 as negatives or above 0x7E.
    return !name.empty() && name.size() <= MAX_NAME && name.front() != ' ' && name.back() != ' ' &&
           std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

bool good_tag(std::string_view tag) {
    return !tag.empty() && tag.size() <= MAX_TAG && std::all_of(tag.begin(), tag.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// The next word of a line, and the rest after one blank.
std::string_view next_word(std::string_view& rest) {
    // Only one blank is taken off. Two in a row make the next word empty, and without a blank the
    // whole rest is the word and nothing remains.
    const std::size_t blank = rest.find(' ');
    const std::string_view word = rest.substr(0, blank);
    rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    return word;
}

std::optional<RosterEntry> parse_board(std::string_view rest) {
    RosterEntry entry;
    // The calls to next_word must stay in the order of the line, since each one shortens `rest`.
    // Words that are missing come out empty and are refused in the one check below.
    const auto number = number_within<std::uint32_t>(next_word(rest), 1, MAX_BOARD_NUMBER);
    entry.tag = std::string(next_word(rest));
    const auto address = parse_address(next_word(rest));
    const auto key = from_hex<32>(next_word(rest));
    // The name is all that remains, which is why it stands last: it may contain blanks itself.
    entry.name = std::string(rest);
    if (!number || !good_tag(entry.tag) || !address || !key || !printable_name(entry.name)) {
        return std::nullopt;
    }
    entry.number = *number;
    entry.address = *address;
    entry.key = *key;
    return entry;
}

// The roster's lines up to the signature line: its bytes, and those of the signature's line.
struct SplitRoster {
    std::string_view body;
    std::string_view signature;  // the hex digits, without the word and the line feed
    bool has_signature = false;
};

SplitRoster split_signature(std::string_view text) {
    // Without a signature line the body is the whole text, and has_signature stays false.
    SplitRoster split{text, {}, false};
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string_view line =
            text.substr(start, end == std::string_view::npos ? text.size() - start : end - start);
        if (line.starts_with(SIGNATURE_WORD)) {
            // The body keeps the line feed before the signature line, because signed_roster signs
            // its text with that line feed included. The first line that starts with the word ends
            // the body.
            split.body = text.substr(0, start);
            split.signature = line.substr(SIGNATURE_WORD.size());
            split.has_signature = true;
            // Nothing may follow the signature line but its line feed.
            if (end == std::string_view::npos || end + 1 != text.size()) {
                // Emptying the digits makes check_roster refuse the text. parse_roster looks at
                // the body alone and is not affected.
                split.signature = {};
            }
            return split;
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return split;
}

}  // namespace

std::string address_text(const MailAddress& address) {
    return std::to_string(address.zone) + ":" + std::to_string(address.net) + "/" +
           std::to_string(address.node);
}

// Reads what address_text writes: "1:2/3" gives zone 1, net 2, node 3. A zone starts at 1, net and
// node at 0. A second colon or slash ends up inside one of the numbers and is refused there.
std::optional<MailAddress> parse_address(std::string_view text) {
    const std::size_t colon = text.find(':');
    const std::size_t slash = text.find('/');
    if (colon == std::string_view::npos || slash == std::string_view::npos || slash < colon) {
        return std::nullopt;
    }
    const auto zone = number_within<std::uint16_t>(text.substr(0, colon), 1, 32767);
    const auto net =
        number_within<std::uint16_t>(text.substr(colon + 1, slash - colon - 1), 0, 32767);
    const auto node = number_within<std::uint16_t>(text.substr(slash + 1), 0, 32767);
    if (!zone || !net || !node) {
        return std::nullopt;
    }
    return MailAddress{*zone, *net, *node};
}

// The signature covers these bytes, so any change to wording, spacing or order gives a text that
// earlier signatures no longer match.
std::string roster_text(const Roster& roster) {
    std::string text(FIRST_LINE);
    text += "\nleague " + std::to_string(roster.league);
    text += "\nname " + roster.name;
    text += "\nseason " + std::to_string(roster.season);
    text += "\nseason-value " + to_hex(roster.season_value);
    text += "\nrules " + to_hex(roster.rules);
    text += '\n';
    for (const RosterEntry& board : roster.boards) {
        text += "board " + std::to_string(board.number) + " " + board.tag + " " +
                address_text(board.address) + " " + to_hex(board.key) + " " + board.name + "\n";
    }
    return text;
}

std::optional<Roster> parse_roster(std::string_view text, std::string& problem) {
    if (text.size() > MAX_ROSTER_BYTES) {
        problem = "the roster is too large";
        return std::nullopt;
    }
    const std::string_view body = split_signature(text).body;
    Roster roster;
    // Keys are kept as hex text, which a set can order as it is.
    std::set<std::string> seen_keys;
    std::set<std::uint32_t> seen_numbers;
    std::set<std::string> seen_tags;
    // One flag for each line that must appear exactly once. A second one no longer matches its
    // branch and falls through to the last else, while a missing one is found after the loop.
    bool league = false;
    bool name = false;
    bool season = false;
    bool value = false;
    bool rules = false;
    std::size_t start = 0;
    int line_number = 0;
    while (start < body.size()) {
        const std::size_t end = body.find('\n', start);
        // Every line has to end in a line feed, the last one too, so a text broken off within a
        // line is refused.
        if (end == std::string_view::npos) {
            problem = "the roster's last line has no line end";
            return std::nullopt;
        }
        std::string_view rest = body.substr(start, end - start);
        start = end + 1;
        ++line_number;
        // Captures by reference, so the message carries the current line's number, counted from 1.
        // Its nullopt becomes the empty result of whichever branch returns it.
        const auto bad = [&](const char* what) {
            problem = "line " + std::to_string(line_number) + " of the roster: " + what;
            return std::nullopt;
        };
        if (line_number == 1) {
            if (rest != FIRST_LINE) {
                return bad("not a league roster");
            }
            continue;
        }
        // After the first line the order is free, and boards may stand among the other lines. An
        // empty line has an empty word and is refused.
        const std::string_view word = next_word(rest);
        if (word == "league" && !league) {
            // Here `rest` is everything after the word and its blank, so a trailing blank or a
            // second number makes the line bad.
            const auto number = number_within<std::uint32_t>(rest, 1, MAX_LEAGUE_NUMBER);
            if (!number) {
                return bad("a league number is 1 to 999");
            }
            roster.league = *number;
            league = true;
        } else if (word == "name" && !name) {
            if (!printable_name(rest)) {
                return bad("a name is 1 to 60 printable characters");
            }
            roster.name = std::string(rest);
            name = true;
        } else if (word == "season" && !season) {
            const auto number = number_within<std::uint32_t>(rest, 1, 0xFFFFFFFFu);
            if (!number) {
                return bad("a season is a number from 1");
            }
            roster.season = *number;
            season = true;
        } else if (word == "season-value" && !value) {
            const auto bytes = from_hex<32>(rest);
            if (!bytes) {
                return bad("a season value is 64 hex digits");
            }
            roster.season_value = *bytes;
            value = true;
        } else if (word == "rules" && !rules) {
            const auto bytes = from_hex<32>(rest);
            if (!bytes) {
                return bad("a rules fingerprint is 64 hex digits");
            }
            roster.rules = *bytes;
            rules = true;
        } else if (word == "board") {
            const auto entry = parse_board(rest);
            if (!entry) {
                return bad(
                    "a board is: number (1-65535), tag (1-8 of A-Z 0-9), zone:net/node, "
                    "key (64 hex digits), name");
            }
            // Each insert both tests and remembers. The chain stops at the first repeat and leaves
            // the sets half filled, which does not matter since reading ends there.
            if (!seen_numbers.insert(entry->number).second ||
                !seen_tags.insert(entry->tag).second ||
                !seen_keys.insert(to_hex(entry->key)).second) {
                return bad("a board's number, tag or key is there twice");
            }
            // Tested before the board is added: the 4096th is taken, the 4097th refused.
            if (roster.boards.size() == MAX_BOARDS) {
                return bad("too many boards");
            }
            roster.boards.push_back(*entry);
        } else {
            return bad("not a line of a roster, or one given twice");
        }
    }
    // Also catches an empty text, for which the loop never runs. A roster without boards is
    // accepted.
    if (!league || !name || !season || !value || !rules) {
        problem = "the roster lacks its league, name, season, season-value or rules line";
        return std::nullopt;
    }
    return roster;
}

std::string signed_roster(const Roster& roster, const SecretKey& coordinator) {
    std::string text = roster_text(roster);
    // Signed before the signature line is added, so the line does not cover itself and
    // check_roster can cut it off again.
    const Signature signature = sign(coordinator, text);
    text += std::string(SIGNATURE_WORD) + to_hex(signature) + "\n";
    return text;
}

std::optional<Roster> check_roster(std::string_view text, const PublicKey& coordinator,
                                   std::string& problem) {
    if (text.size() > MAX_ROSTER_BYTES) {
        problem = "the roster is too large";
        return std::nullopt;
    }
    const SplitRoster split = split_signature(text);
    const auto signature = from_hex<64>(split.signature);
    // Covers a missing line, digits that do not make 64 bytes, and a signature line with something
    // after it, whose digits were emptied.
    if (!split.has_signature || !signature) {
        problem = "the roster has no signature line at its end";
        return std::nullopt;
    }
    // Comes before parsing, so no field of a roster is used, or reported on, until its bytes are
    // known to be the coordinator's.
    if (!verify(coordinator, split.body, *signature)) {
        problem = "the roster's signature is not the coordinator's";
        return std::nullopt;
    }
    // Passes the verified bytes and nothing else. They end before the first signature line, so
    // parse_roster's own split leaves them whole.
    return parse_roster(split.body, problem);
}

// The pointer leads into the roster's own list: it lasts only as long as the roster does and its
// boards are not changed. No match gives nullptr. In a roster from parse_roster numbers are
// unique, so the first match is the only one.
const RosterEntry* find_board(const Roster& roster, std::uint32_t number) {
    const auto found = std::find_if(roster.boards.begin(), roster.boards.end(),
                                    [&](const RosterEntry& e) { return e.number == number; });
    return found == roster.boards.end() ? nullptr : &*found;
}

// Searches as find_board does, with the same limit on how long the pointer holds; parse_roster
// lets no key in twice.
const RosterEntry* find_board_by_key(const Roster& roster, const PublicKey& key) {
    const auto found = std::find_if(roster.boards.begin(), roster.boards.end(),
                                    [&](const RosterEntry& e) { return e.key == key; });
    return found == roster.boards.end() ? nullptr : &*found;
}

}  // namespace league

// What a league board reads from others: packets and records, and the roster, state and table
// it keeps. The input is taken four ways:
// - as a packet's bytes: a packet read is written back to the same bytes, and each of its
//   records read is written back to its bytes; the packet cut short anywhere is no packet;
// - as a record's bytes: a record read is written back to the same bytes;
// - as a packet that came to a board's inbound folder (in memory): toss takes or refuses it
//   without fault, never enters a record no key of the roster signed, and leaves the inbound
//   folder empty;
// - as the text of a roster, a state and a table: each read is written back and read the same.
#include <cstdint>
#include <string>
#include <string_view>

#include "fakes.h"
#include "fuzz_check.h"
#include "league/exchange.h"
#include "league/league_state.h"
#include "league/league_table.h"
#include "league/packet.h"
#include "league/record.h"
#include "league/roster.h"
#include "league/rules_fingerprint.h"

namespace {

using fuzz::check;

void check_record(std::string_view bytes) {
    const std::optional<league::SignedRecord> read = league::read_record(bytes);
    if (!read) {
        return;
    }
    const std::optional<std::string> body = league::record_body(read->record);
    check(body.has_value(), "a record read is within the bounds");
    check(*body == read->body, "a record read is written back to the bytes it was read from");
    check(body->size() + read->signature.size() == bytes.size(),
          "a record is its body and its signature");
}

void check_packet(std::string_view bytes) {
    std::string problem;
    const std::optional<league::Packet> packet = league::read_packet(bytes, problem);
    check(packet.has_value() || !problem.empty(), "a packet refused says why");
    if (!packet) {
        return;
    }
    check(packet->records.size() <= league::MAX_PACKET_RECORDS, "a packet's records are bounded");
    const std::optional<std::string> written = league::packet_bytes(*packet);
    check(written.has_value() && *written == bytes, "a packet read is written back the same");
    for (const std::string& record : packet->records) {
        check(record.size() <= league::MAX_RECORD_BYTES, "a packet's record is bounded");
        check_record(record);
    }
    for (std::size_t cut = 0; cut < bytes.size(); cut += 1 + bytes.size() / 64) {
        check(!league::read_packet(bytes.substr(0, cut), problem), "a packet cut short is none");
    }
}

// A board of a one-board league in memory, whose key signed nothing the input holds.
void check_toss(std::string_view bytes) {
    static const league::KeyPair coordinator = league::make_key_pair();
    static const league::KeyPair own = league::make_key_pair();
    league::Roster roster;
    roster.league = 7;
    roster.name = "Fuzz";
    roster.season = 3;
    roster.rules = league::RULES_FINGERPRINT;
    roster.boards.push_back({1, "ONE", {21, 1, 1}, own.public_key, "One"});
    league::LeagueBoard board{"/league", roster, roster.boards[0], own.secret_key};
    testing_support::FakeFolders folders;
    for (const char* folder : {"/league", "/league/inbound", "/league/refused"}) {
        folders.make_folder(folder);
    }
    folders.files["/league/inbound/input.tlp"] = {std::string(bytes), 0640};
    const auto replay = [](std::uint32_t, std::span<const league::Answer>) {
        return league::ReplayedTotal{true, 0, 1};
    };
    const league::TossOutcome outcome = league::toss(folders, board, "/league/inbound", replay, 0);
    check(outcome.done, "toss goes through a packet");
    check(outcome.records_taken == 0, "no record enters that the board's key did not sign");
    check(outcome.packets_taken + outcome.packets_refused == 1, "the packet is taken or refused");
    check(folders.names("/league/inbound").empty(), "toss leaves nothing it looked at");
}

void check_texts(std::string_view text) {
    std::string problem;
    if (const auto roster = league::parse_roster(text, problem)) {
        check(league::parse_roster(league::roster_text(*roster), problem) == roster,
              "a roster read is written back and read the same");
    }
    if (const auto state = league::parse_state(text)) {
        check(league::parse_state(league::state_text(*state)) == state,
              "a state read is written back and read the same");
    }
    if (const auto table = league::parse_table(text)) {
        check(league::parse_table(league::table_text(*table)) == table,
              "a table read is written back and read the same");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    check_packet(input);
    check_record(input);
    check_toss(input);
    check_texts(input);
    return 0;
}

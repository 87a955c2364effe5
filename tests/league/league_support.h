// A league for tests: a coordinator, boards with their keys, and a board's folder set up in
// memory or on disk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "league/keys.h"
#include "league/league_board.h"
#include "league/roster.h"
#include "league/rules_fingerprint.h"
#include "league/signing.h"
#include "platform/platform.h"

namespace league_testing {

// Builds a small league in memory and writes one board's folder from it through platform::Folders.
// The constructor makes the coordinator's and the boards' keys and a roster naming them; set_up
// then signs that roster and stores it beside the chosen board's own pair. The roster is signed at
// each call, so a change made to it beforehand is carried into the folder.
struct TestLeague {
    league::KeyPair coordinator = league::make_key_pair();
    std::vector<league::KeyPair> keys;
    league::Roster roster;

    // A league of `boards` boards, numbered 1 up, tagged B1, B2...
    explicit TestLeague(int boards) {
        roster.league = 7;
        roster.name = "Test League";
        roster.season = 3;
        // A fixed pattern (1, 8, 15 and so on) keeps the seeds dealt from it the same in every
        // run, unlike the keys.
        for (std::size_t i = 0; i < roster.season_value.size(); ++i) {
            roster.season_value[i] = static_cast<std::uint8_t>(i * 7 + 1);
        }
        // The program's own fingerprint, because open_league turns down a roster with other rules.
        roster.rules = league::RULES_FINGERPRINT;
        for (int i = 1; i <= boards; ++i) {
            keys.push_back(league::make_key_pair());
            league::RosterEntry entry;
            // Board i has its key at keys[i - 1], and set_up relies on this order.
            entry.number = static_cast<std::uint32_t>(i);
            entry.tag = std::string(1, 'B').append(std::to_string(i));
            entry.address = {21, 1, static_cast<std::uint16_t>(100 + i)};
            entry.key = keys.back().public_key;
            entry.name = std::string("Board ").append(std::to_string(i));
            roster.boards.push_back(entry);
        }
    }

    std::string signed_text() const {
        return league::signed_roster(roster, coordinator.secret_key);
    }

    // Writes board `number`'s league folder: roster, coordinator.pub and its keys.
    void set_up(platform::Folders& folders, const std::string& folder, int number) const {
        folders.make_folder(folder);
        folders.write(league::path_in(folder, league::ROSTER_FILE), signed_text(), 0644, true);
        folders.write(league::path_in(folder, league::COORDINATOR_KEY_FILE),
                      league::public_key_text(coordinator.public_key), 0644, true);
        // Boards count from 1, so board 2 takes keys[1]. With 0 or a number past the last board,
        // at() throws instead of reading outside the vector.
        const league::KeyPair& own = keys.at(static_cast<std::size_t>(number - 1));
        // The secret key is the one file readable by its owner alone; a test checks this mode.
        folders.write(league::path_in(folder, league::SECRET_KEY_FILE),
                      league::secret_key_text(own.secret_key), 0600, true);
        folders.write(league::path_in(folder, league::PUBLIC_KEY_FILE),
                      league::public_key_text(own.public_key), 0644, true);
    }
};

}  // namespace league_testing

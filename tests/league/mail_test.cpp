// The league's mail, end to end: three boards on this machine, each with its own folders and its
// own binkd on a loopback port (configured as the operator's guide configures a board's),
// exchange what they attach in their BSO outbound when they poll each other. A failure prints
// every board's binkd log and files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "e2e_support.h"
#include "mail_network.h"

namespace {

namespace fs = std::filesystem;
using e2e::file_content;
using league_mail::MailNetwork;

constexpr int BOARDS = 3;

void write_file(const fs::path& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    ASSERT_TRUE(file.flush()) << path;
}

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Three boards whose mailers listen; skipped, saying why, only where binkd is not installed.
class ThreeBoards : public ::testing::Test {
  protected:
    void SetUp() override {
        if (league_mail::binkd_program().empty()) {
            GTEST_SKIP() << "binkd is not installed: the league's mail is not tried (Debian "
                            "package binkd; scripts/bootstrap tests installs it)";
        }
        const std::string config = league_mail::guide_binkd_config(
            file_content(fs::path(TANGORYL_TEST_SOURCE_DIR) / "docs/OPERATORS.md"));
        ASSERT_FALSE(config.empty())
            << "no binkd configuration under the guide's \"" << league_mail::GUIDE_SECTION << "\"";
        network.emplace(folder.path(), BOARDS, config);
    }

    void start() {
        std::string problem;
        ASSERT_TRUE(network->start_servers(problem)) << problem;
    }

    e2e::TemporaryFolder folder{"tangoryl-league-mail"};
    std::optional<MailNetwork> network;
};

TEST_F(ThreeBoards, FilesAttachedToEachOtherBoardArriveWholeAfterEveryPairHasPolled) {
    ASSERT_NO_FATAL_FAILURE(start());
    for (int from = 1; from <= BOARDS; ++from) {
        const fs::path sending = network->board(from).root / "sending";
        fs::create_directories(sending);
        for (int to = 1; to <= BOARDS; ++to) {
            if (to == from) {
                continue;
            }
            const std::string name = "from" + std::to_string(from) + "to" + std::to_string(to);
            // Bytes of every value and more than one block of the protocol.
            std::string content(20000, '\0');
            for (std::size_t i = 0; i < content.size(); ++i) {
                content[i] = static_cast<char>((i * 7 + static_cast<std::size_t>(from)) & 0xFF);
            }
            ASSERT_NO_FATAL_FAILURE(write_file(sending / (name + ".tlp"), name + content));
            network->attach(from, to, sending / (name + ".tlp"));
        }
    }
    std::string problem;
    ASSERT_TRUE(network->poll_every_pair(problem)) << problem;

    for (int to = 1; to <= BOARDS; ++to) {
        const league_mail::MailBoard& board = network->board(to);
        std::set<std::string> expected;
        for (int from = 1; from <= BOARDS; ++from) {
            if (from != to) {
                expected.insert("from" + std::to_string(from) + "to" + std::to_string(to) + ".tlp");
            }
        }
        EXPECT_EQ(names_in(board.inbound), expected) << network->report();
        for (const std::string& name : expected) {
            const std::string sent = file_content(board.inbound / name);
            EXPECT_EQ(sent.size(), name.size() - 4 + 20000) << name;
        }
        EXPECT_TRUE(names_in(board.unprotected).empty()) << network->report();
        EXPECT_TRUE(names_in(board.temp_inbound).empty()) << network->report();
        // Sent and attached with ^: the files and the flow files are gone.
        EXPECT_TRUE(names_in(board.root / "sending").empty()) << network->report();
        EXPECT_TRUE(names_in(board.outbound).empty()) << network->report();
    }
}

TEST_F(ThreeBoards, ACallWithTheWrongPasswordCarriesNothing) {
    // Board 1 is told another password for its link to board 2 than board 2 knows.
    const league_mail::MailBoard& caller = network->board(1);
    std::string config = file_content(caller.config);
    const std::string right = network->password(1, 2);
    const std::size_t at = config.find(right);
    ASSERT_NE(at, std::string::npos);
    config.replace(at, right.size(), std::string(right.size(), 'x'));
    ASSERT_NO_FATAL_FAILURE(write_file(caller.config, config));
    ASSERT_NO_FATAL_FAILURE(start());

    const fs::path file = caller.root / "forged.tlp";
    ASSERT_NO_FATAL_FAILURE(write_file(file, "not from board 1"));
    network->attach(1, 2, file);
    std::string problem;
    EXPECT_FALSE(network->poll(1, 2, problem)) << network->report();
    EXPECT_TRUE(names_in(network->board(2).inbound).empty()) << network->report();
    EXPECT_TRUE(names_in(network->board(2).unprotected).empty()) << network->report();
    EXPECT_TRUE(fs::exists(file)) << "kept for the next call";
}

}  // namespace

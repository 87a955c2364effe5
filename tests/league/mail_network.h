// Boards of a league on this machine, each with its own folders and its own binkd on a loopback
// port, carrying files to each other as the operator's guide sets them up: BSO outbound, file
// attaches, a session password per link, polls that end when the session is over.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace league_mail {

// The mailer, from PATH or where Debian puts it; empty when it is not installed.
std::filesystem::path binkd_program();

// The end of a command run to its end or to its deadline.
struct Finished {
    bool in_time = false;  // false: killed at its deadline
    int exit_code = -1;    // -1 when it did not exit normally
    std::string out;       // standard output and standard error, as they came
};
// Runs a command (no shell) with no input, in its own process group, in `directory` when one is
// given; what it prints goes through a file, so a child it leaves behind cannot hold the test.
Finished run_to_end(const std::vector<std::string>& argv, int timeout_ms,
                    const std::filesystem::path& directory = {});

// One board: its game folder, its league folder, its mailer's folders and its link to the others.
struct MailBoard {
    int number = 0;       // 1, 2, 3...: also the node of its address, 100 + number
    std::string address;  // 21:1/10N, without a domain
    std::filesystem::path root;
    std::filesystem::path game;          // the game folder (TANGORYL_GAME_DIR)
    std::filesystem::path league;        // game/league
    std::filesystem::path outbound;      // BSO: the zone's folder of the domain
    std::filesystem::path inbound;       // whole files from password-protected sessions
    std::filesystem::path unprotected;   // the inbound of sessions without a password
    std::filesystem::path temp_inbound;  // where binkd writes a file as it arrives
    std::filesystem::path config;        // binkd.conf
    std::filesystem::path log;           // binkd's log
    unsigned short port = 0;             // binkd's port on 127.0.0.1
    pid_t server = -1;                   // binkd -s, while it runs
};

// The flow file through which a board sends files to the board of `address`: NNNNnnnn.flo of
// its net and node in hex, in the zone's outbound folder.
std::string flow_file_name(const std::string& address);

// The heading of the guide's section whose first code block is a board's binkd configuration.
inline const std::string GUIDE_SECTION = "### Step 5: binkd";
// That block of the guide's text (docs/OPERATORS.md): the configuration of its first board.
std::string guide_binkd_config(const std::string& guide);

class MailNetwork {
  public:
    // Makes the boards' folders under `root`, with free ports and a fresh password per pair of
    // boards, and writes each one's binkd.conf: `binkd_config` (the guide's, for its first
    // board) with only the folders, the address, the port and the links changed, each link as
    // its first node line is written, on this machine's loopback. Starts no mailer yet.
    MailNetwork(const std::filesystem::path& root, int boards, std::string binkd_config);
    // Stops every binkd server it started.
    ~MailNetwork();
    MailNetwork(const MailNetwork&) = delete;
    MailNetwork& operator=(const MailNetwork&) = delete;

    std::size_t size() const { return boards_.size(); }
    MailBoard& board(int number) { return boards_.at(static_cast<std::size_t>(number - 1)); }
    const MailBoard& board(int number) const {
        return boards_.at(static_cast<std::size_t>(number - 1));
    }

    // Starts each board's binkd as a server and waits until each listens. False, with the logs
    // in `problem`, when one does not (a port taken meanwhile is tried again on another).
    bool start_servers(std::string& problem);
    // Board `from` calls board `to` (`binkd -p -P ADDRESS config`): files attached either way go
    // across. True when the session ended well within the deadline.
    bool poll(int from, int to, std::string& problem);
    // Every pair of boards once: afterwards everything attached has gone across.
    bool poll_every_pair(std::string& problem);
    // Attaches a file for board `to` in board `from`'s outbound, to be deleted once sent.
    void attach(int from, int to, const std::filesystem::path& file);
    // The session password of the link between two boards.
    const std::string& password(int a, int b) const;

    // Every board's binkd log and the files in its folders: what a failure message shows.
    std::string report() const;

  private:
    void write_config(const MailBoard& board) const;
    bool start_server(MailBoard& board, std::string& problem);
    void stop_server(MailBoard& board);

    std::string template_;
    std::vector<MailBoard> boards_;
    std::vector<std::vector<std::string>> passwords_;
};

}  // namespace league_mail

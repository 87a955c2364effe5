/*
 * Builds a set of mail boards on one machine, runs a binkd for each and drives sessions between
 * them. The constructor lays out folders, ports and passwords, then turns the guide's
 * configuration into one config per board. After that start_servers must run before poll, because
 * the called side answers from its server, while attach may come any time before the poll that
 * carries the file. Success is read from exit codes and from the text binkd writes to its logs.
 * The boards are the shared state: a changed port has to reach every config.
 */
#include "mail_network.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

namespace league_mail {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The mail domain of the test's boards, and its zone: the outbound folder is the zone's.
constexpr const char* DOMAIN = "leaguenet";
// Addresses are put together as zone:net/node, so board 1 is 21:1/101 and board 3 is 21:1/103.
constexpr int ZONE = 21;
constexpr int NET = 1;
// The folders of the guide's binkd configuration.
const std::string GUIDE_OUTBOUND = "/var/spool/ftn/outb";
const std::string GUIDE_INBOUND = "/var/spool/ftn/inb";
const std::string GUIDE_UNPROTECTED = "/var/spool/ftn/inb-unprotected";
const std::string GUIDE_TEMP_INBOUND = "/var/spool/ftn/inb-partial";
const std::string GUIDE_LOG = "/var/log/binkd/binkd.log";
// Generous, for a busy machine: a session on the loopback takes well under a second.
constexpr int SERVER_START_MS = 20000;
// poll can spend this limit twice: once on the calling process, then afresh on waiting for the two
// logs.
constexpr int POLL_MS = 60000;

// A file that cannot be opened reads as empty text, which start_server relies on while binkd has
// not yet created its log.
std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The flush comes before the check because short text waits in the stream's buffer: without it a
// failed write would surface only in the destructor, which reports nothing.
void write_file(const fs::path& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    if (!file.flush()) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

// Sixteen hex digits from the system's random source.
std::string fresh_password() {
    std::ifstream random("/dev/urandom", std::ios::binary);
    unsigned char bytes[8] = {};
    random.read(reinterpret_cast<char*>(bytes), sizeof bytes);
    if (!random) {
        throw std::runtime_error("cannot read /dev/urandom");
    }
    std::string text;
    for (unsigned char b : bytes) {
        // Room for two digits and the terminator. The zero padding keeps the length fixed: a byte
        // of 10 becomes "0a", so eight bytes give sixteen digits.
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", b);
        text += digits;
    }
    return text;
}

// Ports on 127.0.0.1 that nothing listens on now: each was bound to port 0 and let go, all held
// together so that they differ.
std::vector<unsigned short> free_ports(std::size_t count) {
    std::vector<int> sockets;
    std::vector<unsigned short> ports;
    for (std::size_t i = 0; i < count; ++i) {
        const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof address;
        // bind lets the kernel choose the port, and getsockname writes that choice back into the
        // address in network byte order, hence the ntohs below.
        if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("no free port on 127.0.0.1");
        }
        sockets.push_back(s);
        ports.push_back(ntohs(address.sin_port));
    }
    // Once closed, a port is only likely to be free: another process can take it before binkd
    // binds it, and start_server then picks a new one.
    for (int s : sockets) {
        close(s);
    }
    return ports;
}

// For board 1 this is 21:1/101@leaguenet. The configs, the poll command and the log lines poll
// looks for all use this form, so they have to change together.
std::string full_address(const MailBoard& board) {
    return board.address + "@" + DOMAIN;
}

// Starts a command in a process group of its own, its output appended to `output`.
pid_t spawn(const std::vector<std::string>& argv, const fs::path& output,
            const fs::path& directory) {
    // The pointers borrow the strings of argv, which outlive the execv call. The list is built
    // before the fork, so the child makes system calls only and allocates nothing.
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        // Parent and child both set the group, so it exists whichever of them runs first.
        // end_group signals the negative pid and needs the group to be there.
        setpgid(0, 0);
        const int nothing = open("/dev/null", O_RDONLY);
        // Opened before the change of directory, so a relative output path still counts from the
        // caller's directory.
        const int sink = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (nothing < 0 || sink < 0 || dup2(nothing, STDIN_FILENO) < 0 ||
            dup2(sink, STDOUT_FILENO) < 0 || dup2(sink, STDERR_FILENO) < 0) {
            // 126 says the redirection or the change of directory failed, 127 below that the
            // program could not be executed. _exit skips the stdio buffers copied from the parent,
            // which would otherwise be printed twice.
            _exit(126);
        }
        if (!directory.empty() && chdir(directory.c_str()) != 0) {
            _exit(126);
        }
        execv(args[0], args.data());
        _exit(127);
    }
    setpgid(pid, pid);
    return pid;
}

// Waits for a child until the deadline; its status, or nothing when it is still running.
bool wait_child(pid_t pid, Clock::time_point deadline, int& status) {
    for (;;) {
        // The child is looked at before the clock, so even a deadline already past gets one check.
        // An error other than an interrupted call, such as there being no such child, counts as
        // ended, since more waiting would not change it.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) {
            return true;
        }
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Ends a process group this test started, and reaps its leader.
void end_group(pid_t pid) {
    // The negative pid reaches the whole group, so helpers the leader started get the signal too.
    // After ten seconds SIGKILL follows, which cannot be ignored, so the blocking wait for the
    // leader comes to an end.
    kill(-pid, SIGTERM);
    int status = 0;
    if (!wait_child(pid, Clock::now() + std::chrono::seconds(10), status)) {
        kill(-pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
}

std::string listing(const fs::path& folder) {
    std::ostringstream text;
    std::error_code error;
    // A folder that cannot be opened gives an empty listing, and an error while stepping on ends
    // the walk with the lines gathered so far.
    for (auto it = fs::recursive_directory_iterator(folder, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        text << "  " << fs::relative(it->path(), folder).string();
        if (it->is_regular_file()) {
            text << " (" << it->file_size() << " bytes)";
        }
        text << "\n";
    }
    return text.str();
}

}  // namespace

fs::path binkd_program() {
    std::vector<fs::path> places;
    if (const char* path = std::getenv("PATH")) {
        std::istringstream folders(path);
        for (std::string folder; std::getline(folders, folder, ':');) {
            if (!folder.empty()) {
                places.emplace_back(folder);
            }
        }
    }
    // Debian puts it with the daemons, which a user's PATH may leave out.
    places.emplace_back("/usr/sbin");
    places.emplace_back("/usr/local/sbin");
    for (const fs::path& folder : places) {
        fs::path candidate = folder / "binkd";
        // Both checks are needed: a directory named binkd would also pass the X_OK test.
        if (fs::is_regular_file(candidate) && access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

// The program must be given with a slash in its path, because spawn uses execv, which does not
// search PATH. At the deadline the whole group is ended, exit_code stays -1, and the output
// written until then is still returned.
Finished run_to_end(const std::vector<std::string>& argv, int timeout_ms,
                    const fs::path& directory) {
    char pattern[] = "/tmp/tangoryl-league-out-XXXXXX";
    const int file = mkstemp(pattern);
    if (file < 0) {
        throw std::runtime_error("mkstemp failed");
    }
    close(file);
    const fs::path output = pattern;
    if (argv.empty() || argv[0].find('/') == std::string::npos) {
        throw std::runtime_error("run_to_end takes a program's path");
    }
    const pid_t pid = spawn(argv, output, directory);
    Finished finished;
    int status = 0;
    finished.in_time =
        wait_child(pid, Clock::now() + std::chrono::milliseconds(timeout_ms), status);
    if (!finished.in_time) {
        end_group(pid);
    } else {
        // Reached only when wait_child has seen the end, so there is nothing left to reap. A
        // command killed by a signal has no exit code and gets -1.
        finished.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    finished.out = read_file(output);
    std::error_code ignored;
    fs::remove(output, ignored);
    return finished;
}

std::string flow_file_name(const std::string& address) {
    const std::size_t colon = address.find(':');
    const std::size_t slash = address.find('/');
    // For 21:1/101 the number parse stops at the slash and gives net 1, and the rest gives node
    // 101, hex 65, so the name is 00010065.flo.
    const unsigned net = static_cast<unsigned>(std::stoul(address.substr(colon + 1, slash)));
    const unsigned node = static_cast<unsigned>(std::stoul(address.substr(slash + 1)));
    char name[16];
    std::snprintf(name, sizeof name, "%04x%04x.flo", net, node);
    return name;
}

std::string guide_binkd_config(const std::string& guide) {
    std::istringstream lines(guide);
    std::string block;
    bool in_section = false;
    for (std::string line; std::getline(lines, line);) {
        // Only a # in the first column counts as a heading. A comment inside the code block is
        // indented and stays part of the block.
        if (line.rfind('#', 0) == 0) {
            in_section = line == GUIDE_SECTION;
        } else if (in_section && line.rfind("    ", 0) == 0) {
            // The four spaces that mark the block are removed. The first later line without them,
            // even a blank one, ends the block, so further blocks of the section are not read.
            block += line.substr(4) + "\n";
        } else if (!block.empty()) {
            return block;
        }
    }
    return block;
}

MailNetwork::MailNetwork(const fs::path& root, int boards, std::string binkd_config)
    : template_(std::move(binkd_config)) {
    const auto count = static_cast<std::size_t>(boards);
    const std::vector<unsigned short> ports = free_ports(count);
    // The table is kept symmetric, so both ends of a link look up the same password whichever
    // board asks. Only the diagonal stays empty.
    passwords_.assign(count, std::vector<std::string>(count));
    for (std::size_t a = 0; a < count; ++a) {
        for (std::size_t b = a + 1; b < count; ++b) {
            passwords_[a][b] = passwords_[b][a] = fresh_password();
        }
    }
    for (int n = 1; n <= boards; ++n) {
        MailBoard board;
        board.number = n;
        board.address =
            std::to_string(ZONE) + ":" + std::to_string(NET) + "/" + std::to_string(100 + n);
        board.root = root / ("board" + std::to_string(n));
        board.game = board.root / "game";
        board.league = board.game / "league";
        const fs::path mail = board.root / "binkd";
        board.outbound = mail / "outbound";
        board.inbound = mail / "inbound";
        board.unprotected = mail / "inbound-unprotected";
        board.temp_inbound = mail / "temp-inbound";
        board.config = mail / "binkd.conf";
        board.log = mail / "binkd.log";
        board.port = ports[static_cast<std::size_t>(n - 1)];
        for (const fs::path& folder :
             {board.game, board.outbound, board.inbound, board.unprotected, board.temp_inbound}) {
            fs::create_directories(folder);
        }
        boards_.push_back(board);
    }
    // Written in a second pass because each config names the address and port of every other
    // board: within the loop above, board 1 would get no links at all.
    for (const MailBoard& board : boards_) {
        write_config(board);
    }
}

MailNetwork::~MailNetwork() {
    for (MailBoard& board : boards_) {
        stop_server(board);
    }
}

const std::string& MailNetwork::password(int a, int b) const {
    return passwords_.at(static_cast<std::size_t>(a - 1)).at(static_cast<std::size_t>(b - 1));
}

void MailNetwork::write_config(const MailBoard& board) const {
    // The guide's folders, in the order that keeps a folder from matching the start of another.
    const std::vector<std::pair<std::string, fs::path>> folders = {
        {GUIDE_UNPROTECTED, board.unprotected},
        {GUIDE_TEMP_INBOUND, board.temp_inbound},
        {GUIDE_INBOUND, board.inbound},
        {GUIDE_OUTBOUND, board.outbound},
        {GUIDE_LOG, board.log},
    };
    std::istringstream guide(template_);
    std::ostringstream text;
    std::string node_template;
    for (std::string line; std::getline(guide, line);) {
        // Node lines are held back here and written after the loop, once for each other board.
        if (line.rfind("node ", 0) == 0) {
            node_template = line;  // each link is written as the guide writes its links
            continue;
        }
        if (line.rfind("address ", 0) == 0) {
            line = "address " + full_address(board);
        } else if (line.rfind("sysname ", 0) == 0) {
            line = "sysname \"Board " + std::to_string(board.number) + "\"";
        } else if (line.rfind("iport ", 0) == 0) {
            line = "iport " + std::to_string(board.port);
        } else if (line.rfind("loglevel ", 0) == 0) {
            line = "loglevel 6";  // every step of a session, for a failure's message
        }
        // One replacement per line, then stop. Were the plain inbound folder tried first,
        // "/var/spool/ftn/inb-unprotected" would turn into the board's inbound path with
        // "-unprotected" stuck to its end.
        for (const auto& [from, to] : folders) {
            const std::size_t at = line.find(from);
            if (at != std::string::npos) {
                line.replace(at, from.size(), to.string());
                break;
            }
        }
        text << line << "\n";
    }
    // On this machine only, and nothing on the terminal.
    text << "listen 127.0.0.1\n"
         << "conlog 0\n"
         << "pid-file " << (board.root / "binkd.pid").string() << "\n";
    if (node_template.empty()) {
        throw std::runtime_error("the guide's binkd configuration has no node line");
    }
    for (const MailBoard& other : boards_) {
        if (other.number == board.number) {
            continue;
        }
        // node ADDRESS HOST:PORT PASSWORD FLAGS...
        std::istringstream words(node_template);
        std::string node, address, host, password, flags;
        // Four words are taken off, and the rest of the line keeps its leading space. That is why
        // the flags are appended below without a separator, and a template without flags adds
        // nothing.
        words >> node >> address >> host >> password;
        std::getline(words, flags);
        text << "node " << full_address(other) << " 127.0.0.1:" << other.port << " "
             << this->password(board.number, other.number) << flags << "\n";
    }
    write_file(board.config, text.str());
}

// A binkd that runs but does not listen by the deadline is a failure at once. One that ends by
// itself is taken to have lost its port and is tried again on a new one, five attempts in all.
bool MailNetwork::start_server(MailBoard& board, std::string& problem) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Built anew for each attempt: the log is searched from its start, and the new port tells
        // this attempt's line from older ones.
        const std::string listening = "listen on 127.0.0.1:" + std::to_string(board.port);
        board.server = spawn({binkd_program().string(), "-s", board.config.string()},
                             board.root / "binkd.out", {});
        const auto deadline = Clock::now() + std::chrono::milliseconds(SERVER_START_MS);
        bool ended = false;
        while (Clock::now() < deadline) {
            if (read_file(board.log).find(listening) != std::string::npos) {
                return true;
            }
            int status = 0;
            // This call also reaps the process, so the pid must be forgotten below, or stop_server
            // would later signal a number that may belong to something else.
            if (waitpid(board.server, &status, WNOHANG) == board.server) {
                ended = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!ended) {
            stop_server(board);
            problem = "binkd of board " + std::to_string(board.number) + " did not listen\n";
            return false;
        }
        // Something took the port since it was free: another one, and every config again, for
        // the others call this board there.
        board.server = -1;
        // The board is an element of the shared vector, so the new port is already visible when
        // the loop rewrites the configs.
        board.port = free_ports(1)[0];
        for (const MailBoard& b : boards_) {
            write_config(b);
        }
    }
    problem = "binkd of board " + std::to_string(board.number) + " found no port\n";
    return false;
}

void MailNetwork::stop_server(MailBoard& board) {
    if (board.server > 0) {
        end_group(board.server);
        board.server = -1;
    }
}

// Stops at the first board that fails. Servers already started keep running until the destructor
// ends them.
bool MailNetwork::start_servers(std::string& problem) {
    for (MailBoard& board : boards_) {
        if (!start_server(board, problem)) {
            problem += report();
            return false;
        }
    }
    return true;
}

bool MailNetwork::poll(int from, int to, std::string& problem) {
    const MailBoard& caller = board(from);
    const MailBoard& called = board(to);
    // The logs hold earlier sessions too, so their sizes are noted before the call and the
    // searches start there. Otherwise an old "done" line could pass for this session's.
    const std::size_t caller_seen = read_file(caller.log).size();
    const std::size_t called_seen = read_file(called.log).size();
    const Finished finished = run_to_end(
        {binkd_program().string(), "-p", "-P", full_address(called), caller.config.string()},
        POLL_MS);
    const std::string caller_done = "done (to " + full_address(called) + ", OK";
    const std::string called_done = "done (from " + full_address(caller) + ", OK";
    // The called side ends its session as the caller ends its own; a moment for its log.
    const auto deadline = Clock::now() + std::chrono::milliseconds(POLL_MS);
    bool both = false;
    while (finished.in_time && Clock::now() < deadline) {
        const std::string caller_log = read_file(caller.log);
        const std::string called_log = read_file(called.log);
        if (caller_log.find(caller_done, caller_seen) != std::string::npos &&
            called_log.find(called_done, called_seen) != std::string::npos) {
            both = true;
            break;
        }
        if (caller_log.find(caller_done, caller_seen) == std::string::npos) {
            break;  // the caller has ended: its log will not change any more
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Three things have to agree: the caller's log, the called board's log and an exit code of 0.
    // A call that ran out of time skips the loop above and fails here.
    if (both && finished.exit_code == 0) {
        return true;
    }
    problem = "the poll of board " + std::to_string(to) + " by board " + std::to_string(from) +
              (finished.in_time ? " failed (exit " + std::to_string(finished.exit_code) + ")"
                                : " did not end in time") +
              "\n" + finished.out + report();
    return false;
}

// Each pair needs one call only, since a session carries files both ways. Three boards make the
// calls 1 to 2, 1 to 3 and 2 to 3.
bool MailNetwork::poll_every_pair(std::string& problem) {
    const int count = static_cast<int>(boards_.size());
    for (int a = 1; a <= count; ++a) {
        for (int b = a + 1; b <= count; ++b) {
            if (!poll(a, b, problem)) {
                return false;
            }
        }
    }
    return true;
}

void MailNetwork::attach(int from, int to, const fs::path& file) {
    const fs::path flow = board(from).outbound / flow_file_name(board(to).address);
    // Opened for appending, so several files for the same board add up in one flow file, a line
    // each. Board 1 sending to board 2 writes to 00010066.flo.
    std::ofstream lines(flow, std::ios::binary | std::ios::app);
    // The path is made absolute because binkd reads it later, and its working directory need not
    // be the caller's.
    lines << "^" << fs::absolute(file).string() << "\n";
    if (!lines.flush()) {
        throw std::runtime_error("cannot write " + flow.string());
    }
}

// Reads logs and folders at the moment of the call, so a failure should ask for it before the
// network is destroyed. binkd.out holds what the server printed itself, such as complaints made
// before its log was open.
std::string MailNetwork::report() const {
    std::ostringstream text;
    for (const MailBoard& board : boards_) {
        text << "--- board " << board.number << " (" << board.address << ", port " << board.port
             << ") ---\nfiles:\n"
             << listing(board.root) << "binkd's log:\n"
             << read_file(board.log) << read_file(board.root / "binkd.out");
    }
    return text.str();
}

}  // namespace league_mail

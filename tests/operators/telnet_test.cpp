// Callers over telnet, served the way the operator's guide says: its quick tries, pasted into a
// shell as an operator would (systemd-socket-activate or socat starting the command of
// examples/tangoryl-telnet@.service for each connection, as the game's user, on 127.0.0.1), with
// only the folders, the program and the port changed for the test. A client that negotiates as
// telnet clients do plays to the first Move prompt in UTF-8 and hangs up; the game must end, and
// nothing of the run may be left.
#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "operators_support.h"
#include "platform/charset.h"
#include "virtual_screen.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using operators::file_content;
using operators::TemporaryFolder;

const fs::path SOURCE = TANGORYL_TEST_SOURCE_DIR;
const fs::path PROGRAM = TANGORYL_TEST_PROGRAM;
const fs::path TELNETD = "/usr/sbin/telnetd";
const fs::path SOCKET_ACTIVATE = "/usr/bin/systemd-socket-activate";
const fs::path SOCAT = "/usr/bin/socat";
// The program's path and the game folder in the examples, which name the default install.
const std::string INSTALLED_PROGRAM = "/usr/local/bin/tangoryl";
const std::string GAME_FOLDER = "/var/games/tangoryl";
// How the guide's commands become the game's user; the test does it itself when it runs as root.
const std::string AS_THE_GAME_USER = "sudo -u tangoryl ";

constexpr uid_t NOBODY = 65534;
constexpr auto STEP = std::chrono::seconds(10);  // generous: the machine may be busy

int milliseconds_left(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<long long>(0, left));
}

// The ExecStart= line of the example service, after the '='.
std::string service_command_line() {
    std::istringstream unit(file_content(SOURCE / "examples/tangoryl-telnet@.service"));
    for (std::string line; std::getline(unit, line);) {
        if (line.rfind("ExecStart=", 0) == 0) {
            return line.substr(std::strlen("ExecStart="));
        }
    }
    return {};
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    std::string replaced;
    std::size_t start = 0;
    for (auto at = text.find(from); at != std::string_view::npos; at = text.find(from, start)) {
        replaced.append(text.substr(start, at - start));
        replaced.append(to);
        start = at + from.size();
    }
    replaced.append(text.substr(start));
    return replaced;
}

// The shell commands of the code blocks under the guide's "For a quick try" heading, one string
// per block, as an operator would paste them.
std::vector<std::string> quick_tries() {
    std::istringstream guide(file_content(SOURCE / "docs/OPERATORS.md"));
    std::vector<std::string> blocks;
    std::string block;
    bool in_section = false;
    for (std::string line; std::getline(guide, line);) {
        if (line.rfind('#', 0) == 0) {
            in_section = line == "### For a quick try";
        }
        if (in_section && line.rfind("    ", 0) == 0) {
            block += line.substr(4) + "\n";
        } else if (!block.empty()) {
            blocks.push_back(block);
            block.clear();
        }
    }
    return blocks;
}

bool valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        if ((lead >= 0x80 && lead < 0xC2) || lead > 0xF4 || i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

// A telnet client as terminal programs are: it answers the server's negotiation, reports its
// terminal type (ANSI) and window (80 x 25), lets the server echo, takes binary mode both ways
// when asked (telnetd asks once the game has made its terminal raw; refused, it would cut typed
// bytes to 7 bits), and sends Enter as CR NUL outside binary mode. What it reads comes back with
// the protocol taken out, and goes onto a virtual screen.
class TelnetClient {
  public:
    static constexpr unsigned char IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251,
                                   SB = 250, SE = 240;
    static constexpr unsigned char BINARY = 0, ECHO = 1, SGA = 3, TTYPE = 24, NAWS = 31;

    ~TelnetClient() { hang_up(); }

    bool connect(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            return true;
        }
        hang_up();
        return false;
    }

    void type(std::string_view keys) {
        std::string bytes;
        for (const char c : keys) {
            bytes += c;
            if (c == '\r' && !we_do_[BINARY]) {
                bytes += '\0';
            } else if (static_cast<unsigned char>(c) == IAC) {
                bytes += static_cast<char>(IAC);
            }
        }
        send_raw(bytes);
    }

    // Reads what comes within timeout_ms. Returns false once the server has closed.
    bool read(int timeout_ms) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        while (fd_ >= 0) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, milliseconds_left(deadline)) <= 0) {
                return true;
            }
            char buffer[4096];
            const ssize_t count = ::read(fd_, buffer, sizeof buffer);
            if (count <= 0) {
                closed_ = true;
                return false;
            }
            for (ssize_t i = 0; i < count; ++i) {
                take(static_cast<unsigned char>(buffer[i]));
            }
            feed_screen();
            if (Clock::now() >= deadline) {
                return true;
            }
        }
        return false;
    }

    bool wait_for_text(std::string_view text, Clock::duration within) {
        const auto deadline = Clock::now() + within;
        for (;;) {
            for (int row = 1; row <= testing_support::VirtualScreen::ROWS; ++row) {
                if (screen_.row_text(row).find(text) != std::string::npos) {
                    return true;
                }
            }
            if (Clock::now() >= deadline || closed_) {
                return false;
            }
            read(std::min(50, milliseconds_left(deadline)));
        }
    }

    void hang_up() {
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
    }

    const std::string& data() const { return data_; }
    testing_support::VirtualScreen& screen() { return screen_; }
    bool negotiated() const { return told_type_ && told_size_; }
    bool binary() const { return we_do_[BINARY] && they_do_[BINARY]; }

  private:
    void send_raw(std::string_view bytes) {
        while (fd_ >= 0 && !bytes.empty()) {
            const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) {
                return;
            }
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
    }
    void send_command(unsigned char verb, unsigned char option) {
        const char bytes[] = {static_cast<char>(IAC), static_cast<char>(verb),
                              static_cast<char>(option)};
        send_raw(std::string_view(bytes, 3));
    }
    void send_window_size() {
        const char bytes[] = {static_cast<char>(IAC), static_cast<char>(SB), NAWS, 0, 80, 0, 25,
                              static_cast<char>(IAC), static_cast<char>(SE)};
        send_raw(std::string_view(bytes, sizeof bytes));
        told_size_ = true;
    }

    void negotiate(unsigned char verb, unsigned char option) {
        // What this client will do, and what it lets the server do.
        const bool ours = option == BINARY || option == TTYPE || option == NAWS;
        const bool theirs = option == BINARY || option == ECHO || option == SGA;
        if (verb == DO) {
            if (!ours) {
                send_command(WONT, option);
            } else if (!we_do_[option]) {
                we_do_[option] = true;
                send_command(WILL, option);
                if (option == NAWS) {
                    send_window_size();
                }
            }
        } else if (verb == DONT && we_do_[option]) {
            we_do_[option] = false;
            send_command(WONT, option);
        } else if (verb == WILL) {
            if (!theirs) {
                send_command(DONT, option);
            } else if (!they_do_[option]) {
                they_do_[option] = true;
                send_command(DO, option);
            }
        } else if (verb == WONT && they_do_[option]) {
            they_do_[option] = false;
            send_command(DONT, option);
        }
    }

    void subnegotiation() {
        // TTYPE SEND: answer IS ANSI.
        if (sub_.size() >= 2 && static_cast<unsigned char>(sub_[0]) == TTYPE && sub_[1] == 1) {
            const std::string reply = std::string{static_cast<char>(IAC), static_cast<char>(SB),
                                                  static_cast<char>(TTYPE), 0} +
                                      "ANSI" +
                                      std::string{static_cast<char>(IAC), static_cast<char>(SE)};
            send_raw(reply);
            told_type_ = true;
        }
    }

    void take(unsigned char byte) {
        switch (state_) {
            case State::data:
                if (byte == IAC) {
                    state_ = State::command;
                } else if (byte == 0 && after_cr_ && !they_do_[BINARY]) {
                    after_cr_ = false;  // CR NUL is a bare carriage return
                } else {
                    data_ += static_cast<char>(byte);
                    after_cr_ = byte == '\r';
                }
                return;
            case State::command:
                if (byte == IAC) {
                    data_ += static_cast<char>(IAC);
                    state_ = State::data;
                } else if (byte == SB) {
                    sub_.clear();
                    state_ = State::sub;
                } else if (byte >= WILL) {
                    verb_ = byte;
                    state_ = State::option;
                } else {
                    state_ = State::data;  // NOP, GA and the like carry no data
                }
                return;
            case State::option:
                negotiate(verb_, byte);
                state_ = State::data;
                return;
            case State::sub:
                if (byte == IAC) {
                    state_ = State::sub_command;
                } else {
                    sub_ += static_cast<char>(byte);
                }
                return;
            case State::sub_command:
                if (byte == SE) {
                    subnegotiation();
                    state_ = State::data;
                } else {
                    sub_ += static_cast<char>(byte);
                    state_ = State::sub;
                }
                return;
        }
    }

    // Complete UTF-8 characters go onto the screen; an unfinished one waits for its rest.
    void feed_screen() {
        std::size_t end = data_.size();
        for (std::size_t back = 1; back <= 3 && back <= end - fed_; ++back) {
            const auto byte = static_cast<unsigned char>(data_[end - back]);
            if ((byte & 0xC0) == 0xC0) {
                const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
                if (back < length) {
                    end -= back;
                }
                break;
            }
            if ((byte & 0x80) == 0) {
                break;
            }
        }
        screen_.feed(platform::utf8_to_cp437(std::string_view(data_).substr(fed_, end - fed_)));
        fed_ = end;
    }

    enum class State { data, command, option, sub, sub_command };
    int fd_ = -1;
    bool closed_ = false;
    State state_ = State::data;
    unsigned char verb_ = 0;
    bool after_cr_ = false;
    std::string sub_;
    bool we_do_[256] = {};
    bool they_do_[256] = {};
    bool told_type_ = false;
    bool told_size_ = false;
    std::string data_;
    std::size_t fed_ = 0;
    testing_support::VirtualScreen screen_;
};

// A port of 127.0.0.1 that was free a moment ago.
int free_port() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    close(fd);
    if (!bound) {
        throw std::runtime_error("no free port on 127.0.0.1");
    }
    return ntohs(address.sin_port);
}

// True when something listens on that port of 127.0.0.1.
bool listening_on(int port) {
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (local == wanted && state == "0A") {
            return true;
        }
    }
    return false;
}

struct Recipe {
    const char* name;
    const char* launcher;  // the program the guide's command starts, which tells the two apart
};

void PrintTo(const Recipe& recipe, std::ostream* os) {
    *os << recipe.name;
}

// The guide's quick try that starts `launcher`, or nothing.
std::string quick_try(const std::string& launcher) {
    for (const std::string& block : quick_tries()) {
        if (block.find(launcher) != std::string::npos) {
            return block;
        }
    }
    return {};
}

// One served port: the guide's command runs through the shell in a process group of its own,
// as the game's user when the test runs as root, and with everything it started is ended at the
// end of the test whatever happened.
class TelnetService : public ::testing::TestWithParam<Recipe> {
  protected:
    void SetUp() override {
        for (const fs::path& tool : {TELNETD, SOCKET_ACTIVATE, SOCAT}) {
            ASSERT_TRUE(operators::is_executable(tool))
                << tool << " is missing: install inetutils-telnetd, systemd and socat";
        }
        as_game_user_ = geteuid() == 0;
        // The program is copied where the game's user may run it, whatever the build folder.
        fs::permissions(program_folder_.path(), fs::perms(0755));
        program_ = program_folder_.path() / "tangoryl";
        fs::copy_file(PROGRAM, program_);
        if (as_game_user_) {
            ASSERT_EQ(chown(game_folder_.path().c_str(), NOBODY, NOBODY), 0);
        }
        command_ = quick_try(GetParam().launcher);
        ASSERT_NE(command_, "") << "no quick try in the guide runs " << GetParam().launcher;
    }

    void TearDown() override {
        if (launcher_ > 0) {
            kill(-launcher_, SIGKILL);
            waitpid(launcher_, nullptr, 0);
        }
        // What the launcher's connections started has sessions of its own.
        for (const pid_t pid : operators::processes_working_in(game_folder_.path())) {
            kill(pid, SIGKILL);
        }
    }

    // The guide's command for this test: the test's game folder, program and port. P2 rather
    // than the guide's P1: the machine's first serial port is not ours.
    std::string command_for(int port) const {
        std::string command = command_;
        command = replace_all(command, AS_THE_GAME_USER, "");
        command = replace_all(command, GAME_FOLDER, game_folder_.path().string());
        command = replace_all(command, INSTALLED_PROGRAM + " P1", program_.string() + " P2");
        return replace_all(command, "2323", std::to_string(port));
    }

    // Starts the guide's command on a free port, waits until it listens and connects to it;
    // tries a few ports in case another program takes the chosen one first.
    void start_and_connect(TelnetClient& client) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            const int port = free_port();
            launch({"/bin/sh", "-c", command_for(port)});
            const auto deadline = Clock::now() + STEP;
            while (Clock::now() < deadline) {
                if (listening_on(port)) {
                    listeners_ = operators::processes_working_in(game_folder_.path());
                    ASSERT_TRUE(client.connect(port));
                    return;
                }
                if (waitpid(launcher_, nullptr, WNOHANG) == launcher_) {
                    launcher_ = -1;  // it could not listen there
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            stop_launcher();
        }
        FAIL() << "the launcher never listened; its messages:\n" << file_content(log_);
    }

    void launch(const std::vector<std::string>& argv) {
        std::vector<char*> args;
        args.reserve(argv.size() + 1);
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        launcher_ = fork();
        ASSERT_GE(launcher_, 0);
        if (launcher_ == 0) {
            setpgid(0, 0);
            const int nothing = open("/dev/null", O_RDONLY);
            const int log = open(log_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            dup2(nothing, STDIN_FILENO);
            dup2(log, STDOUT_FILENO);
            dup2(log, STDERR_FILENO);
            if (chdir("/") != 0) {
                _exit(126);
            }
            if (as_game_user_ &&
                (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0)) {
                _exit(126);
            }
            execv(args[0], args.data());
            _exit(127);
        }
        setpgid(launcher_, launcher_);
    }

    // Ends the launcher's process group. The shell can be reaped before the listener it started
    // has handled its SIGTERM, so this also waits until nothing works in the game folder; a
    // listener that has ended may stay a zombie for a while, which no longer works anywhere.
    void stop_launcher() {
        if (launcher_ > 0) {
            kill(-launcher_, SIGTERM);
            const auto deadline = Clock::now() + STEP;
            bool reaped = false;
            while (!reaped || !operators::processes_working_in(game_folder_.path()).empty()) {
                if (!reaped && waitpid(launcher_, nullptr, WNOHANG) == launcher_) {
                    reaped = true;
                    continue;
                }
                if (Clock::now() >= deadline) {
                    kill(-launcher_, SIGKILL);
                    if (!reaped) {
                        waitpid(launcher_, nullptr, 0);
                    }
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            launcher_ = -1;
        }
    }

    // The processes of the call, which were not there while the command only listened: telnetd
    // and the game.
    std::vector<pid_t> run_processes() const {
        auto found = operators::processes_working_in(game_folder_.path());
        found.erase(std::remove_if(found.begin(), found.end(),
                                   [this](pid_t pid) {
                                       return std::find(listeners_.begin(), listeners_.end(),
                                                        pid) != listeners_.end();
                                   }),
                    found.end());
        return found;
    }

    std::optional<pid_t> game_process() const {
        for (const pid_t pid : run_processes()) {
            std::error_code ignored;
            if (fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ignored) == program_) {
                return pid;
            }
        }
        return std::nullopt;
    }

    std::string why(TelnetClient& client) const {
        return "screen:\n" + client.screen().dump() + "launcher's messages:\n" + file_content(log_);
    }

    TemporaryFolder game_folder_{"tangoryl-telnet-game"};
    TemporaryFolder program_folder_{"tangoryl-telnet-program"};
    TemporaryFolder log_folder_{"tangoryl-telnet-log"};
    fs::path log_ = log_folder_.path() / "launcher.log";
    fs::path program_;
    std::string command_;
    bool as_game_user_ = false;
    pid_t launcher_ = -1;
    std::vector<pid_t> listeners_;  // in the game folder before the call: the shell, the launcher
};

TEST_P(TelnetService, ACallerPlaysInUtf8AndHangingUpEndsTheGame) {
    TelnetClient client;
    ASSERT_NO_FATAL_FAILURE(start_and_connect(client));

    ASSERT_TRUE(client.wait_for_text("to begin.", STEP)) << why(client);
    EXPECT_TRUE(client.negotiated()) << "telnetd asked for the terminal type and the window size";
    client.type(" ");
    ASSERT_TRUE(client.wait_for_text("Do you need instructions?", STEP)) << why(client);
    client.type("\r");
    ASSERT_TRUE(client.wait_for_text("Number of players? (1/2)", STEP)) << why(client);
    // Eleven characters, thirteen bytes in UTF-8: the name fits its eleven places only when what
    // the caller types is turned into code page 437.
    client.type("2M\xC3\xA4rta \xC3\x96lund\r\r");
    ASSERT_TRUE(client.wait_for_text("Move [#,?]", STEP)) << why(client);
    client.read(200);
    EXPECT_TRUE(client.binary()) << "telnetd asked for binary mode both ways";

    EXPECT_TRUE(valid_utf8(client.data())) << "every byte the caller got is UTF-8";
    EXPECT_NE(client.data().find("┌───┐"), std::string::npos) << "the board's boxes in UTF-8";
    EXPECT_EQ(client.screen().text(3, 5, 11), "Märta Ölund") << why(client);

    const std::optional<pid_t> game = game_process();
    ASSERT_TRUE(game.has_value()) << "the game runs in the folder the launcher was started in";
    if (as_game_user_) {
        struct stat owner {};
        ASSERT_EQ(stat(("/proc/" + std::to_string(*game)).c_str(), &owner), 0);
        EXPECT_EQ(owner.st_uid, NOBODY) << "telnetd runs the game as the user it runs as";
    }

    client.hang_up();
    const auto deadline = Clock::now() + STEP;
    while (!run_processes().empty() && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(run_processes().empty()) << "telnetd and the game end with the connection";
    EXPECT_FALSE(fs::exists(game_folder_.path() / "SCORES.DAT")) << "a lost caller saves nothing";

    stop_launcher();
    EXPECT_TRUE(operators::processes_working_in(game_folder_.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Recipes, TelnetService,
                         ::testing::Values(Recipe{"SocketActivate", "systemd-socket-activate"},
                                           Recipe{"Socat", "socat "}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every quick try of the guide runs the service's own command, as the game's user, for this
// machine only.
TEST(QuickTries, RunTheServiceCommandAsTheGameUserOnThisMachineOnly) {
    const std::vector<std::string> tries = quick_tries();
    ASSERT_EQ(tries.size(), 2u);
    const std::string service = service_command_line();
    ASSERT_NE(service, "");
    const std::string start = "cd " + GAME_FOLDER + " &&\n" + AS_THE_GAME_USER;
    for (const std::string& command : tries) {
        SCOPED_TRACE(command);
        EXPECT_EQ(command.rfind(start, 0), 0u);
        EXPECT_NE(command.find("127.0.0.1"), std::string::npos);
        EXPECT_NE(replace_all(command, "\\\"", "\"").find(service), std::string::npos);
    }
}

// So does the manual page's example.
TEST(QuickTries, TheManualPageRunsItAsTheGameUserOnThisMachineOnly) {
    const auto page = operators::run_command(
        {"groff", "-man", "-Tascii", "-P-cbou", (SOURCE / "docs/tangoryl.6").string()});
    ASSERT_EQ(page.exit_code, 0) << page.err;
    const auto at = page.out.find("systemd-socket-activate --inetd");
    ASSERT_NE(at, std::string::npos) << page.out;
    const std::string example = page.out.substr(page.out.rfind("cd ", at), 300);
    EXPECT_NE(example.find("&&\n"), std::string::npos) << example;
    EXPECT_NE(example.find(AS_THE_GAME_USER + "systemd-socket-activate"), std::string::npos)
        << example;
    EXPECT_NE(example.find("-l 127.0.0.1:2323 "), std::string::npos) << example;
}

// The example units as systemd reads them: no unknown setting, a telnetd that is there.
TEST(TelnetUnits, SystemdAcceptsTheExampleUnits) {
    ASSERT_TRUE(operators::is_executable(TELNETD)) << "install inetutils-telnetd";
    TemporaryFolder units("tangoryl-units");
    for (const char* name : {"tangoryl-telnet.socket", "tangoryl-telnet@.service"}) {
        fs::copy_file(SOURCE / "examples" / name, units.path() / name);
    }
    const auto result =
        operators::run_command({"systemd-analyze", "verify", "--man=no",
                                (units.path() / "tangoryl-telnet.socket").string(),
                                (units.path() / "tangoryl-telnet@1.service").string()});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.err, "");
}

}  // namespace

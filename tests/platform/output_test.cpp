/*
 * Checks how bytes leave the program on Linux: which character set the line gets, how the output
 * writes, how the local status line is drawn and how a line's carrier is judged. Pure decisions
 * are checked with tables of cases, while descriptors are tried on real pipes and
 * pseudo-terminals. The read end of a Pipe does not block, so a test can write first and drain
 * afterwards in the same thread. A write that would block, or that could end the process by a
 * signal, runs in a forked child instead.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/ansi.h"
#include "platform/charset.h"
#include "platform/linux_carrier.h"
#include "platform/linux_output.h"

namespace {

using platform::colour_sequence;
using platform::is_separate_terminal;
using platform::LinuxCarrier;
using platform::LinuxLocalScreen;
using platform::LinuxOutput;

// A pipe whose read end collects what was written to the write end.
struct Pipe {
    Pipe() {
        int fds[2];
        if (pipe(fds) == 0) {
            reader = fds[0];
            writer = fds[1];
            // Without this drain() would hang on an empty pipe, since the write end is still open
            // here and no end of file comes.
            fcntl(reader, F_SETFL, O_NONBLOCK);
        }
    }
    ~Pipe() {
        close(reader);
        close(writer);
    }
    // Reads until the pipe is empty: read() then gives -1, which ends the loop as an end of file
    // would. An empty result means that nothing was written since the last drain.
    std::string drain() const {
        std::string bytes;
        char buffer[4096];
        ssize_t count = 0;
        while ((count = read(reader, buffer, sizeof buffer)) > 0) {
            bytes.append(buffer, static_cast<std::size_t>(count));
        }
        return bytes;
    }
    int reader = -1;
    int writer = -1;
};

class CollectingOutput : public platform::Output {
  public:
    // Each call becomes an entry of its own, so a test can count the writes as well as compare the
    // bytes. The bytes are copied because a view need not outlive the call.
    void write(std::string_view bytes) override { writes.emplace_back(bytes); }
    std::vector<std::string> writes;
};

const std::string BOX_CP437 = "\xda\xc4\xbf\xb3\xdb";

TEST(Utf8Conversion, TheSettingDecidesElseOnlyALocalUtf8TerminalConverts) {
    using platform::CharsetSetting;
    struct Case {
        CharsetSetting setting;
        bool local_mode, terminal, locale_utf8, converts;
    };
    // With no setting all three conditions must hold, so one false among them is enough to leave
    // the bytes alone. An explicit setting wins over all three: utf8 converts even for a remote
    // line that is no terminal, and cp437 never converts, not even on a local UTF-8 terminal.
    const Case cases[] = {
        {CharsetSetting::unset, true, true, true, true},
        {CharsetSetting::unset, true, true, false, false},
        {CharsetSetting::unset, true, false, true, false},
        {CharsetSetting::unset, false, true, true, false},
        {CharsetSetting::unset, false, false, true, false},
        {CharsetSetting::unset, true, false, false, false},
        {CharsetSetting::utf8, false, true, false, true},
        {CharsetSetting::utf8, false, false, false, true},
        {CharsetSetting::utf8, true, true, false, true},
        {CharsetSetting::cp437, true, true, true, false},
        {CharsetSetting::cp437, false, true, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::line_is_utf8(c.setting, c.local_mode, c.terminal, c.locale_utf8),
                  c.converts)
            << "setting " << static_cast<int>(c.setting) << " local " << c.local_mode
            << " terminal " << c.terminal << " utf8 " << c.locale_utf8;
    }
}

TEST(CharsetSettingTest, AcceptedValuesInAnyCase) {
    using platform::CharsetSetting;
    struct Case {
        const char* value;
        CharsetSetting setting;
    };
    // A missing variable and an empty one both count as unset, not as invalid. Only the case of
    // the letters is forgiven: a leading blank or a bare "437" is refused.
    const Case cases[] = {
        {nullptr, CharsetSetting::unset},    {"", CharsetSetting::unset},
        {"utf-8", CharsetSetting::utf8},     {"UTF-8", CharsetSetting::utf8},
        {"utf8", CharsetSetting::utf8},      {"Utf8", CharsetSetting::utf8},
        {"cp437", CharsetSetting::cp437},    {"CP437", CharsetSetting::cp437},
        {"latin1", CharsetSetting::invalid}, {"utf-16", CharsetSetting::invalid},
        {" utf8", CharsetSetting::invalid},  {"437", CharsetSetting::invalid},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::parse_charset_setting(c.value), c.setting)
            << (c.value != nullptr ? c.value : "(unset)");
    }
}

TEST(CharsetSettingTest, ProblemIsOneLineNamingTheAcceptedValues) {
    EXPECT_EQ(platform::charset_setting_problem("latin1"),
              "TANGORYL_CHARSET must be utf-8, utf8 or cp437 (it is \"latin1\").\n");
    // The value is 67 characters long and the text around it 58, which makes 125: the limit of 120
    // below holds only if the value is shortened. The escape character must not reach the
    // operator's terminal, and the only line feed may be the final one.
    const std::string odd = platform::charset_setting_problem("a\x1b[2J\nb" + std::string(60, 'c'));
    EXPECT_EQ(odd.find('\x1b'), std::string::npos);
    EXPECT_EQ(odd.find('\n'), odd.size() - 1) << odd;
    EXPECT_LT(odd.size(), 120u) << odd;
}

TEST(LocaleTest, CodesetNamesUtf8InAnyCase) {
    struct Case {
        const char* name;
        bool utf8;
    };
    // The codeset is what stands between the dot and an optional @modifier. "UTF-8" alone has no
    // dot and so names no codeset, and "de_DE@euro" has a modifier only.
    const Case cases[] = {
        {"en_US.UTF-8", true},
        {"C.UTF-8", true},
        {"de_DE.utf8", true},
        {"fr_FR.Utf-8@euro", true},
        {"sr_RS.UTF-8@latin", true},
        {"C", false},
        {"POSIX", false},
        {"en_US", false},
        {"en_US.ISO-8859-1", false},
        {"de_DE@euro", false},
        {"UTF-8", false},
        {"xx.utf-16", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::locale_name_is_utf8(c.name), c.utf8) << c.name;
    }
}

// Puts the locale variables as given (nullptr removes one) for the life of the object.
class LocaleEnvironment {
  public:
    // The arguments come in the order of NAMES. An empty string is set as an empty variable, which
    // is not the same as removing it with nullptr.
    LocaleEnvironment(const char* all, const char* ctype, const char* lang) {
        const char* values[] = {all, ctype, lang};
        for (int i = 0; i < 3; ++i) {
            const char* old = std::getenv(NAMES[i]);
            // The old value is copied at once, because the pointer from getenv() may no longer be
            // good after setenv(). The nullopt keeps "was not set" apart from "was set but empty",
            // so the destructor can bring back either.
            saved_[i] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
            if (values[i] != nullptr) {
                setenv(NAMES[i], values[i], 1);
            } else {
                unsetenv(NAMES[i]);
            }
        }
    }
    ~LocaleEnvironment() {
        for (int i = 0; i < 3; ++i) {
            if (saved_[i]) {
                setenv(NAMES[i], saved_[i]->c_str(), 1);
            } else {
                unsetenv(NAMES[i]);
            }
        }
    }

  private:
    static constexpr const char* NAMES[3] = {"LC_ALL", "LC_CTYPE", "LANG"};
    std::optional<std::string> saved_[3];
};

// en_US.UTF-8 and de_DE.utf8 are not installed on every machine: the names decide all the same.
TEST(LocaleTest, FirstOfLcAllLcCtypeAndLangThatIsSetDecides) {
    struct Case {
        const char *all, *ctype, *lang;
        bool utf8;
    };
    // An empty variable is passed over like a missing one: with LC_ALL "" and LC_CTYPE "C" it is
    // "C" that decides, and LANG is not asked. A first value without UTF-8 ends the search, even
    // when the later ones name it.
    const Case cases[] = {
        {"en_US.UTF-8", nullptr, nullptr, true},
        {"C", "en_US.UTF-8", "en_US.UTF-8", false},
        {nullptr, "de_DE.utf8", "C", true},
        {"", "C", "en_US.UTF-8", false},
        {"", "", "en_US.UTF-8", true},
        {nullptr, nullptr, "xx_YY.UTF-8", true},
        {nullptr, nullptr, "C", false},
        {nullptr, nullptr, nullptr, false},
        {"", "", "", false},
    };
    for (const Case& c : cases) {
        // Lives for one round of the loop, so the machine's own variables are back before the next
        // case saves them again.
        LocaleEnvironment environment(c.all, c.ctype, c.lang);
        EXPECT_EQ(platform::locale_is_utf8(), c.utf8)
            << (c.all ? c.all : "-") << " " << (c.ctype ? c.ctype : "-") << " "
            << (c.lang ? c.lang : "-");
    }
}

TEST(LinuxOutputTest, PassesBytesUnchangedOrAsUtf8) {
    Pipe pipe;
    LinuxOutput output(pipe.writer);
    // Holds escape sequences and control characters beside the box characters: the conversion may
    // change only the latter, each of the five bytes becoming three.
    const std::string bytes = "\x1b[0;37;40m" + BOX_CP437 + "\r\n\b \b";
    output.write(bytes);
    EXPECT_EQ(pipe.drain(), bytes);
    output.set_utf8(true);
    output.write(bytes);
    EXPECT_EQ(pipe.drain(), "\x1b[0;37;40m┌─┐│█\r\n\b \b");
}

TEST(LinuxOutputTest, WritesLargeBuffersWhole) {
    Pipe pipe;
    // Makes the read end block again, since the loop below waits for a child that writes at its
    // own pace.
    fcntl(pipe.reader, F_SETFL, 0);
    // More than a Linux pipe holds by default (65536 bytes), so the writer has to wait for the
    // reader and go on where it stopped. The different last byte shows that the tail arrived.
    std::string big(200000, 'x');
    big.back() = 'y';
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        LinuxOutput output(pipe.writer);
        output.write(big);
        // _exit() leaves without the destructors and exit handlers that the child copied from the
        // test program.
        _exit(0);
    }
    std::string received;
    char buffer[65536];
    // Ends by the number of bytes, not by an end of file: this process holds a write end too, so
    // none would come.
    while (received.size() < big.size()) {
        const ssize_t count = read(pipe.reader, buffer, sizeof buffer);
        ASSERT_GT(count, 0);
        received.append(buffer, static_cast<std::size_t>(count));
    }
    EXPECT_EQ(received, big);
}

TEST(LinuxOutputTest, ClosedReaderDoesNotEndTheProcess) {
    // In a child, so that an end by SIGPIPE would show in the wait status instead of stopping the
    // tests, and the changed signal setting stays out of the other tests.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGPIPE, SIG_IGN);  // as the run does when it takes the terminal
        int fds[2];
        if (pipe(fds) != 0) {
            _exit(2);
        }
        close(fds[0]);
        LinuxOutput output(fds[1]);
        output.write("nobody reads this");
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(ColourSequence, MatchesTheScreenOutput) {
    struct Case {
        int foreground, background;
        const char* sequence;
    };
    // The foreground runs from 0 to 31: 16 adds blinking (5), 8 adds bold (1), and the low three
    // bits are the colour, with the bits for red and blue swapped for ANSI. So 25 is 16 + 8 + 1
    // and gives 5;1;34, while background 4 gives 41. A value out of range on either side gives an
    // empty string.
    const Case cases[] = {
        {7, 0, "\x1b[0;37;40m"},
        {0, 1, "\x1b[0;30;44m"},
        {9, 0, "\x1b[0;1;34;40m"},
        {15, 4, "\x1b[0;1;37;41m"},
        {25, 0, "\x1b[5;1;34;40m"},
        {18, 0, "\x1b[5;32;40m"},
        {14, 7, "\x1b[0;1;33;47m"},
        {32, 0, ""},
        {-1, 0, ""},
        {7, 8, ""},
        {7, -1, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(colour_sequence(c.foreground, c.background), c.sequence)
            << c.foreground << "," << c.background;
    }
}

// The literal is split because a hex escape takes every hex digit that follows: "\x1b7" would be
// one character. ESC 7 saves the cursor and ESC 8 restores it, so drawing the line does not move
// the caller's cursor.
const std::string STATUS_BYTES =
    "\x1b"
    "7\x1b[25;1H\x1b[0;30;44mLocal \xb3 P2\x1b"
    "8";

TEST(LocalScreenTest, LocalModeGoesThroughTheSink) {
    CollectingOutput output;
    LinuxLocalScreen screen;
    screen.show_through(output);
    // Column comes before row here, while the sequence has row 25 first. All parts must arrive in
    // a single write.
    screen.write_at(1, 25, 0, 1, "Local \xb3 P2");
    ASSERT_EQ(output.writes.size(), 1u) << "without a sink the bytes go to the output";
    EXPECT_EQ(output.writes[0], STATUS_BYTES);

    std::string sunk;
    screen.set_sink([&](std::string_view bytes) { sunk += bytes; });
    screen.write_at(1, 25, 0, 1, "Local \xb3 P2");
    EXPECT_EQ(sunk, STATUS_BYTES);
    EXPECT_EQ(output.writes.size(), 1u);
}

TEST(LocalScreenTest, RemoteModeWritesToTheOperatorsTerminalOnly) {
    Pipe pipe;
    std::string sunk;
    LinuxLocalScreen screen;
    screen.set_sink([&](std::string_view bytes) { sunk += bytes; });
    screen.show_on(pipe.writer, false);
    screen.write_at(1, 25, 0, 1, "Local \xb3 P2");
    EXPECT_EQ(pipe.drain(), STATUS_BYTES);
    EXPECT_EQ(sunk, "") << "the caller's output must never carry the status line";

    screen.show_on(pipe.writer, true);
    screen.write_at(1, 25, 0, 1, "Local \xb3 P2");
    EXPECT_EQ(pipe.drain(), platform::cp437_to_utf8(STATUS_BYTES));

    // With no descriptor the line is dropped; it must not fall back to the sink.
    screen.show_on(-1, false);
    screen.write_at(1, 25, 0, 1, "Local \xb3 P2");
    EXPECT_EQ(pipe.drain(), "");
    EXPECT_EQ(sunk, "");
}

TEST(SeparateTerminal, OnlyAnotherTerminalCounts) {
    int line_master = -1, line_slave = -1, other_master = -1, other_slave = -1;
    ASSERT_EQ(openpty(&line_master, &line_slave, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(openpty(&other_master, &other_slave, nullptr, nullptr, nullptr), 0);
    // A second descriptor for the same device: comparing descriptor numbers would take it for
    // another terminal. O_NOCTTY keeps it from becoming the controlling terminal of the test.
    const int line_again = open(ttyname(line_slave), O_RDWR | O_NOCTTY);
    ASSERT_GE(line_again, 0);
    Pipe pipe;

    EXPECT_TRUE(is_separate_terminal(other_slave, line_slave, line_slave));
    EXPECT_FALSE(is_separate_terminal(line_slave, line_slave, line_slave));
    EXPECT_FALSE(is_separate_terminal(line_again, line_slave, pipe.writer))
        << "the caller's line opened a second time";
    // One end of the caller's line on the same device is enough to refuse it, be it the second or
    // the third argument.
    EXPECT_FALSE(is_separate_terminal(line_again, pipe.reader, line_slave));
    EXPECT_FALSE(is_separate_terminal(pipe.writer, line_slave, line_slave));
    EXPECT_TRUE(is_separate_terminal(other_slave, pipe.reader, pipe.writer));

    for (const int fd : {line_master, line_slave, other_master, other_slave, line_again}) {
        close(fd);
    }
}

// Counts the open descriptors below 1024; F_GETFD changes nothing and fails on a closed one. Equal
// counts before and after a call show that it left no extra descriptor open.
int open_descriptors() {
    int count = 0;
    for (int fd = 0; fd < 1024; ++fd) {
        if (fcntl(fd, F_GETFD) != -1) {
            ++count;
        }
    }
    return count;
}

// A pipe, a pseudo-terminal or /dev/null has no modem status: nothing is watched, the carrier
// counts as present, and no other device is opened in its place.
TEST(CarrierTest, LineWithoutModemStatusIsNotWatched) {
    Pipe pipe;
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const int null = open("/dev/null", O_RDONLY);
    ASSERT_GE(null, 0);
    for (const int line : {pipe.reader, slave, null}) {
        // Counted anew for each line and before the carrier exists, so a descriptor that open()
        // adds would show.
        const int descriptors = open_descriptors();
        LinuxCarrier carrier;
        carrier.open(line);
        EXPECT_EQ(open_descriptors(), descriptors) << "fd " << line;
        EXPECT_FALSE(carrier.watched()) << "fd " << line;
        EXPECT_EQ(carrier.status_fd(), -1);
        EXPECT_TRUE(carrier.read_dcd());
        EXPECT_TRUE(carrier.read_dcd());
    }
    close(null);
    close(master);
    close(slave);
}

TEST(CarrierTest, NeverOpenedCarrierIsPresentAndNotWatched) {
    LinuxCarrier carrier;
    EXPECT_FALSE(carrier.watched());
    EXPECT_TRUE(carrier.read_dcd());
}

}  // namespace

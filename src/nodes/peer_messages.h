// What the two runs of a match say to each other over their link: the messages, their lines on
// the wire, the reader that cuts a link's bytes into them, and the order they must come in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "game/board.h"
#include "game/settings.h"
#include "game/side.h"

namespace nodes {

// A message is one line of printable ASCII ended by '\n', its fields parted by single spaces,
// its numbers decimal without sign or leading zeros, its texts hex (either case read, upper
// case written). This is its longest, the '\n' included; the longest message, a chat line of
// PEER_CHAT_LIMIT bytes, takes 158.
inline constexpr std::size_t PEER_MESSAGE_LIMIT = 160;
inline constexpr int PEER_PROTOCOL_VERSION = 1;
// Names and chat lines are code page 437 bytes, each 32 or above but not 127: a name of 1 to
// PEER_NAME_LIMIT of them, a chat line of 0 to PEER_CHAT_LIMIT.
inline constexpr std::size_t PEER_NAME_LIMIT =
    static_cast<std::size_t>(game::PlayerName::MAX_LENGTH);
inline constexpr std::size_t PEER_CHAT_LIMIT = 76;

// "HELLO 1 <node> <name>": each side's first message: Blue's as soon as it is joined, Red's once
// Blue's greeting has come.
struct Hello {
    std::uint16_t node = 0;
    std::string name;
    bool operator==(const Hello&) const = default;
};
// "SEED <n>": the seed of the deal, 0 to 4294967295. Blue, the side that waited, sends it right
// after its HELLO.
struct Seed {
    std::uint32_t value = 0;
    bool operator==(const Seed&) const = default;
};
// "MOVE <from-col> <from-row> <to-col> <to-row>": the sender's jump.
struct MoveMessage {
    game::Move move;
    bool operator==(const MoveMessage&) const = default;
};
// "CHAT <text>": a line the sender's player typed. The empty line is "CHAT -".
struct ChatMessage {
    std::string line;
    bool operator==(const ChatMessage&) const = default;
};
// "QUIT": the sender's player confirmed a quit.
struct QuitMessage {
    bool operator==(const QuitMessage&) const = default;
};
// "BYE <why>": the sender's run is ending otherwise, its caller having hung up ("hang-up"), run
// out of time ("time") or sat idle too long ("idle"), or for any other reason ("gone").
enum class ByeReason { hang_up, time_up, idle, gone };
struct Bye {
    ByeReason why = ByeReason::gone;
    bool operator==(const Bye&) const = default;
};

using PeerMessage = std::variant<Hello, Seed, MoveMessage, ChatMessage, QuitMessage, Bye>;

// The message's line, with its '\n'. Names and chat lines must keep to their limits and bytes;
// any other is written as it is and the other side refuses it.
std::string encode_message(const PeerMessage& message);
// The message a line gives (without its '\n'); nothing for a line that is not one exactly.
std::optional<PeerMessage> parse_message(std::string_view line);

// What ends a link's messages: a line longer than PEER_MESSAGE_LIMIT, one that is not a
// message, or a message that is out of order, comes when it is not the sender's turn, or makes a
// jump the rules do not allow.
enum class PeerFault { too_long, malformed, out_of_order, out_of_turn, illegal_move };

using PeerInput = std::variant<PeerMessage, PeerFault>;

// Cuts the bytes of a link into messages. Called for messages until it gives none after each
// feed, it holds less than PEER_MESSAGE_LIMIT bytes, and never more than that and one feed.
class PeerReader {
  public:
    void feed(std::string_view bytes);
    // The next message, or nothing until a whole line has come. A line too long is a fault as
    // soon as its bytes pass the limit, before its '\n' comes; after a fault, only that fault.
    std::optional<PeerInput> next();
    // The bytes it holds now.
    std::size_t held() const { return buffer_.size(); }

  private:
    PeerFault fail(PeerFault fault);
    void drop_given();

    std::string buffer_;
    std::size_t given_ = 0;  // the bytes at the front of buffer_ already given as messages
    std::optional<PeerFault> fault_;
};

// How far the messages from the other side have come. The waiter plays Blue, the joiner Red.
struct PeerProgress {
    game::Side own_side;
    bool hello_seen = false;
    // Red: the SEED has come. Blue: this run has sent its own (note_own_seed).
    bool seeded = false;
    game::Side to_move = game::Side::blue;
    // The other side quit or said goodbye: it sends nothing more.
    bool over = false;
    bool operator==(const PeerProgress&) const = default;
};

// Checks a message from the other side against the order and the board as it stands, and
// counts it into the progress when it is accepted: the first message is HELLO, and only one;
// SEED comes to Red, once; a MOVE comes after the seed, on the other side's turn of a game not
// yet over, and is a legal jump of that side; CHAT and QUIT come any time after HELLO, BYE any
// time at all; QUIT and BYE are the last. A refused message leaves the progress as it was. The
// caller applies an accepted move to its board itself.
std::optional<PeerFault> accept_message(PeerProgress& progress, const game::Board& board,
                                        const PeerMessage& message);
// This run has sent its SEED (Blue).
void note_own_seed(PeerProgress& progress);
// This run has made its own move: the other side is to move.
void note_own_move(PeerProgress& progress);

}  // namespace nodes

// The messages of a match between two runs: their lines and the lines refused, the reader that
// cuts a link's bytes into them, and the order a run accepts them in, on real boards.
#include "nodes/peer_messages.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "../game/board_text.h"
#include "fakes.h"
#include "game/board.h"

namespace nodes {

// How a failing test shows messages, inputs and faults.
inline void PrintTo(const PeerMessage& message, std::ostream* os) {
    // An encoded message ends with '\n', which is taken off so that it prints on one line between
    // quotes.
    std::string line = encode_message(message);
    line.pop_back();
    *os << "'" << line << "'";
}

// These overloads stand in namespace nodes because GoogleTest finds a PrintTo through the
// namespace of the type it prints.
inline void PrintTo(PeerFault fault, std::ostream* os) {
    // The names are looked up by the fault's number, so they have to stay in the order of
    // PeerFault. A fault added there without a name here would read past the array.
    constexpr const char* NAMES[] = {"too_long", "malformed", "out_of_order", "out_of_turn",
                                     "illegal_move"};
    *os << NAMES[static_cast<int>(fault)];
}

inline void PrintTo(const PeerInput& input, std::ostream* os) {
    // An input holds either a message or a fault, so when it is no message, std::get for the fault
    // cannot throw.
    if (const auto* message = std::get_if<PeerMessage>(&input)) {
        PrintTo(*message, os);
    } else {
        PrintTo(std::get<PeerFault>(input), os);
    }
}

}  // namespace nodes

namespace {

using game::Board;
using game::Move;
using game::Side;
using nodes::accept_message;
using nodes::Bye;
using nodes::ByeReason;
using nodes::ChatMessage;
using nodes::encode_message;
using nodes::Hello;
using nodes::MoveMessage;
using nodes::parse_message;
using nodes::PEER_MESSAGE_LIMIT;
using nodes::PeerFault;
using nodes::PeerInput;
using nodes::PeerMessage;
using nodes::PeerProgress;
using nodes::PeerReader;
using nodes::QuitMessage;
using nodes::Seed;
using testing_support::board_of;

// Columns come before rows, as on the MOVE line. Nothing is checked here, so the order's cases can
// build jumps that the rules refuse.
PeerMessage move_message(int from_col, int from_row, int to_col, int to_row) {
    return MoveMessage{{{from_col, from_row}, {to_col, to_row}}};
}

// Every byte a name or a chat line may hold, from 32 up, but 127.
std::string text_bytes() {
    std::string bytes;
    // Counts in an int, since a one-byte counter could never reach 256 and the loop would not end.
    // The result has 223 bytes: 224 from 32 to 255, less the 127.
    for (int b = 32; b < 256; ++b) {
        if (b != 127) {
            bytes += static_cast<char>(b);
        }
    }
    return bytes;
}

// Written apart from encode_message, so the expected lines do not rest on the code under test. The
// byte 4A gives 74 / 16 = 4 and 74 % 16 = 10, hence "4A".
std::string hex_digits_of(const std::string& bytes) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string hex;
    for (const char c : bytes) {
        // Where char is signed, a byte such as FF is negative and would index before the digits;
        // as unsigned it gives 15 and 15, "FF".
        const auto byte = static_cast<unsigned char>(c);
        hex += DIGITS[byte / 16];
        hex += DIGITS[byte % 16];
    }
    return hex;
}

// ---- lines and messages

struct WireCase {
    // parse_message takes a line in this form, without its line end, while encode_message adds the
    // line end.
    std::string line;  // without its '\n'
    PeerMessage message;
};

// The longest chat line allowed, so its encoded form tests the message limit from below. One byte
// more is used as a refused case further down.
const std::string LONGEST_CHAT(nodes::PEER_CHAT_LIMIT, '~');

// Gives a reference to a list that is built on the first call and kept, so callers may hold on to
// it. An empty chat line is written as a bare "-", while the text "-" itself is 2D, which keeps
// the two apart.
const std::vector<WireCase>& wire_cases() {
    static const std::vector<WireCase> cases = {
        {"HELLO 1 0 41", Hello{0, "A"}},
        {"HELLO 1 7 416C696365", Hello{7, "Alice"}},
        {"HELLO 1 65535 2020", Hello{65535, "  "}},
        {"HELLO 1 12 4120422043204420452046", Hello{12, "A B C D E F"}},
        {"HELLO 1 3 80FF7E20", Hello{3, "\x80\xFF~ "}},
        {"SEED 0", Seed{0}},
        {"SEED 9", Seed{9}},
        {"SEED 10", Seed{10}},
        {"SEED 4294967295", Seed{4294967295U}},
        {"MOVE 0 0 1 1", move_message(0, 0, 1, 1)},
        {"MOVE 7 5 6 4", move_message(7, 5, 6, 4)},
        {"MOVE 3 2 3 2", move_message(3, 2, 3, 2)},
        {"CHAT -", ChatMessage{""}},
        {"CHAT 2D", ChatMessage{"-"}},
        {"CHAT 20", ChatMessage{" "}},
        {"CHAT 48692C206C65742773206D61746368", ChatMessage{"Hi, let's match"}},
        {"CHAT " + hex_digits_of(LONGEST_CHAT), ChatMessage{LONGEST_CHAT}},
        {"QUIT", QuitMessage{}},
        {"BYE hang-up", Bye{ByeReason::hang_up}},
        {"BYE time", Bye{ByeReason::time_up}},
        {"BYE idle", Bye{ByeReason::idle}},
        {"BYE gone", Bye{ByeReason::gone}},
    };
    return cases;
}

TEST(PeerWire, LinesAndMessagesGoBothWays) {
    for (const WireCase& c : wire_cases()) {
        SCOPED_TRACE(c.line);
        // Wrapped in optional so that a refused line shows as a mismatch instead of reading an
        // empty result.
        EXPECT_EQ(parse_message(c.line), std::optional(c.message));
        const std::string encoded = encode_message(c.message);
        EXPECT_EQ(encoded, c.line + "\n");
        // The limit counts the line end too, so the reader can take every line that the encoder
        // writes for these cases.
        EXPECT_LE(encoded.size(), PEER_MESSAGE_LIMIT);
    }
}

TEST(PeerWire, HexIsReadInEitherCaseAndWrittenInUpperCase) {
    const std::pair<std::string, PeerMessage> cases[] = {
        {"HELLO 1 2 616263", Hello{2, "abc"}},
        {"HELLO 1 2 fFeE", Hello{2, "\xFF\xEE"}},
        {"CHAT 4a4B", ChatMessage{"JK"}},
    };
    for (const auto& [line, message] : cases) {
        SCOPED_TRACE(line);
        EXPECT_EQ(parse_message(line), std::optional(message));
    }
    // Bytes read from fFeE go out again as FFEE: the case of the digits is not kept.
    EXPECT_EQ(encode_message(Hello{2, "\xFF\xEE"}), "HELLO 1 2 FFEE\n");
    EXPECT_EQ(encode_message(ChatMessage{"JK"}), "CHAT 4A4B\n");
}

TEST(PeerWire, NamesAndChatLinesHoldEveryByteFrom32But127) {
    const std::string bytes = text_bytes();
    // The 223 bytes do not fit one chat line, so they go in pieces of at most PEER_CHAT_LIMIT;
    // substr shortens the last.
    for (std::size_t at = 0; at < bytes.size(); at += nodes::PEER_CHAT_LIMIT) {
        const ChatMessage chat{bytes.substr(at, nodes::PEER_CHAT_LIMIT)};
        std::string line = encode_message(chat);
        line.pop_back();
        EXPECT_EQ(parse_message(line), std::optional<PeerMessage>(chat));
    }
    // All 256 byte values are tried, in a name and in a chat line. The third check puts the byte
    // between 41 and 42, so the rule has to hold inside a text as well as at its start.
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const std::string digits = hex_digits_of(std::string(1, static_cast<char>(b)));
        const bool allowed = b >= 32 && b != 127;
        EXPECT_EQ(parse_message("HELLO 1 1 " + digits).has_value(), allowed);
        EXPECT_EQ(parse_message("CHAT " + digits).has_value(), allowed);
        EXPECT_EQ(parse_message("CHAT 41" + digits + "42").has_value(), allowed);
    }
}

TEST(PeerWire, LinesThatAreNotMessagesAreRefused) {
    // Twelve bytes are one more than a name may have, and the chat line below is likewise one byte
    // over its limit.
    const std::string twelve_bytes = hex_digits_of("ABCDEFGHIJKL");
    const std::string too_long_chat = hex_digits_of(LONGEST_CHAT + "~");
    // A number has one spelling: no sign, no leading zero, no other base. SEED 0 and SEED 10 are
    // read above, but SEED 00 and SEED 012 are refused here. The bounds are tried one past their
    // ends: 65536 for a node, 4294967296 for a seed, column 8 and row 6 for a cell.
    const std::string refused[] = {
        // Not a message at all.
        "",
        " ",
        "HELLO",
        "hello 1 2 41",
        "Quit",
        "QUITS",
        "QUI",
        "JUMP 1 2 3 4",
        "SEED",
        // Spacing: single spaces between fields, none at either end, no other whitespace.
        "QUIT ",
        " QUIT",
        "SEED  5",
        "SEED\t5",
        "MOVE 1 1  2 2",
        "BYE gone ",
        "QUIT\r",
        std::string("SEED 5\0", 7),
        "SEED 5\xB3",
        "QUIT\x7F",
        "QUIT\n",
        "CHAT 41\n",
        "CHAT ",
        "BYE",
        // Extra or missing fields.
        "QUIT now",
        "SEED 5 6",
        "MOVE 1 1 2",
        "MOVE 1 1 2 2 3",
        "MOVE 1 1 2 2 3 3",
        "HELLO 1 2",
        "HELLO 1 2 41 42",
        "CHAT 41 42",
        "CHAT - -",
        "BYE time idle",
        // The version.
        "HELLO 2 3 41",
        "HELLO 0 3 41",
        "HELLO 01 3 41",
        "HELLO +1 3 41",
        "HELLO x 3 41",
        // Node bounds and number forms.
        "HELLO 1 65536 41",
        "HELLO 1 99999 41",
        "HELLO 1 -1 41",
        "HELLO 1 +4 41",
        "HELLO 1 04 41",
        "HELLO 1 00 41",
        "HELLO 1 4294967296 41",
        "HELLO 1 1e3 41",
        "HELLO 1 0x10 41",
        // Names: 1 to 11 bytes of even hex, each from 32 up but 127.
        "HELLO 1 3 -",
        "HELLO 1 3 4",
        "HELLO 1 3 414",
        "HELLO 1 3 " + twelve_bytes,
        "HELLO 1 3 1F",
        "HELLO 1 3 417F",
        "HELLO 1 3 00",
        "HELLO 1 3 4G",
        "HELLO 1 3 0x41",
        // Seed bounds and number forms.
        "SEED 4294967296",
        "SEED 42949672950",
        "SEED 99999999999",
        "SEED 012",
        "SEED 00",
        "SEED -1",
        "SEED +1",
        "SEED 1.5",
        "SEED ",
        "SEED a",
        // Cells on the board only.
        "MOVE 8 0 7 0",
        "MOVE 0 6 0 5",
        "MOVE 0 0 8 0",
        "MOVE 0 0 0 6",
        "MOVE 01 0 1 1",
        "MOVE -1 0 0 0",
        "MOVE 0 0 1 x",
        "MOVE 10 0 1 1",
        // Chat lines: "-" or 1 to 76 bytes of even hex.
        "CHAT --",
        "CHAT 2",
        "CHAT 414",
        "CHAT " + too_long_chat,
        "CHAT 0A",
        "CHAT 7F",
        "CHAT 4Z",
        "CHAT 41-",
        // Byes.
        "BYE hang_up",
        "BYE Time",
        "BYE HANG-UP",
        "BYE time-up",
        "BYE",
        "BYE -",
        // Longer than any line the reader takes.
        "CHAT " + std::string(PEER_MESSAGE_LIMIT, '4'),
    };
    for (const std::string& line : refused) {
        EXPECT_EQ(parse_message(line), std::nullopt) << "'" << line << "'";
    }
}

// ---- the reader

// Everything the reader gives until it gives nothing.
std::vector<PeerInput> drain(PeerReader& reader) {
    std::vector<PeerInput> inputs;
    // Ends at the first empty result, which means that no whole line is left. Bytes of an
    // unfinished line stay in the reader for the next feed.
    while (std::optional<PeerInput> input = reader.next()) {
        inputs.push_back(std::move(*input));
        // A fault sticks, so next would give it again and again; without this break the loop would
        // never end. The fault itself is kept as the last input.
        if (std::holds_alternative<PeerFault>(inputs.back())) {
            break;
        }
    }
    return inputs;
}

// The parameter's type turns each message or fault in the braces into a PeerInput.
std::vector<PeerInput> inputs_of(std::initializer_list<PeerInput> inputs) {
    return inputs;
}

TEST(PeerReader, GivesTheSameMessagesHoweverTheBytesAreSplit) {
    const std::string stream = "HELLO 1 4 416C696365\nSEED 77\nMOVE 1 2 2 3\nCHAT -\nBYE gone\n";
    const std::vector<PeerInput> expected =
        inputs_of({Hello{4, "Alice"}, Seed{77}, move_message(1, 2, 2, 3), ChatMessage{},
                   Bye{ByeReason::gone}});

    // Checks the stream in one piece first, so that a failure below points at the splitting and
    // not at the messages.
    PeerReader whole;
    whole.feed(stream);
    EXPECT_EQ(drain(whole), expected);

    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        // Starts at cut itself, which makes the middle piece empty, so feeding no bytes has to
        // change nothing. The second cut moves in steps of 7, the first through every position.
        for (std::size_t second = cut; second <= stream.size(); second += 7) {
            SCOPED_TRACE(testing::Message() << "cut at " << cut << " and " << second);
            // A fresh reader for each pair of cuts, as bytes left over from one split would spoil
            // the next.
            PeerReader reader;
            std::vector<PeerInput> got;
            for (const auto& [from, to] : {std::pair(std::size_t{0}, cut), std::pair(cut, second),
                                           std::pair(second, stream.size())}) {
                reader.feed(std::string_view(stream).substr(from, to - from));
                // Drained after every piece and not only at the end, so a line cut in two is also
                // asked for while it is half there.
                for (PeerInput& input : drain(reader)) {
                    got.push_back(std::move(input));
                }
            }
            EXPECT_EQ(got, expected);
        }
    }
}

TEST(PeerReader, GivesNothingUntilALineIsWhole) {
    PeerReader reader;
    EXPECT_EQ(reader.next(), std::nullopt);
    reader.feed("QUI");
    EXPECT_EQ(reader.next(), std::nullopt);
    reader.feed("T");
    EXPECT_EQ(reader.next(), std::nullopt);
    // The line end completes QUIT, and the same bytes begin the next line. After QUIT has been
    // given, only the four bytes of SEED are held.
    reader.feed("\nSEED");
    EXPECT_EQ(reader.next(), std::optional<PeerInput>(QuitMessage{}));
    EXPECT_EQ(reader.next(), std::nullopt);
    EXPECT_EQ(reader.held(), 4u);
}

TEST(PeerReader, ALineTooLongIsAFaultAsSoonAsItPassesTheLimit) {
    // A line of the limit with its '\n' is within it, if not a message; one byte more is not.
    const std::string at_limit(PEER_MESSAGE_LIMIT - 1, 'Q');
    PeerReader within;
    // The line end brings this to exactly the limit, so the line is read and refused for what it
    // says and not for its length.
    within.feed(at_limit + "\n");
    EXPECT_EQ(within.next(), std::optional<PeerInput>(PeerFault::malformed));

    PeerReader beyond;
    // The extra byte makes the line one longer than the limit, and too_long is given although its
    // line end has come.
    beyond.feed(at_limit + "Q\n");
    EXPECT_EQ(beyond.next(), std::optional<PeerInput>(PeerFault::too_long));

    // Without its '\n': nothing while it may still end in time, the fault once it cannot.
    PeerReader waiting;
    // A good message ahead of the long line is given first. The unfinished line is one byte short
    // of the limit, so a line end could still complete it in time.
    waiting.feed("QUIT\n" + at_limit);
    EXPECT_EQ(waiting.next(), std::optional<PeerInput>(QuitMessage{}));
    EXPECT_EQ(waiting.next(), std::nullopt);
    // The limit is now filled without a line end, so no further byte can make this line fit.
    waiting.feed("Q");
    EXPECT_EQ(waiting.next(), std::optional<PeerInput>(PeerFault::too_long));

    PeerReader flooded;
    flooded.feed(std::string(100000, 'A'));
    EXPECT_EQ(flooded.next(), std::optional<PeerInput>(PeerFault::too_long));
    // The reader lets go of its bytes at the fault, so a flood does not stay in memory.
    EXPECT_EQ(flooded.held(), 0u);
}

TEST(PeerReader, MessagesBeforeAFaultComeAndTheFaultSticks) {
    struct Case {
        std::string bytes;
        PeerFault fault;
    };
    // Each fault stands between two good messages: the first has to come out, the last never. An
    // empty line is a fault too, and so is a '\r' before the line end.
    const Case cases[] = {
        {"QUIT\nSEED 01\nQUIT\n", PeerFault::malformed},
        {"QUIT\nQUIT\r\nQUIT\n", PeerFault::malformed},
        {"QUIT\n\nQUIT\n", PeerFault::malformed},
        {"QUIT\n" + std::string(PEER_MESSAGE_LIMIT, 'Q') + "\nQUIT\n", PeerFault::too_long},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        PeerReader reader;
        reader.feed(c.bytes);
        EXPECT_EQ(reader.next(), std::optional<PeerInput>(QuitMessage{}));
        for (int again = 0; again < 3; ++again) {
            EXPECT_EQ(reader.next(), std::optional<PeerInput>(c.fault));
            // A whole good message fed after the fault neither clears it nor is kept, as the held
            // count at the end shows.
            reader.feed("QUIT\n");
        }
        EXPECT_EQ(reader.held(), 0u);
    }
}

TEST(PeerReader, HoldsLessThanTheLimitOnceItIsDrained) {
    PeerReader reader;
    std::string many;
    for (int i = 0; i < 500; ++i) {
        // The remainders by 8 and 6 keep every cell on the board, so all 500 messages can be read.
        // Whether the jumps are legal does not matter, since the reader knows no board.
        many += encode_message(move_message(i % 8, i % 6, (i + 1) % 8, (i + 2) % 6));
    }
    for (int round = 0; round < 20; ++round) {
        // Each round ends in an unfinished line of 7 bytes, which has to outlast the draining of
        // the 500 messages before it.
        reader.feed(many + "CHAT 41");
        EXPECT_LE(reader.held(), PEER_MESSAGE_LIMIT + many.size() + 7);
        EXPECT_EQ(drain(reader).size(), 500u);
        EXPECT_LT(reader.held(), PEER_MESSAGE_LIMIT);
        // Completes the line left over as CHAT 4142, which is "AB". With nothing kept from round
        // to round, the memory held does not grow over the 20 rounds.
        reader.feed("42\n");
        EXPECT_EQ(reader.next(), std::optional<PeerInput>(ChatMessage{"AB"}));
    }
    EXPECT_EQ(reader.next(), std::nullopt);
    EXPECT_EQ(reader.held(), 0u);
}

// ---- the order

// The board of the order's cases: Red's piece at (1,0) may jump onto Blue at (0,0) or (1,1);
// Blue's at (1,1) onto Red at (1,0) but not onto the empty (2,1), its own (0,0) or the Red at
// (0,5) that it does not touch; Blue's at (6,1) touches no Red.
const testing_support::BoardRows& order_board() {
    return testing_support::TURN_BOARD;
}

const PeerMessage HELLO = Hello{9, "Sam"};
const PeerMessage SEED = Seed{1234};
const PeerMessage RED_JUMP = move_message(1, 0, 1, 1);
// Red's other jump, onto (0,0) from the same cell. The board is not changed by the steps, so it is
// still legal after RED_JUMP.
const PeerMessage OTHER_RED_JUMP = move_message(1, 0, 0, 0);
const PeerMessage BLUE_JUMP = move_message(1, 1, 1, 0);
const PeerMessage CHAT = ChatMessage{"hi"};
const PeerMessage QUIT = QuitMessage{};
const PeerMessage BYE = Bye{ByeReason::idle};

// A step of a case: a message from the other side and what accept_message says to it, or this
// run's own move (no message).
struct Step {
    std::optional<PeerMessage> message;
    std::optional<PeerFault> fault;
};
// With no message in it, run_case calls note_own_move instead of accept_message.
const Step OWN_MOVE = {std::nullopt, std::nullopt};
Step accepted(const PeerMessage& message) {
    return {message, std::nullopt};
}
Step refused(const PeerMessage& message, PeerFault fault) {
    return {message, fault};
}

struct OrderCase {
    const char* name;
    Side own_side;
    std::vector<Step> steps;
    // A case that names no board gets this one; only a case that needs other pieces gives a fourth
    // value.
    testing_support::BoardRows board = order_board();
};

void run_case(const OrderCase& c) {
    SCOPED_TRACE(c.name);
    // The board is const and no accepted jump is played on it, because accept_message only judges.
    // That is why a case may have the same BLUE_JUMP accepted twice, with an own move between.
    const Board board = board_of(c.board);
    PeerProgress progress{c.own_side};
    // Blue is the side that deals, so its seed counts as sent before the first step. Red has to
    // receive a SEED message instead.
    if (c.own_side == Side::blue) {
        nodes::note_own_seed(progress);
    }
    int number = 0;
    for (const Step& step : c.steps) {
        SCOPED_TRACE(testing::Message() << "step " << ++number);
        if (!step.message) {
            nodes::note_own_move(progress);
            continue;
        }
        // Copied before the call, so that a refusal can be shown to have left every field alone.
        const PeerProgress before = progress;
        EXPECT_EQ(accept_message(progress, board, *step.message), step.fault)
            << testing::PrintToString(*step.message);
        if (step.fault) {
            EXPECT_EQ(progress, before) << "a refused message changes nothing";
        }
    }
}

TEST(PeerOrder, EachRuleOfTheOrder) {
    using enum PeerFault;
    // The order is judged before the turn, and the turn before the jump. A legal jump before the
    // seed is out_of_order, a legal jump on the wrong turn out_of_turn, and only a move that is
    // due can be illegal_move. Once the game is over no move is due, so even Blue's jump onto its
    // own piece is out_of_turn. A BYE may come before HELLO, but a QUIT may not.
    const OrderCase cases[] = {
        {"Red: HELLO, SEED, then Blue's jumps in turn",
         Side::red,
         {accepted(HELLO), accepted(SEED), accepted(BLUE_JUMP), OWN_MOVE, accepted(BLUE_JUMP)}},
        {"Blue: HELLO, then Red's jumps after each of its own",
         Side::blue,
         {accepted(HELLO), refused(RED_JUMP, out_of_turn), OWN_MOVE, accepted(RED_JUMP),
          refused(OTHER_RED_JUMP, out_of_turn), OWN_MOVE, accepted(OTHER_RED_JUMP)}},
        {"anything but HELLO first",
         Side::red,
         {refused(SEED, out_of_order), refused(CHAT, out_of_order), refused(QUIT, out_of_order),
          refused(BLUE_JUMP, out_of_order), accepted(HELLO)}},
        {"a second HELLO", Side::red, {accepted(HELLO), refused(HELLO, out_of_order)}},
        {"a second HELLO after the seed",
         Side::red,
         {accepted(HELLO), accepted(SEED), refused(HELLO, out_of_order), accepted(CHAT)}},
        {"SEED to Blue", Side::blue, {accepted(HELLO), refused(SEED, out_of_order)}},
        {"a second SEED",
         Side::red,
         {accepted(HELLO), accepted(SEED), refused(Seed{1}, out_of_order)}},
        {"a move before the seed",
         Side::red,
         {accepted(HELLO), refused(BLUE_JUMP, out_of_order), accepted(SEED), accepted(BLUE_JUMP)}},
        {"a move before Blue has sent its seed",
         Side::blue,
         {accepted(HELLO), OWN_MOVE, accepted(RED_JUMP)}},
        {"a move out of turn",
         Side::red,
         {accepted(HELLO), accepted(SEED), accepted(BLUE_JUMP), refused(BLUE_JUMP, out_of_turn)}},
        {"a jump of the wrong side's piece",
         Side::red,
         {accepted(HELLO), accepted(SEED), refused(RED_JUMP, illegal_move)}},
        {"jumps the rules do not allow",
         Side::red,
         {accepted(HELLO), accepted(SEED), refused(move_message(1, 1, 2, 1), illegal_move),
          refused(move_message(1, 1, 0, 0), illegal_move),
          refused(move_message(1, 1, 1, 1), illegal_move),
          refused(move_message(6, 1, 7, 0), illegal_move),
          refused(move_message(1, 1, 0, 5), illegal_move),
          refused(move_message(0, 0, 2, 0), illegal_move),
          refused(move_message(2, 2, 1, 2), illegal_move), accepted(BLUE_JUMP)}},
        {"a move once the game on the board is over",
         Side::red,
         {accepted(HELLO), accepted(SEED), refused(move_message(0, 0, 1, 0), out_of_turn),
          accepted(CHAT), accepted(QUIT)},
         {"BB......", "........", "........", "........", "........", ".......R"}},
        {"chat any time after HELLO",
         Side::blue,
         {accepted(HELLO), accepted(CHAT), accepted(ChatMessage{}), OWN_MOVE, accepted(CHAT),
          accepted(RED_JUMP), accepted(CHAT)}},
        {"BYE before HELLO", Side::red, {accepted(BYE), refused(HELLO, out_of_order)}},
        {"nothing after QUIT",
         Side::red,
         {accepted(HELLO), accepted(SEED), accepted(QUIT), refused(CHAT, out_of_order),
          refused(BLUE_JUMP, out_of_order), refused(BYE, out_of_order), refused(QUIT, out_of_order),
          refused(HELLO, out_of_order)}},
        {"nothing after BYE",
         Side::blue,
         {accepted(HELLO), OWN_MOVE, accepted(BYE), refused(RED_JUMP, out_of_order),
          refused(CHAT, out_of_order), refused(Bye{ByeReason::gone}, out_of_order)}},
        {"QUIT before the seed", Side::red, {accepted(HELLO), accepted(QUIT)}},
    };
    for (const OrderCase& c : cases) {
        run_case(c);
    }
}

TEST(PeerOrder, AcceptedMessagesCountIntoTheProgress) {
    const Board board = board_of(order_board());
    PeerProgress red{Side::red};
    ASSERT_EQ(accept_message(red, board, HELLO), std::nullopt);
    // The fields compared are the own side, whether HELLO came, whether the seed is settled, the
    // side to move and whether the match is over. Blue moves first, whichever side this run plays.
    EXPECT_EQ(red, (PeerProgress{Side::red, true, false, Side::blue, false}));
    ASSERT_EQ(accept_message(red, board, SEED), std::nullopt);
    EXPECT_EQ(red, (PeerProgress{Side::red, true, true, Side::blue, false}));
    ASSERT_EQ(accept_message(red, board, BLUE_JUMP), std::nullopt);
    // Accepting the other side's move passes the turn by itself. The run's own move has to be
    // reported through note_own_move, as below.
    EXPECT_EQ(red, (PeerProgress{Side::red, true, true, Side::red, false}));
    ASSERT_EQ(accept_message(red, board, CHAT), std::nullopt);
    // Chat leaves the whole progress alone, the turn included.
    EXPECT_EQ(red, (PeerProgress{Side::red, true, true, Side::red, false}));
    nodes::note_own_move(red);
    EXPECT_EQ(red.to_move, Side::blue);
    ASSERT_EQ(accept_message(red, board, BYE), std::nullopt);
    EXPECT_TRUE(red.over);

    // Blue deals: a SEED from Red is out of order even before Blue has sent its own.
    PeerProgress blue{Side::blue};
    ASSERT_EQ(accept_message(blue, board, HELLO), std::nullopt);
    // Refused because of the side and not because a seed is already there: seeded is still false
    // at this point and stays so.
    EXPECT_EQ(accept_message(blue, board, SEED), std::optional(PeerFault::out_of_order));
    EXPECT_FALSE(blue.seeded);
    nodes::note_own_seed(blue);
    EXPECT_TRUE(blue.seeded);
    EXPECT_EQ(blue.to_move, Side::blue);
    nodes::note_own_move(blue);
    EXPECT_EQ(blue.to_move, Side::red);
}

// One side of a match as a run keeps it: its board, its progress and the reader of its link.
struct MatchSide {
    // Progress and reader take their initial values from the member declarations below.
    MatchSide(Side own_side, const Board& dealt) : side(own_side), board(dealt) {}

    Side side;
    Board board;
    // Reads side, so side has to stay declared above it: members are initialised in the order they
    // are declared.
    PeerProgress progress{side};
    PeerReader reader;

    // Takes the bytes the other side sent and returns the moves it accepted from them.
    std::vector<Move> take(const std::string& bytes) {
        reader.feed(bytes);
        std::vector<Move> moves;
        for (const PeerInput& input : drain(reader)) {
            // Null when the input is a fault. The expectation records the failure and the break
            // leaves the loop, since an ASSERT_ macro cannot be used in a function that returns a
            // value.
            const auto* message = std::get_if<PeerMessage>(&input);
            EXPECT_NE(message, nullptr) << testing::PrintToString(input);
            if (message == nullptr) {
                break;
            }
            // Has to come before the jump is applied: the move is judged on the board as it stood
            // when the other side made it.
            EXPECT_EQ(accept_message(progress, board, *message), std::nullopt)
                << testing::PrintToString(*message);
            if (const auto* move = std::get_if<MoveMessage>(message)) {
                // The move belongs to the other side, hence opponent_of. Both runs pass the same
                // level, 1, here and in move.
                game::apply_jump(board, move->move, game::opponent_of(side), 1);
                moves.push_back(move->move);
            }
        }
        return moves;
    }
    // Makes its own move, the last legal jump, and returns the message of it.
    std::string move() {
        // The board is this side's own copy. The list must not be empty, as back would then be
        // undefined; the game loop calls move only while the game is not over.
        const std::vector<Move> jumps = game::legal_jumps(board, side);
        EXPECT_FALSE(jumps.empty());
        game::apply_jump(board, jumps.back(), side, 1);
        // Passes the turn, without which the other side's answer would be refused as out_of_turn.
        nodes::note_own_move(progress);
        return encode_message(MoveMessage{jumps.back()});
    }
};

TEST(PeerOrder, TwoRunsPlayAWholeGameOverTheirMessages) {
    testing_support::FakeRandom random;
    random.seed(20240);
    const Board dealt = game::deal_board(random).board;

    MatchSide blue{Side::blue, dealt};
    // Red begins with an empty board, because it can deal only once the seed has come.
    MatchSide red{Side::red, Board{}};
    // Blue, the waiter, says hello and sends the seed; Red says hello and deals from it.
    nodes::note_own_seed(blue.progress);
    // Greeting and seed go out as one string, and Red's reader has to cut them apart. Neither is a
    // move, so take returns an empty list.
    const std::string from_blue = encode_message(Hello{1, "Blue's"}) + encode_message(Seed{20240});
    EXPECT_TRUE(red.take(from_blue).empty());
    ASSERT_TRUE(red.progress.seeded);
    // Seeding again starts the generator over. Without it this deal would go on from where Blue's
    // deal left off, and the two boards would differ.
    random.seed(20240);
    red.board = game::deal_board(random).board;
    EXPECT_TRUE(blue.take(encode_message(Hello{2, "Red's"})).empty());

    int turns = 0;
    MatchSide* mover = &blue;
    MatchSide* waiter = &red;
    while (!game::game_is_over(mover->board)) {
        // Stops a game that does not end, should the rules or the messages ever go round in a
        // circle.
        ASSERT_LT(++turns, 1000);
        // The message split in two, the way a link may bring it.
        const std::string sent = mover->move();
        // The first three bytes are "MOV", which is no whole line, so no move may come of them.
        // The rest then has to give exactly one.
        EXPECT_TRUE(waiter->take(sent.substr(0, 3)).empty());
        EXPECT_EQ(waiter->take(sent.substr(3)).size(), 1u);
        // Each run plays the jump on its own board, so the two are compared after every turn, when
        // a difference would first show.
        EXPECT_EQ(testing_support::rows_of(waiter->board), testing_support::rows_of(mover->board));
        // Only the pointers change places. The side that has just taken the move is next, and the
        // loop's condition then looks at its board, which already holds that move.
        std::swap(mover, waiter);
    }
    EXPECT_GT(turns, 1);
    // The loop tested only the mover's board; the other run has to find the game over on its own.
    EXPECT_TRUE(game::game_is_over(waiter->board));
    // The game over, only talk and goodbyes remain.
    mover->take(encode_message(ChatMessage{"gg"}) + encode_message(Bye{ByeReason::gone}));
    // The BYE is accepted on a finished board and closes the match, so the end of the game alone
    // does not shut the link's messages off.
    EXPECT_TRUE(mover->progress.over);
}

}  // namespace

/*
 * Holds the line protocol two runs speak: how a message becomes text, how arriving bytes become
 * messages again, and which message may come when. encode_message writes a line; at the receiving
 * end PeerReader::feed gathers bytes, and next cuts off one line at a time for parse_message.
 * Parsing checks form alone. accept_message then checks order, turn and legality against a
 * PeerProgress, which note_own_seed and note_own_move must keep level with what this side sends. A
 * reader's fault is final: it drops its buffer and gives the same fault from then on.
 */
#include "nodes/peer_messages.h"

#include <array>
#include <utility>
#include <vector>

#include "nodes/hex_text.h"

namespace nodes {

namespace {

// The longest message is a chat line of the most bytes, each written as two hex digits.
static_assert(std::string_view("CHAT ").size() + 2 * PEER_CHAT_LIMIT + 1 <= PEER_MESSAGE_LIMIT);

// fields_of refuses an empty field, so an empty chat line needs a mark of its own. "-" is no hex
// digit and cannot be mistaken for text.
constexpr std::string_view EMPTY_CHAT = "-";
// MOVE has the most fields: its word and four numbers.
constexpr std::size_t MOST_FIELDS = 5;

// Writing and reading share this table, so the two directions cannot drift apart.
constexpr std::array<std::pair<ByeReason, std::string_view>, 4> BYE_WORDS = {{
    {ByeReason::hang_up, "hang-up"},
    {ByeReason::time_up, "time"},
    {ByeReason::idle, "idle"},
    {ByeReason::gone, "gone"},
}};

// The name goes as hex because a space in it would split the field: "Al" is sent as 416C.
std::string line_of(const Hello& hello) {
    return "HELLO " + std::to_string(PEER_PROTOCOL_VERSION) + " " + std::to_string(hello.node) +
           " " + hex_of(hello.name);
}

std::string line_of(const Seed& seed) {
    return "SEED " + std::to_string(seed.value);
}

// Column comes before row, and move_of reads them in the same order: column 2, row 3 to column 4,
// row 3 is "MOVE 2 3 4 3".
std::string line_of(const MoveMessage& message) {
    const game::Move& move = message.move;
    return "MOVE " + std::to_string(move.from.col) + " " + std::to_string(move.from.row) + " " +
           std::to_string(move.to.col) + " " + std::to_string(move.to.row);
}

std::string line_of(const ChatMessage& chat) {
    return "CHAT " + (chat.line.empty() ? std::string(EMPTY_CHAT) : hex_of(chat.line));
}

std::string line_of(const QuitMessage& /*quit*/) {
    return "QUIT";
}

std::string line_of(const Bye& bye) {
    for (const auto& [why, word] : BYE_WORDS) {
        if (why == bye.why) {
            return "BYE " + std::string(word);
        }
    }
    // Reached only by a reason the table lacks.
    return "BYE gone";
}

// The fields of a line parted by single spaces; nothing when there are more than any message
// has or one is empty (two spaces together, or one at either end).
std::optional<std::vector<std::string_view>> fields_of(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t space = line.find(' ');
        const std::string_view field = line.substr(0, space);
        // The count is tested before the push, so it is a sixth field that fails: "MOVE 2 3 4 3"
        // passes, and one more number is refused.
        if (field.empty() || fields.size() == MOST_FIELDS) {
            return std::nullopt;
        }
        fields.push_back(field);
        if (space == std::string_view::npos) {
            return fields;
        }
        line.remove_prefix(space + 1);
    }
}

// A decimal number of at most `most`, written without sign or leading zeros.
std::optional<std::uint32_t> number_of(std::string_view field, std::uint32_t most) {
    constexpr std::size_t MOST_DIGITS = 10;
    // Ten digits are enough for 4294967295, and even 9999999999 fits the 64-bit sum, so it cannot
    // overflow before it is compared with `most`. "0" passes and "07" does not, which leaves one
    // spelling for each number.
    if (field.empty() || field.size() > MOST_DIGITS || (field.size() > 1 && field[0] == '0')) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : field) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > most) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::optional<PeerMessage> hello_of(const std::vector<std::string_view>& fields) {
    // The version is compared as text and must match exactly, so a run that speaks another version
    // is refused at its greeting.
    if (fields.size() != 4 || fields[1] != std::to_string(PEER_PROTOCOL_VERSION)) {
        return std::nullopt;
    }
    // 65535 is the most a uint16_t holds, so the cast below loses nothing.
    const std::optional<std::uint32_t> node = number_of(fields[2], 65535);
    std::optional<std::string> name = text_of_hex(fields[3], PEER_NAME_LIMIT);
    if (!node || !name || name->empty()) {
        return std::nullopt;
    }
    return Hello{static_cast<std::uint16_t>(*node), std::move(*name)};
}

std::optional<PeerMessage> seed_of(const std::vector<std::string_view>& fields) {
    if (fields.size() != 2) {
        return std::nullopt;
    }
    const std::optional<std::uint32_t> value = number_of(fields[1], 4294967295U);
    if (!value) {
        return std::nullopt;
    }
    return Seed{*value};
}

std::optional<PeerMessage> move_of(const std::vector<std::string_view>& fields) {
    if (fields.size() != 5) {
        return std::nullopt;
    }
    // These limits only keep both squares on the board; whether the jump is legal is left to
    // accept_message.
    constexpr auto LAST_COL = static_cast<std::uint32_t>(game::BOARD_COLS - 1);
    constexpr auto LAST_ROW = static_cast<std::uint32_t>(game::BOARD_ROWS - 1);
    const std::optional<std::uint32_t> from_col = number_of(fields[1], LAST_COL);
    const std::optional<std::uint32_t> from_row = number_of(fields[2], LAST_ROW);
    const std::optional<std::uint32_t> to_col = number_of(fields[3], LAST_COL);
    const std::optional<std::uint32_t> to_row = number_of(fields[4], LAST_ROW);
    if (!from_col || !from_row || !to_col || !to_row) {
        return std::nullopt;
    }
    return MoveMessage{{{static_cast<int>(*from_col), static_cast<int>(*from_row)},
                        {static_cast<int>(*to_col), static_cast<int>(*to_row)}}};
}

std::optional<PeerMessage> chat_of(const std::vector<std::string_view>& fields) {
    if (fields.size() != 2) {
        return std::nullopt;
    }
    // This must come before the hex is read, since text_of_hex would refuse "-" for its odd
    // length.
    if (fields[1] == EMPTY_CHAT) {
        return ChatMessage{};
    }
    std::optional<std::string> line = text_of_hex(fields[1], PEER_CHAT_LIMIT);
    if (!line) {
        return std::nullopt;
    }
    return ChatMessage{std::move(*line)};
}

std::optional<PeerMessage> bye_of(const std::vector<std::string_view>& fields) {
    if (fields.size() != 2) {
        return std::nullopt;
    }
    for (const auto& [why, word] : BYE_WORDS) {
        if (fields[1] == word) {
            return Bye{why};
        }
    }
    return std::nullopt;
}

}  // namespace

std::string encode_message(const PeerMessage& message) {
    // The '\n' can end the line safely because names and chat travel as hex and cannot hold one.
    return std::visit([](const auto& m) { return line_of(m); }, message) + '\n';
}

std::optional<PeerMessage> parse_message(std::string_view line) {
    // `line` comes without its '\n', which the limit counts, so a line of exactly the limit is
    // already one byte too long.
    if (line.size() >= PEER_MESSAGE_LIMIT) {
        return std::nullopt;
    }
    const std::optional<std::vector<std::string_view>> fields = fields_of(line);
    if (!fields) {
        return std::nullopt;
    }
    const std::string_view word = fields->front();
    if (word == "HELLO") {
        return hello_of(*fields);
    }
    if (word == "SEED") {
        return seed_of(*fields);
    }
    if (word == "MOVE") {
        return move_of(*fields);
    }
    if (word == "CHAT") {
        return chat_of(*fields);
    }
    if (word == "QUIT") {
        return fields->size() == 1 ? std::optional<PeerMessage>(QuitMessage{}) : std::nullopt;
    }
    if (word == "BYE") {
        return bye_of(*fields);
    }
    return std::nullopt;
}

void PeerReader::feed(std::string_view bytes) {
    if (fault_) {
        return;
    }
    // Done before appending, so lines already handed out do not pile up in the buffer.
    drop_given();
    buffer_ += bytes;
}

std::optional<PeerInput> PeerReader::next() {
    if (fault_) {
        return *fault_;
    }
    const std::string_view rest = std::string_view(buffer_).substr(given_);
    // A line within the limit has its '\n' among the limit's first bytes.
    const std::size_t end = rest.substr(0, PEER_MESSAGE_LIMIT).find('\n');
    if (end == std::string_view::npos) {
        // Shorter than the limit, an unfinished line may be completed by the next feed; at the
        // limit no '\n' can come in time. Without this test a peer that never ends its line would
        // grow the buffer without bound.
        if (rest.size() >= PEER_MESSAGE_LIMIT) {
            return fail(PeerFault::too_long);
        }
        drop_given();
        return std::nullopt;
    }
    std::optional<PeerMessage> message = parse_message(rest.substr(0, end));
    if (!message) {
        return fail(PeerFault::malformed);
    }
    // The line is skipped, not erased, so a feed of many short lines does not shift the buffer for
    // each one. "QUIT" moves given_ on by 5, its '\n' included.
    given_ += end + 1;
    return std::move(*message);
}

PeerFault PeerReader::fail(PeerFault fault) {
    fault_ = fault;
    // The swap releases the memory, which clear() need not do.
    std::string().swap(buffer_);
    given_ = 0;
    return fault;
}

// Forgets the lines already given, and gives back the room a large feed took.
void PeerReader::drop_given() {
    buffer_.erase(0, given_);
    given_ = 0;
    // Shrinking waits until little is left, so a buffer still in use is not reallocated for
    // nothing.
    if (buffer_.capacity() > 4 * PEER_MESSAGE_LIMIT && buffer_.size() < PEER_MESSAGE_LIMIT) {
        buffer_.shrink_to_fit();
    }
}

std::optional<PeerFault> accept_message(PeerProgress& progress, const game::Board& board,
                                        const PeerMessage& message) {
    // Nothing may follow a QUIT or a BYE.
    if (progress.over) {
        return PeerFault::out_of_order;
    }
    // Taken even before HELLO, since a run may have to leave before it has greeted.
    if (std::holds_alternative<Bye>(message)) {
        progress.over = true;
        return std::nullopt;
    }
    // HELLO first, and only once.
    const bool hello = std::holds_alternative<Hello>(message);
    // One comparison catches both faults: a second HELLO (true and true) and anything else before
    // the first (false and false).
    if (hello == progress.hello_seen) {
        return PeerFault::out_of_order;
    }
    if (hello) {
        progress.hello_seen = true;
    } else if (std::holds_alternative<Seed>(message)) {
        // Blue deals, so only a run playing Red may be sent a seed, and only once.
        if (progress.own_side != game::Side::red || progress.seeded) {
            return PeerFault::out_of_order;
        }
        progress.seeded = true;
    } else if (const auto* move = std::get_if<MoveMessage>(&message)) {
        const game::Side mover = game::opponent_of(progress.own_side);
        if (!progress.seeded) {
            return PeerFault::out_of_order;
        }
        // Asked before legality, so a good jump at the wrong time is a fault of turn.
        if (progress.to_move != mover || game::game_is_over(board)) {
            return PeerFault::out_of_turn;
        }
        // `board` is this run's own, so it must already show this side's last move when the answer
        // is judged.
        if (!game::is_legal_jump(board, move->move, mover)) {
            return PeerFault::illegal_move;
        }
        // Only the turn passes here; the board is const and the move is still to be played on it.
        progress.to_move = progress.own_side;
    } else if (std::holds_alternative<QuitMessage>(message)) {
        progress.over = true;
    }
    return std::nullopt;
}

void note_own_seed(PeerProgress& progress) {
    // Sending the seed opens the way for MOVE just as receiving it does.
    progress.seeded = true;
}

void note_own_move(PeerProgress& progress) {
    // This flips the turn and does not set it, so it must be called exactly once for each own
    // move; a second call would give the turn back.
    progress.to_move = game::opponent_of(progress.to_move);
}

}  // namespace nodes

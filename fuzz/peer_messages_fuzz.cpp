// The messages of a match on arbitrary bytes from the other run, as one run takes them:
// - the reader gives the same messages and faults whether the bytes come whole or in chunks,
//   and those its lines give one by one: each line's message, or the fault of the first line
//   that is too long or not a message, after which nothing else;
// - it holds less than a line's limit once drained, and never more than that and one feed;
// - every line that is a message is written back as itself, but for the case of its hex digits,
//   and every message read is written within the limit and read back as itself;
// - the order: a refused message changes no progress; an accepted move is a legal jump of the
//   other side on its turn, and is played on the board, after which this run plays its own
//   first legal jump, so that games go on; a refused move is refused for the reason it has.
//
// Input: bytes 0-3 are the seed of this run's deal as a little-endian number, and this run is
// Red when it is odd (Red deals again from the SEED it accepts). Byte 4 holds in its low four
// bits the number of chunk-size bytes that follow, each byte b a chunk of b + 1 bytes, used in
// turn (none: one feed). The rest is what the other run sent.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "game/board.h"
#include "nodes/peer_messages.h"
#include "platform/random.h"

namespace {

using fuzz::check;
using game::Side;
using nodes::PEER_MESSAGE_LIMIT;
using nodes::PeerFault;
using nodes::PeerInput;
using nodes::PeerMessage;
using nodes::PeerProgress;
using nodes::PeerReader;

struct Script {
    std::uint32_t seed = 0;
    Side own_side = Side::blue;
    std::vector<std::size_t> chunk_sizes;
    std::string_view stream;
};

Script parse(const std::uint8_t* data, std::size_t size) {
    Script script;
    std::size_t at = 0;
    for (; at < 4 && at < size; ++at) {
        script.seed |= static_cast<std::uint32_t>(data[at]) << (8 * at);
    }
    script.own_side = script.seed % 2 == 1 ? Side::red : Side::blue;
    if (at < size) {
        const std::size_t count = data[at++] & 0x0Fu;
        for (std::size_t i = 0; i < count && at < size; ++i) {
            script.chunk_sizes.push_back(std::size_t{data[at++]} + 1);
        }
    }
    script.stream = std::string_view(reinterpret_cast<const char*>(data) + at, size - at);
    return script;
}

std::string lower(std::string_view text) {
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](char c) {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    });
    return lowered;
}

// Everything a reader gives until it gives nothing or a fault.
void drain(PeerReader& reader, std::vector<PeerInput>& inputs) {
    while (std::optional<PeerInput> input = reader.next()) {
        inputs.push_back(*input);
        if (const auto* fault = std::get_if<PeerFault>(&*input)) {
            check(reader.next() == std::optional<PeerInput>(*fault), "a fault sticks");
            check(reader.held() == 0, "a reader at fault holds nothing");
            return;
        }
    }
    check(reader.held() < PEER_MESSAGE_LIMIT, "a drained reader holds less than a line's limit");
}

std::vector<PeerInput> read_in_chunks(std::string_view stream,
                                      const std::vector<std::size_t>& sizes) {
    PeerReader reader;
    std::vector<PeerInput> inputs;
    std::size_t at = 0;
    std::size_t next_size = 0;
    while (at < stream.size()) {
        std::size_t length = stream.size() - at;
        if (!sizes.empty()) {
            length = std::min(length, sizes[next_size]);
            next_size = (next_size + 1) % sizes.size();
        }
        const std::size_t before = reader.held();
        reader.feed(stream.substr(at, length));
        check(reader.held() <= before + length, "a feed adds no more than its bytes");
        check(reader.held() <= PEER_MESSAGE_LIMIT + length,
              "a reader holds no more than a line's limit and a feed");
        drain(reader, inputs);
        at += length;
        if (!inputs.empty() && std::holds_alternative<PeerFault>(inputs.back())) {
            break;
        }
    }
    return inputs;
}

// What the stream's lines give, one by one, up to the first fault.
std::vector<PeerInput> read_by_lines(std::string_view stream) {
    std::vector<PeerInput> inputs;
    for (;;) {
        const std::size_t end = stream.find('\n');
        const std::string_view line = stream.substr(0, end);
        if (line.size() >= PEER_MESSAGE_LIMIT) {
            inputs.emplace_back(PeerFault::too_long);
            return inputs;
        }
        if (end == std::string_view::npos) {
            return inputs;
        }
        const std::optional<PeerMessage> message = nodes::parse_message(line);
        if (!message) {
            inputs.emplace_back(PeerFault::malformed);
            return inputs;
        }
        const std::string written = nodes::encode_message(*message);
        check(lower(written) == lower(std::string(line) + '\n'),
              "a message is written as the line it was read from");
        inputs.emplace_back(*message);
        stream.remove_prefix(end + 1);
    }
}

void check_written(const PeerMessage& message) {
    const std::string written = nodes::encode_message(message);
    check(written.size() <= PEER_MESSAGE_LIMIT, "a message is written within the limit");
    check(!written.empty() && written.back() == '\n', "a message is written with its line end");
    check(nodes::parse_message(std::string_view(written).substr(0, written.size() - 1)) ==
              std::optional(message),
          "a message written is read back as itself");
}

game::Board deal(std::uint32_t seed) {
    platform::LcgRandom random;
    random.seed(seed);
    return game::deal_board(random).board;
}

// One run of a match, taking the other side's messages.
struct Run {
    PeerProgress progress;
    game::Board board;

    explicit Run(const Script& script) : progress{script.own_side} {
        if (script.own_side == Side::blue) {
            // Blue deals and says so: its HELLO and SEED have gone.
            board = deal(script.seed);
            nodes::note_own_seed(progress);
            play_own_move();
        }
    }

    Side own_side() const { return progress.own_side; }
    Side other_side() const { return game::opponent_of(progress.own_side); }

    void play_own_move() {
        if (!progress.seeded || progress.over || progress.to_move != own_side() ||
            game::game_is_over(board)) {
            return;
        }
        const std::vector<game::Move> jumps = game::legal_jumps(board, own_side());
        check(!jumps.empty(), "a side has a jump while the game goes on");
        game::apply_jump(board, jumps.front(), own_side(), 1);
        nodes::note_own_move(progress);
    }

    void take(const PeerMessage& message) {
        const PeerProgress before = progress;
        const std::optional<PeerFault> fault = nodes::accept_message(progress, board, message);
        const auto* move = std::get_if<nodes::MoveMessage>(&message);
        if (fault) {
            check(progress == before, "a refused message changes no progress");
            if (move != nullptr) {
                check_refused_move(before, move->move, *fault);
            }
            return;
        }
        if (const auto* seed = std::get_if<nodes::Seed>(&message)) {
            check(own_side() == Side::red && !before.seeded, "only Red takes a seed, once");
            board = deal(seed->value);
        }
        if (move != nullptr) {
            check(before.to_move == other_side() && !game::game_is_over(board),
                  "a move is accepted only on the other side's turn");
            check(game::is_legal_jump(board, move->move, other_side()),
                  "an accepted move is a legal jump");
            check(progress.to_move == own_side(), "an accepted move gives this run the turn");
            game::apply_jump(board, move->move, other_side(), 1);
            play_own_move();
        }
    }

    void check_refused_move(const PeerProgress& before, const game::Move& move, PeerFault fault) {
        if (fault == PeerFault::illegal_move) {
            check(!game::is_legal_jump(board, move, other_side()),
                  "a move refused as illegal is not a legal jump");
        } else if (fault == PeerFault::out_of_turn) {
            check(before.to_move != other_side() || game::game_is_over(board),
                  "a move refused out of turn is on this run's turn or after the game");
        } else {
            check(fault == PeerFault::out_of_order &&
                      (!before.hello_seen || !before.seeded || before.over),
                  "a move is out of order only before HELLO or the seed, or after the end");
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Script script = parse(data, size);

    const std::vector<PeerInput> whole = read_in_chunks(script.stream, {});
    const std::vector<PeerInput> chunked = read_in_chunks(script.stream, script.chunk_sizes);
    check(chunked == whole, "chunks give what one feed gives");
    check(read_by_lines(script.stream) == whole, "a reader gives what the lines give");

    Run run(script);
    for (const PeerInput& input : whole) {
        if (const auto* message = std::get_if<PeerMessage>(&input)) {
            check_written(*message);
            run.take(*message);
        }
    }
    return 0;
}

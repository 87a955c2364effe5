/*
 * Encodes a record into the bytes that get signed, and decodes such bytes under strict bounds.
 * record_body lays the fields out in a fixed order, and signed_record_bytes puts the signature
 * over that body behind it. read_record takes the fields in the same order through Reader, then
 * keeps the body's bytes as they came, so that signed_by can check the signature against them. A
 * change to the order or width of a field has to be made in both directions, and it changes what
 * signatures cover.
 */
#include "league/record.h"

#include <algorithm>
#include <cstring>

namespace league {
namespace {

constexpr std::string_view RECORD_MAGIC = "TLR1";
constexpr int CELLS = game::BOARD_COLS * game::BOARD_ROWS;

// Low byte first. The unsigned type of the same width makes the shifts well defined for negative
// numbers: an std::int16_t of -2 goes out as FE FF.
template <typename Number>
void put(std::string& out, Number value) {
    auto bits = static_cast<std::make_unsigned_t<Number>>(value);
    for (std::size_t i = 0; i < sizeof(Number); ++i) {
        out += static_cast<char>(bits & 0xFFu);
        bits = static_cast<decltype(bits)>(bits >> 8);
    }
}

// Reads from the front of the bytes, stopping for good at their end.
class Reader {
  public:
    explicit Reader(std::string_view bytes) : rest_(bytes) {}

    template <typename Number>
    Number take() {
        using Bits = std::make_unsigned_t<Number>;
        // A short read also drops what is left, so a later, smaller read cannot succeed out of
        // step. It returns 0, which looks like a real value; the caller has to ask good() before
        // relying on what it took.
        if (rest_.size() < sizeof(Number)) {
            good_ = false;
            rest_ = {};
            return 0;
        }
        Bits bits = 0;
        for (std::size_t i = 0; i < sizeof(Number); ++i) {
            // The byte is widened to Bits before the shift, or the upper half of a 64-bit number
            // would be lost.
            bits = static_cast<Bits>(bits | static_cast<Bits>(static_cast<unsigned char>(rest_[i]))
                                                << (8 * i));
        }
        rest_.remove_prefix(sizeof(Number));
        return static_cast<Number>(bits);
    }
    std::string_view take_bytes(std::size_t count) {
        if (rest_.size() < count) {
            good_ = false;
            rest_ = {};
            return {};
        }
        const std::string_view bytes = rest_.substr(0, count);
        rest_.remove_prefix(count);
        return bytes;
    }
    bool good() const { return good_; }
    std::size_t left() const { return rest_.size(); }

  private:
    std::string_view rest_;
    bool good_ = true;
};

std::uint8_t cell_index(game::Cell cell) {
    return static_cast<std::uint8_t>(cell.row * game::BOARD_COLS + cell.col);
}

// Undoes cell_index. The index must be below CELLS, which read_record checks before it calls this.
game::Cell cell_at(std::uint8_t index) {
    return game::Cell{index % game::BOARD_COLS, index / game::BOARD_COLS};
}

}  // namespace

std::optional<std::string> record_body(const Record& record) {
    // These bounds also make the narrowing casts below exact: an alias size up to 12 fits one
    // byte, an answer count up to 8192 fits two.
    if (record.alias.size() > MAX_ALIAS || record.answers.size() > MAX_ANSWERS) {
        return std::nullopt;
    }
    std::string out(RECORD_MAGIC);
    put(out, record.league);
    put(out, record.season);
    out.append(reinterpret_cast<const char*>(record.rules.data()), record.rules.size());
    put(out, record.board);
    put(out, record.sequence);
    put(out, record.date);
    put(out, record.seed);
    put(out, record.total);
    put(out, record.level);
    put(out, static_cast<std::uint8_t>(record.alias.size()));
    out += record.alias;
    put(out, static_cast<std::uint16_t>(record.answers.size()));
    for (const Answer& answer : record.answers) {
        put(out, static_cast<std::uint8_t>(answer.kind));
        if (answer.kind == AnswerKind::move) {
            // A cell off the board could share its index with a real one, as a column one past the
            // end equals the first column of the next row. Such a record gets no bytes at all.
            if (!game::on_board(answer.move.from) || !game::on_board(answer.move.to)) {
                return std::nullopt;
            }
            put(out, cell_index(answer.move.from));
            put(out, cell_index(answer.move.to));
        }
    }
    return out;
}

std::optional<std::string> signed_record_bytes(const Record& record, const SecretKey& key) {
    std::optional<std::string> body = record_body(record);
    if (!body) {
        return std::nullopt;
    }
    const Signature signature = sign(key, *body);
    body->append(reinterpret_cast<const char*>(signature.data()), signature.size());
    return body;
}

std::optional<SignedRecord> read_record(std::string_view bytes) {
    // The lower bound of 73 leaves out the signature; a text too short for that is caught by the
    // reader further down.
    if (bytes.size() > MAX_RECORD_BYTES || bytes.size() < RECORD_FIXED_BYTES) {
        return std::nullopt;
    }
    Reader in(bytes);
    if (in.take_bytes(RECORD_MAGIC.size()) != RECORD_MAGIC) {
        return std::nullopt;
    }
    SignedRecord read;
    Record& record = read.record;
    record.league = in.take<std::uint16_t>();
    record.season = in.take<std::uint32_t>();
    const std::string_view rules = in.take_bytes(record.rules.size());
    std::copy(rules.begin(), rules.end(), record.rules.begin());
    record.board = in.take<std::uint32_t>();
    record.sequence = in.take<std::uint64_t>();
    record.date = in.take<std::int64_t>();
    record.seed = in.take<std::uint32_t>();
    record.total = in.take<std::int16_t>();
    record.level = in.take<std::int16_t>();
    const auto alias_size = in.take<std::uint8_t>();
    if (alias_size > MAX_ALIAS) {
        return std::nullopt;
    }
    record.alias = std::string(in.take_bytes(alias_size));
    const auto answer_count = in.take<std::uint16_t>();
    // Every answer takes a byte at least: a count beyond the bytes left is refused before any
    // room is taken for it.
    if (!in.good() || answer_count > MAX_ANSWERS ||
        answer_count > in.left() - std::min(in.left(), RECORD_SIGNATURE_BYTES)) {
        return std::nullopt;
    }
    record.answers.reserve(answer_count);
    for (std::size_t i = 0; i < answer_count && in.good(); ++i) {
        Answer answer;
        const auto kind = in.take<std::uint8_t>();
        // Checked before the cast, so that `kind` holds only values up to quit. A kind numbered
        // above quit would be refused here.
        if (kind > static_cast<std::uint8_t>(AnswerKind::quit)) {
            return std::nullopt;
        }
        answer.kind = static_cast<AnswerKind>(kind);
        if (answer.kind == AnswerKind::move) {
            const auto from = in.take<std::uint8_t>();
            const auto to = in.take<std::uint8_t>();
            // A read past the end gives 0 and passes this test; the good() check after the loop
            // refuses the record then.
            if (from >= CELLS || to >= CELLS) {
                return std::nullopt;
            }
            answer.move = game::Move{cell_at(from), cell_at(to)};
        }
        record.answers.push_back(answer);
    }
    // Has to be worked out before the signature is taken, while what is left is just the part
    // behind the answers.
    const std::size_t body_size = bytes.size() - in.left();
    const std::string_view signature = in.take_bytes(RECORD_SIGNATURE_BYTES);
    // Exactly 64 bytes must have been left: fewer clear good(), more leave a rest.
    if (!in.good() || in.left() != 0) {
        return std::nullopt;
    }
    // A copy, so the result does not depend on the caller's buffer.
    read.body = std::string(bytes.substr(0, body_size));
    std::copy(signature.begin(), signature.end(), read.signature.begin());
    return read;
}

// Checks the bytes as read, not the fields: a change to record.record after reading goes unnoticed
// here.
bool signed_by(const SignedRecord& record, const PublicKey& key) {
    return verify(key, record.body, record.signature);
}

}  // namespace league

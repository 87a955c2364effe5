/*
 * Turns a board's keys into text and back, and keeps that text in files. A key file is a header
 * line, which tells public from secret, and one line of hex digits. The read functions fetch a
 * file under a size limit and hand it to the parse functions, which give nothing unless the whole
 * text fits. make_board_keys goes the other way: new pair, text, then files, secret key first.
 */
#include "league/keys.h"

namespace league {
namespace {

constexpr std::string_view PUBLIC_HEADER = "tangoryl league public key\n";
constexpr std::string_view SECRET_HEADER = "tangoryl league secret key\n";
constexpr std::size_t KEY_FILE_LIMIT = 1024;
constexpr unsigned SECRET_KEY_MODE = 0600;
constexpr unsigned PUBLIC_KEY_MODE = 0644;

// The hex digits of a key file's second line, after its header.
std::optional<std::string_view> key_line(std::string_view text, std::string_view header) {
    // The header ends with its own newline, so the header alone passes both tests; the length
    // below then wraps round to npos, and substr gives an empty line.
    if (!text.starts_with(header) || !text.ends_with('\n')) {
        return std::nullopt;
    }
    return text.substr(header.size(), text.size() - header.size() - 1);
}

}  // namespace

std::string public_key_text(const PublicKey& key) {
    return std::string(PUBLIC_HEADER) + to_hex(key) + "\n";
}

std::string secret_key_text(const SecretKey& key) {
    return std::string(SECRET_HEADER) + to_hex(key.bytes()) + "\n";
}

std::optional<PublicKey> parse_public_key(std::string_view text) {
    const auto line = key_line(text, PUBLIC_HEADER);
    return line ? from_hex<32>(*line) : std::nullopt;
}

std::optional<SecretKey> parse_secret_key(std::string_view text) {
    const auto line = key_line(text, SECRET_HEADER);
    if (!line) {
        return std::nullopt;
    }
    auto bytes = from_hex<SecretKey::SIZE>(*line);
    if (!bytes) {
        return std::nullopt;
    }
    SecretKey key;
    key.bytes() = *bytes;
    bytes->fill(0);
    // The second half is the public key: a key whose halves disagree signs nothing right.
    PublicKey stored{};
    std::copy(key.bytes().begin() + 32, key.bytes().end(), stored.begin());
    if (key.public_key() != stored) {
        return std::nullopt;
    }
    return key;
}

KeysMade make_board_keys(platform::Folders& folders, const std::string& folder) {
    const std::string secret_path = folder + "/" + std::string(SECRET_KEY_FILE);
    const std::string public_path = folder + "/" + std::string(PUBLIC_KEY_FILE);
    std::string existing;
    // Only a missing file lets the work go on. One that is there but cannot be read, or is too
    // long, also counts as existing.
    if (folders.read(secret_path, existing, KEY_FILE_LIMIT) != platform::PathStatus::missing) {
        return KeysMade::exists;
    }
    const KeyPair pair = make_key_pair();
    std::string text = secret_key_text(pair.secret_key);
    const bool written = folders.write(secret_path, text, SECRET_KEY_MODE, false);
    // The fill stands before the check so that the failure path passes it too.
    std::fill(text.begin(), text.end(), '\0');
    if (!written) {
        return KeysMade::failed;
    }
    // If this write fails, board.key already stands, and a second call returns exists.
    if (!folders.write(public_path, public_key_text(pair.public_key), PUBLIC_KEY_MODE, true)) {
        return KeysMade::failed;
    }
    return KeysMade::made;
}

std::optional<PublicKey> read_public_key(platform::Folders& folders, const std::string& path) {
    std::string text;
    if (folders.read(path, text, KEY_FILE_LIMIT) != platform::PathStatus::ok) {
        return std::nullopt;
    }
    return parse_public_key(text);
}

std::optional<SecretKey> read_secret_key(platform::Folders& folders, const std::string& path,
                                         std::string& problem) {
    std::string text;
    const platform::PathStatus status = folders.read(path, text, KEY_FILE_LIMIT);
    if (status != platform::PathStatus::ok) {
        problem = "the board's key cannot be read (" + folders.last_problem() + ")";
        return std::nullopt;
    }
    auto key = parse_secret_key(text);
    std::fill(text.begin(), text.end(), '\0');
    // Bad digits, a wrong header and halves that disagree all end here with the same problem.
    if (!key) {
        problem = "the board's key is not a key";
    }
    return key;
}

}  // namespace league

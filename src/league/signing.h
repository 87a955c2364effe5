// Signatures (ed25519) and digests (BLAKE2b-256) from libsodium, and the hex text keys travel in.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace league {

using Digest = std::array<std::uint8_t, 32>;
using PublicKey = std::array<std::uint8_t, 32>;
using Signature = std::array<std::uint8_t, 64>;

// A secret signing key; wiped when it goes.
class SecretKey {
  public:
    static constexpr std::size_t SIZE = 64;
    SecretKey() = default;
    ~SecretKey();
    SecretKey(const SecretKey& other) = default;
    SecretKey& operator=(const SecretKey& other) = default;

    std::array<std::uint8_t, SIZE>& bytes() { return bytes_; }
    const std::array<std::uint8_t, SIZE>& bytes() const { return bytes_; }
    // The public half, which the secret key holds.
    PublicKey public_key() const;

  private:
    std::array<std::uint8_t, SIZE> bytes_{};
};

struct KeyPair {
    PublicKey public_key{};
    SecretKey secret_key;
};

// A new key pair from the system's random source.
KeyPair make_key_pair();
Signature sign(const SecretKey& key, std::string_view message);
bool verify(const PublicKey& key, std::string_view message, const Signature& signature);
Digest blake2b_256(std::string_view bytes);

// Lower-case hex, two digits a byte.
std::string to_hex(std::span<const std::uint8_t> bytes);
// Exactly 2 x N hex digits of either case into N bytes; nothing for anything else.
template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> from_hex(std::string_view text) {
    if (text.size() != 2 * N) {
        return std::nullopt;
    }
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    };
    std::array<std::uint8_t, N> bytes{};
    for (std::size_t i = 0; i < N; ++i) {
        const int high = digit(text[2 * i]);
        const int low = digit(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return bytes;
}

}  // namespace league

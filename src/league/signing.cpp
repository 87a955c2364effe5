/*
 * Wraps libsodium's signing, hashing and key handling in arrays of fixed size. The functions that
 * make keys, sign, verify or hash go through ready() first, so callers have no set-up step of
 * their own to remember.
 */
#include "league/signing.h"

#include <sodium.h>

#include <cstdlib>

namespace league {
namespace {

// libsodium chooses its implementations once; every use here comes after that.
void ready() {
    // A local static is initialised once even when threads meet here. sodium_init gives 1 when the
    // library was already started, so only a negative result is a failure.
    static const bool started = sodium_init() >= 0;
    if (!started) {
        std::abort();  // without a random source no key can be made safely
    }
}

const unsigned char* data_of(std::string_view bytes) {
    return reinterpret_cast<const unsigned char*>(bytes.data());
}

}  // namespace

// The library gets bare pointers, so an array shorter than it expects would be overrun.
static_assert(crypto_sign_PUBLICKEYBYTES == std::tuple_size_v<PublicKey>);
static_assert(crypto_sign_SECRETKEYBYTES == SecretKey::SIZE);
static_assert(crypto_sign_BYTES == std::tuple_size_v<Signature>);

SecretKey::~SecretKey() {
    // A plain fill just before the object's end could be optimised away; sodium_memzero is not.
    sodium_memzero(bytes_.data(), bytes_.size());
}

PublicKey SecretKey::public_key() const {
    ready();
    PublicKey key{};
    crypto_sign_ed25519_sk_to_pk(key.data(), bytes_.data());
    return key;
}

KeyPair make_key_pair() {
    ready();
    KeyPair pair;
    crypto_sign_keypair(pair.public_key.data(), pair.secret_key.bytes().data());
    return pair;
}

Signature sign(const SecretKey& key, std::string_view message) {
    ready();
    Signature signature{};
    crypto_sign_detached(signature.data(), nullptr, data_of(message), message.size(),
                         key.bytes().data());
    return signature;
}

bool verify(const PublicKey& key, std::string_view message, const Signature& signature) {
    ready();
    return crypto_sign_verify_detached(signature.data(), data_of(message), message.size(),
                                       key.data()) == 0;
}

Digest blake2b_256(std::string_view bytes) {
    ready();
    Digest digest{};
    // No key is given, so this is the plain hash.
    crypto_generichash(digest.data(), digest.size(), data_of(bytes), bytes.size(), nullptr, 0);
    return digest;
}

std::string to_hex(std::span<const std::uint8_t> bytes) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        text += DIGITS[byte >> 4];
        text += DIGITS[byte & 0x0F];
    }
    return text;
}

}  // namespace league

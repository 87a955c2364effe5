/*
 * Hashes the rules identity once, on the first call, and shares that digest.
 */
#include "league/rules_fingerprint.h"

#include "game/rules_identity.h"

namespace league {

const Digest& rules_fingerprint() {
    static const Digest fingerprint = blake2b_256(game::RULES_IDENTITY);
    return fingerprint;
}

}  // namespace league

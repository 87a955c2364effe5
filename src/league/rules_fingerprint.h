// The fingerprint of the rules this build plays by, which every record of a league carries.
#pragma once

#include "league/signing.h"

namespace league {

// BLAKE2b-256 of game::RULES_IDENTITY.
const Digest& rules_fingerprint();
inline const Digest& RULES_FINGERPRINT = rules_fingerprint();

}  // namespace league

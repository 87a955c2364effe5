// A board's keys in its league folder: board.key (the secret key, never shown: mode 0600, or 0660
// in a folder its group shares, where every user the game runs as signs the board's records)
// and board.pub; and public keys read from files, like the coordinator's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "league/signing.h"
#include "platform/platform.h"

namespace league {

inline constexpr std::string_view SECRET_KEY_FILE = "board.key";
inline constexpr std::string_view PUBLIC_KEY_FILE = "board.pub";
inline constexpr std::string_view COORDINATOR_KEY_FILE = "coordinator.pub";

std::string public_key_text(const PublicKey& key);
std::string secret_key_text(const SecretKey& key);
std::optional<PublicKey> parse_public_key(std::string_view text);
// A secret key's text whose public half is the one it holds.
std::optional<SecretKey> parse_secret_key(std::string_view text);

enum class KeysMade { made, exists, failed };
// Makes a new pair in the folder: board.key first, refusing to replace one, then board.pub.
KeysMade make_board_keys(platform::Folders& folders, const std::string& folder);
std::optional<PublicKey> read_public_key(platform::Folders& folders, const std::string& path);
std::optional<SecretKey> read_secret_key(platform::Folders& folders, const std::string& path,
                                         std::string& problem);

}  // namespace league

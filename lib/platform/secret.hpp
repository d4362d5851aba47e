#pragma once
// Secrets at rest (passwords, tokens): AES-256-GCM under a random key kept in an owner-only file
// of a per-user folder, so copies of the data carry no usable secret.
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::string_view SECRET_PREFIX = "enc1:";

// "enc1:" + base64(nonce, ciphertext, tag); the empty text stays empty. Creates the key file in
// `key_folder` on first use. Throws std::runtime_error when no key can be made or read.
std::string protect_secret(std::string_view plain, const std::filesystem::path& key_folder);

// The plain secret. A value without the prefix is an old unprotected one and comes back as is;
// one that cannot be opened here (no key, another PC's key, damaged) gives the empty text.
std::string reveal_secret(std::string_view stored, const std::filesystem::path& key_folder);

}  // namespace platform

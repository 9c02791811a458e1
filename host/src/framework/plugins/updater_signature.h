#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/expected.h"

namespace velorn::framework {

// An Ed25519 update-signing key in the minisign format.
struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// A minisign signature: over the file itself ("Ed") or over its BLAKE2b-512 hash ("ED"), and a
// global signature over that signature and the trusted comment.
struct MinisignSignature {
  bool prehashed = false;
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// The build's configured key: base64 of the two-line public key text (comment line, key line).
Expected<MinisignPublicKey> parse_configured_public_key(std::string_view base64_text);

// An update's signature: base64 of the four-line signature file text.
Expected<MinisignSignature> parse_update_signature(std::string_view base64_text);

// Succeeds only when `signature` was made by `key` over the exact bytes of the file open as `fd`
// (read from its start) and its trusted comment is signed too; the failure says which check refused.
// The file is read through the descriptor, so the bytes checked are the bytes that will be installed.
Expected<bool> verify_file_signature(int fd, const MinisignSignature& signature, const MinisignPublicKey& key);

// The version that a verified trusted comment names: its one field "version:<version>" among fields
// separated by blanks or tabs, such as "timestamp:1765843200 version:1.2.3 file:velorn".
Expected<std::string> signed_version(std::string_view trusted_comment);

}  // namespace velorn::framework

/*
 * Decodes minisign keys and signatures, checks a file against them and reads the version out of
 * the signed comment. Both parsers unwrap two layers of base64, first the whole text and then the
 * binary lines inside it. verify_file_signature takes their results and checks the key id, the
 * file's bytes and finally the trusted comment. signed_version verifies nothing itself, so call it
 * only with a comment that has passed verify_file_signature.
 */
#include "framework/plugins/updater_signature.h"

#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "text/base64.h"

namespace velorn::framework {

namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// Lines of a key or signature text; a carriage return before a line feed belongs to the line break.
std::vector<std::string_view> text_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    // Text after the last line feed still counts as a line, but a final line feed adds no empty
    // one: "a\nb" and "a\nb\n" both give two lines.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

Expected<std::string> decoded(std::string_view base64) {
  auto bytes = text::base64_decode_strict(base64);
  if (!bytes) return Failure{bytes.error()};
  return std::move(bytes).value();
}

// `bytes` must hold at least N bytes, as nothing is checked here; callers compare the decoded size
// first.
template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& out, std::string_view bytes) {
  std::memcpy(out.data(), bytes.data(), N);
}

bool sodium_ready() {
  // The static makes concurrent first callers wait for one sodium_init, which answers 1 rather
  // than 0 if the library was already initialised.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Reads the whole file through `fd` from its first byte, whatever the descriptor's position.
template <typename Consume>
Expected<bool> read_through(int fd, Consume consume) {
  std::vector<unsigned char> chunk(1 << 16);
  off_t offset = 0;
  for (;;) {
    // pread leaves the descriptor's own position alone, so it doesn't matter that a download has
    // left it at the end of the file.
    const ssize_t n = ::pread(fd, chunk.data(), chunk.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failure{"Couldn't read the downloaded update"};
    if (n == 0) return true;
    consume(chunk.data(), static_cast<std::size_t>(n));
    offset += n;
  }
}

}  // namespace

Expected<MinisignPublicKey> parse_configured_public_key(std::string_view base64_text) {
  static const std::string kInvalid = "The update-signing key of this build is not a minisign public key";
  auto text = decoded(base64_text);
  if (!text) return Failure{kInvalid};
  auto lines = text_lines(*text);
  if (lines.size() < 2 || !lines[0].starts_with(kUntrustedPrefix)) return Failure{kInvalid};
  auto key = decoded(lines[1]);
  // The 42 bytes are a 2-byte algorithm, an 8-byte key id and a 32-byte key, which puts the id at
  // offset 2 and the key at 10.
  if (!key || key->size() != 2 + 8 + 32 || key->substr(0, 2) != "Ed") return Failure{kInvalid};
  MinisignPublicKey result;
  copy_into(result.key_id, std::string_view(*key).substr(2, 8));
  copy_into(result.key, std::string_view(*key).substr(10, 32));
  return result;
}

Expected<MinisignSignature> parse_update_signature(std::string_view base64_text) {
  static const std::string kInvalid = "The update's signature is not a minisign signature";
  auto text = decoded(base64_text);
  if (!text) return Failure{kInvalid};
  auto lines = text_lines(*text);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix))
    return Failure{kInvalid};
  auto signature = decoded(lines[1]);
  if (!signature || signature->size() != 2 + 8 + 64) return Failure{kInvalid};
  const auto algorithm = signature->substr(0, 2);
  if (algorithm != "Ed" && algorithm != "ED") return Failure{"The update's signature uses an unknown algorithm"};
  auto global = decoded(lines[3]);
  if (!global || global->size() != 64) return Failure{kInvalid};
  MinisignSignature result;
  result.prehashed = algorithm == "ED";
  copy_into(result.key_id, std::string_view(*signature).substr(2, 8));
  copy_into(result.signature, std::string_view(*signature).substr(10, 64));
  // Only the text behind the prefix is kept, because the global signature covers the comment
  // without its prefix or line ending.
  result.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  copy_into(result.global_signature, *global);
  return result;
}

Expected<bool> verify_file_signature(int fd, const MinisignSignature& signature, const MinisignPublicKey& key) {
  if (!sodium_ready()) return Failure{"The signature check could not start"};
  // A matching id proves nothing about the file; this check only tells a wrong key apart from
  // damaged bytes before any reading is done.
  if (signature.key_id != key.key_id) return Failure{"The update was signed with another key than this build trusts"};

  int verdict = -1;
  if (signature.prehashed) {
    // Hashing piece by piece keeps memory use flat whatever the file's size. Both init and final
    // need the same digest length, since BLAKE2b mixes it into the result.
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    auto read = read_through(fd, [&](const unsigned char* data, std::size_t size) { crypto_generichash_update(&state, data, size); });
    if (!read) return Failure{read.error()};
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash_final(&state, digest.data(), digest.size());
    verdict = crypto_sign_verify_detached(signature.signature.data(), digest.data(), digest.size(), key.key.data());
  } else {
    // This form signs the file itself and the verify call wants one contiguous message, so the
    // whole file is held in memory.
    std::vector<unsigned char> bytes;
    auto read = read_through(fd, [&](const unsigned char* data, std::size_t size) { bytes.insert(bytes.end(), data, data + size); });
    if (!read) return Failure{read.error()};
    verdict = crypto_sign_verify_detached(signature.signature.data(), bytes.data(), bytes.size(), key.key.data());
  }
  if (verdict != 0) return Failure{"The update's signature does not match the downloaded package"};

  // The signed message is the 64 raw signature bytes followed by the comment. That ties the
  // comment to this file's signature: one copied from another release fails here.
  std::vector<unsigned char> signed_comment(signature.signature.begin(), signature.signature.end());
  signed_comment.insert(signed_comment.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), signed_comment.data(), signed_comment.size(),
                                  key.key.data()) != 0)
    return Failure{"The update's trusted comment is not signed by the update-signing key"};
  return true;
}

Expected<std::string> signed_version(std::string_view trusted_comment) {
  constexpr std::string_view kVersionField = "version:";
  std::optional<std::string> found;
  std::size_t at = 0;
  while (at < trusted_comment.size()) {
    // npos is the largest size_t, so min turns "no separator left" into the end of the text. In
    // "timestamp:1 version:1.2.3" the first field ends at 11 and the next starts at 12.
    const auto end = std::min(trusted_comment.find_first_of(" \t", at), trusted_comment.size());
    const auto field = trusted_comment.substr(at, end - at);
    if (field.starts_with(kVersionField)) {
      // A second version field is refused even if it repeats the first, so the answer never
      // depends on which one is read.
      if (found) return Failure{"The update's signed comment names more than one version"};
      found = std::string(field.substr(kVersionField.size()));
    }
    at = end + 1;
  }
  if (!found || found->empty()) return Failure{"The update's signed comment names no version"};
  return *found;
}

}  // namespace velorn::framework

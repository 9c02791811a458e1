#include "framework/plugins/updater_signature.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <fstream>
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

template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& out, std::string_view bytes) {
  std::memcpy(out.data(), bytes.data(), N);
}

bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

Expected<std::vector<unsigned char>> read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return Failure{"Couldn't read the downloaded update"};
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return Failure{"Couldn't read the downloaded update"};
  return bytes;
}

Expected<std::array<unsigned char, crypto_generichash_BYTES_MAX>> blake2b_512(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return Failure{"Couldn't read the downloaded update"};
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<char> chunk(1 << 16);
  while (in) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(chunk.data()),
                              static_cast<unsigned long long>(in.gcount()));
  }
  if (in.bad()) return Failure{"Couldn't read the downloaded update"};
  std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
  crypto_generichash_final(&state, digest.data(), digest.size());
  return digest;
}

}  // namespace

Expected<MinisignPublicKey> parse_configured_public_key(std::string_view base64_text) {
  static const std::string kInvalid = "The update-signing key of this build is not a minisign public key";
  auto text = decoded(base64_text);
  if (!text) return Failure{kInvalid};
  auto lines = text_lines(*text);
  if (lines.size() < 2 || !lines[0].starts_with(kUntrustedPrefix)) return Failure{kInvalid};
  auto key = decoded(lines[1]);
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
  result.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  copy_into(result.global_signature, *global);
  return result;
}

Expected<bool> verify_file_signature(const std::filesystem::path& file, const MinisignSignature& signature,
                                     const MinisignPublicKey& key) {
  if (!sodium_ready()) return Failure{"The signature check could not start"};
  if (signature.key_id != key.key_id) return Failure{"The update was signed with another key than this build trusts"};

  int verdict = -1;
  if (signature.prehashed) {
    auto digest = blake2b_512(file);
    if (!digest) return Failure{digest.error()};
    verdict = crypto_sign_verify_detached(signature.signature.data(), digest->data(), digest->size(), key.key.data());
  } else {
    auto bytes = read_file(file);
    if (!bytes) return Failure{bytes.error()};
    verdict = crypto_sign_verify_detached(signature.signature.data(), bytes->data(), bytes->size(), key.key.data());
  }
  if (verdict != 0) return Failure{"The update's signature does not match the downloaded package"};

  std::vector<unsigned char> signed_comment(signature.signature.begin(), signature.signature.end());
  signed_comment.insert(signed_comment.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), signed_comment.data(), signed_comment.size(),
                                  key.key.data()) != 0)
    return Failure{"The update's trusted comment is not signed by the update-signing key"};
  return true;
}

}  // namespace velorn::framework

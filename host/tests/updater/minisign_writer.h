#pragma once

#include <sodium.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "text/base64.h"
#include "text/hex.h"

namespace velorn::testing {

// An Ed25519 key made for one test, written and used in the minisign formats: the public key as
// the build configures it and signatures as an update manifest carries them.
class MinisignWriter {
 public:
  MinisignWriter() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium failed to start");
    crypto_sign_keypair(public_key_.data(), secret_key_.data());
    randombytes_buf(key_id_.data(), key_id_.size());
  }

  // Base64 of the two-line public key text.
  std::string configured_public_key() const {
    std::string key = "Ed" + bytes(key_id_) + bytes(public_key_);
    return text::base64_encode("untrusted comment: minisign public key " + key_id_hex() + "\n" +
                               text::base64_encode(key) + "\n");
  }

  struct Options {
    bool prehashed = true;
    std::string trusted_comment = "timestamp:1765843200\tfile:velorn";
    // Signs the trusted comment with another key when set, to forge the comment.
    const MinisignWriter* comment_signer = nullptr;
  };

  // Base64 of the four-line signature text over `file`.
  std::string sign(std::string_view file, const Options& options) const {
    std::string message(file);
    if (options.prehashed) {
      std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
      crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(file.data()), file.size(),
                         nullptr, 0);
      message = bytes(digest);
    }
    const std::string signature = detached(message);
    const MinisignWriter& comment_signer = options.comment_signer ? *options.comment_signer : *this;
    const std::string global = comment_signer.detached(signature + options.trusted_comment);
    return text::base64_encode("untrusted comment: signature from a test key\n" +
                               text::base64_encode((options.prehashed ? "ED" : "Ed") + bytes(key_id_) + signature) + "\n" +
                               "trusted comment: " + options.trusted_comment + "\n" + text::base64_encode(global) + "\n");
  }
  std::string sign(std::string_view file) const { return sign(file, Options{}); }

  // A key with the same key id as this one but different key bytes.
  MinisignWriter with_same_id() const {
    MinisignWriter other;
    other.key_id_ = key_id_;
    return other;
  }

 private:
  template <std::size_t N>
  static std::string bytes(const std::array<unsigned char, N>& data) {
    return std::string(reinterpret_cast<const char*>(data.data()), N);
  }

  std::string detached(std::string_view message) const {
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         secret_key_.data());
    return bytes(signature);
  }

  std::string key_id_hex() const {
    std::uint64_t id = 0;
    for (std::size_t i = 0; i < key_id_.size(); ++i) id |= std::uint64_t(key_id_[i]) << (8 * i);
    return text::hex_u64(id, text::HexCase::upper);
  }

  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key_{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key_{};
  std::array<unsigned char, 8> key_id_{};
};

}  // namespace velorn::testing

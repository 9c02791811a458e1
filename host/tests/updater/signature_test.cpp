/*
 * Checks the signature side of the updater with keys that MinisignWriter makes on the spot. The
 * fixture's verdict parses the configured key, parses the signature and verifies an open file, in
 * that order, and returns the first error, so a table row needs only a signature and the expected
 * text. Packages are written to a temporary folder because verification takes a descriptor, not a
 * buffer. Reading the version out of a trusted comment is tested separately, on plain text.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "framework/plugins/updater_signature.h"
#include "minisign_writer.h"
#include "../files/temp_dir.h"
#include "text/base64.h"

namespace velorn::framework {
namespace {

using testing::MinisignWriter;

class SignatureCheck : public ::testing::Test {
 protected:
  // The name is fixed, so a test works with one package file at a time.
  std::filesystem::path file_with(std::string_view bytes) {
    auto path = dir_ / "package";
    testing::write_file(path, bytes);
    return path;
  }

  // Verifies `signature` over `file` against `signer`'s configured public key; "" when accepted.
  std::string verdict(const std::filesystem::path& file, const std::string& signature, const MinisignWriter& signer) {
    auto key = parse_configured_public_key(signer.configured_public_key());
    if (!key) return key.error();
    auto parsed = parse_update_signature(signature);
    if (!parsed) return parsed.error();
    // Opened only after both texts have parsed, so the early returns above have no descriptor to
    // close.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "cannot open " + file.string();
    auto verified = verify_file_signature(fd, *parsed, *key);
    ::close(fd);
    return verified ? "" : verified.error();
  }

  testing::TempDir dir_;
};

TEST_F(SignatureCheck, TheConfiguredKeyIsBase64OfTheTwoLineKeyText) {
  MinisignWriter signer;
  const std::string configured = signer.configured_public_key();
  // The key is 2 + 8 + 32 = 42 bytes, or 56 characters of base64. With 39 characters of comment,
  // 16 digits of key id and two line ends the text has 113 bytes, and base64 turns those into 38
  // groups of 4, which is 152.
  EXPECT_EQ(configured.size(), 152u);
  auto text = text::base64_decode_strict(configured);
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->starts_with("untrusted comment: minisign public key "));
  EXPECT_TRUE(parse_configured_public_key(configured));
}

TEST_F(SignatureCheck, AcceptsBothSignatureFormsOfTheConfiguredKey) {
  MinisignWriter signer;
  // The package is 200,015 bytes long and its telling words come last, so hashing just the
  // beginning of the file would not match.
  const std::string package = std::string(200'000, 'x') + "the new program";
  auto file = file_with(package);
  // The prehashed form signs a 64-byte digest of the file and is marked "ED"; the other signs the
  // file's bytes themselves and is marked "Ed".
  EXPECT_EQ(verdict(file, signer.sign(package, {.prehashed = true}), signer), "");
  EXPECT_EQ(verdict(file, signer.sign(package, {.prehashed = false}), signer), "");
}

TEST_F(SignatureCheck, RefusesWhatTheConfiguredKeyDidNotSign) {
  MinisignWriter signer;
  MinisignWriter stranger;
  // Shares the key id but not the key pair, so comparing ids lets it through and only the check of
  // the signature itself can refuse it.
  const MinisignWriter same_id_other_key = signer.with_same_id();
  const std::string package = "the new program";
  auto file = file_with(package);

  struct Case {
    const char* what;
    std::string signature;
    const char* error;
  };
  // In the forged comment row the signature over the package is genuine. Only the second
  // signature, which covers the first one plus the trusted comment, comes from the stranger, so a
  // verifier that skipped it would accept the row.
  const Case cases[] = {
      {"tampered package", signer.sign("the new program!"), "The update's signature does not match the downloaded package"},
      {"tampered, not prehashed", signer.sign("the old program", {.prehashed = false}),
       "The update's signature does not match the downloaded package"},
      {"another key", stranger.sign(package), "The update was signed with another key than this build trusts"},
      {"another key with our key id", same_id_other_key.sign(package),
       "The update's signature does not match the downloaded package"},
      {"forged trusted comment", signer.sign(package, {.trusted_comment = "file:other", .comment_signer = &stranger}),
       "The update's trusted comment is not signed by the update-signing key"},
      {"not base64", "%%%", "The update's signature is not a minisign signature"},
      {"two lines only", text::base64_encode("untrusted comment: x\nRWQ=\n"), "The update's signature is not a minisign signature"},
  };
  for (const auto& c : cases) EXPECT_EQ(verdict(file, c.signature, signer), c.error) << c.what;
}

TEST_F(SignatureCheck, RefusesAnUnknownAlgorithm) {
  MinisignWriter signer;
  // The text is base64 twice over: the outer layer holds four lines, and the second line is again
  // base64, of two algorithm letters, the key id and the signature.
  auto text = *text::base64_decode_strict(signer.sign("p"));
  auto second_line = text.find('\n') + 1;
  auto inner = *text::base64_decode_strict(text.substr(second_line, text.find('\n', second_line) - second_line));
  inner[0] = 'X';
  // The changed bytes keep their length, so their base64 does too and the other lines stay as they
  // were. The refusal comes from parsing, before a key or a file is involved.
  text.replace(second_line, text.find('\n', second_line) - second_line, text::base64_encode(inner));
  auto parsed = parse_update_signature(text::base64_encode(text));
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error(), "The update's signature uses an unknown algorithm");
}

TEST_F(SignatureCheck, RefusesAConfiguredKeyThatIsNotAMinisignKey) {
  // A blank text, a text without a key line, and a well-formed text whose key stops after the
  // letters and the id, at 10 bytes instead of 42.
  for (const std::string& key : {std::string("   "), text::base64_encode("just text"),
                                text::base64_encode("untrusted comment: k\n" + text::base64_encode("Ed12345678") + "\n")}) {
    auto parsed = parse_configured_public_key(key);
    ASSERT_FALSE(parsed) << key;
    EXPECT_EQ(parsed.error(), "The update-signing key of this build is not a minisign public key");
  }
}

TEST(SignedVersion, ReadsTheOneVersionFieldOfTheTrustedComment) {
  EXPECT_EQ(*signed_version("timestamp:1765843200\tversion:1.2.3\tfile:velorn"), "1.2.3");
  EXPECT_EQ(*signed_version("version:1.2.3 file:velorn"), "1.2.3");
  EXPECT_EQ(*signed_version("version:1.2.3"), "1.2.3");
  // The field has to begin with "version:" exactly, so "theversion:1.2.3" does not count, and its
  // value must not be empty.
  for (const char* comment : {"", "timestamp:1765843200\tfile:velorn", "version:", "theversion:1.2.3", "version 1.2.3"}) {
    EXPECT_FALSE(signed_version(comment).ok()) << comment;
  }
  // A repeated field is refused even when both values agree, so no rule is needed for which one
  // wins.
  EXPECT_FALSE(signed_version("version:1.2.3 version:1.2.3").ok());
}

}  // namespace
}  // namespace velorn::framework

/*
 * Checks the text helpers against fixed tables and, for the base64 encoder, against a slow
 * reference encoder written here. A table row pairs an input with its exact expected result, and
 * the input or a label is streamed into the assertion so that a failure names its row. The random
 * inputs come from std::mt19937 with fixed seeds, so a length that fails once fails again on the
 * next run. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <random>
#include <tuple>

#include "text/ascii_case.h"
#include "text/base64.h"
#include "text/trim.h"
#include "text/utf8.h"

namespace velorn::text {
namespace {

// The texts are std::string because one row holds an embedded NUL, at which a C string would end.
// A row whose text equals its bytes thereby claims to be valid UTF-8; the test derives that claim
// instead of storing a flag.
struct LossyCase {
  const char* label;
  std::string bytes;
  std::string text;
};

TEST(Utf8Lossy, ReplacesEachMaximalInvalidSequenceOnce) {
  // U+FFFD in UTF-8. How often it appears in a row is the rule under test: E2 82 is a proper start
  // of a character, so the two bytes share one mark, while A0 cannot follow ED, so ED A0 80 gives
  // three.
  const std::string r = "\xEF\xBF\xBD";
  const LossyCase cases[] = {
      {"ascii", "plain", "plain"},
      {"valid multi-byte", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"lone continuation", "a\x80z", "a" + r + "z"},
      {"invalid lead", "\xFF\xFE", r + r},
      {"overlong two-byte lead", "\xC0\xAF", r + r},
      {"truncated three-byte", "\xE2\x82z", r + "z"},
      {"truncated at end", "ok\xF0\x9F\x98", "ok" + r},
      {"surrogate", "\xED\xA0\x80", r + r + r},
      {"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
      {"embedded nul kept", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_lossy(c.bytes), c.text) << c.label;
    // Whatever the input was, the result has to be valid.
    EXPECT_TRUE(is_valid_utf8(utf8_lossy(c.bytes))) << c.label;
    EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.text) << c.label;
  }
}

TEST(TrimUnicodeWhitespace, TrimsEveryWhiteSpaceCharacterAtBothEndsOnly) {
  // Four rows contain the lead bytes E2 80. Followed by A8 or 89 they are white space, followed by
  // 8B or by nothing they are not, so the trimmer must look at whole characters.
  const std::pair<std::string, std::string> cases[] = {
      {"  QUJD \n", "QUJD"},
      {"\t\r\n\v\fx\x0B", "x"},
      {"\xC2\xA0x\xE3\x80\x80", "x"},              // no-break space, ideographic space
      {"\xE2\x80\xA8x y\xE2\x80\x89", "x y"},      // line separator, thin space; inner blank kept
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},          // zero-width space is not white space
      {"   ", ""},
      {"x\xE2\x80", "x\xE2\x80"},                   // invalid tail kept
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(trim_unicode_whitespace(input), expected) << input;
}

// When ok is set, bytes_or_error holds the decoded bytes, otherwise the exact error text.
struct DecodeCase {
  const char* input;
  const char* bytes_or_error;
  bool ok;
};

// Line ends and the no-break space stay here, unlike in the Unicode trim above.
TEST(TrimSpacesAndTabs, TrimsOnlySpacesAndTabsAtBothEnds) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""}, {" \t ", ""}, {"\t a b \t", "a b"}, {"\r\na\n", "\r\na\n"}, {"\xC2\xA0x", "\xC2\xA0x"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(trim_spaces_and_tabs(input), expected) << input;
}

TEST(AsciiCase, FoldsOnlyTheAsciiLetters) {
  // @ and [ stand right before A and right after Z, and ` and { do the same around a to z, so a
  // range that is off by one would change them.
  EXPECT_EQ(ascii_lowercase("Content-TYPE: 0-9 @[`{"), "content-type: 0-9 @[`{");
  EXPECT_EQ(ascii_lowercase("\xC3\x89T\xC3\xA9"), "\xC3\x89t\xC3\xA9");  // É and é stay as they are
  // "[" and "{" differ only in bit 0x20, just as "A" and "a" do, and so do the last bytes of É and
  // é. A comparison that merely ignored that bit would call them equal.
  const std::tuple<std::string_view, std::string_view, bool> cases[] = {
      {"Accept", "aCCEPT", true}, {"", "", true}, {"%2E", "%2e", true}, {"gzip", "gzip ", false},
      {"\xC3\x89", "\xC3\xA9", false}, {"[", "{", false}, {"@", "`", false},
  };
  for (const auto& [a, b, equal] : cases) EXPECT_EQ(ascii_iequals(a, b), equal) << a << " / " << b;
}

TEST(TrimBytes, TrimsOnlyTheGivenBytesAtBothEnds) {
  // The columns are the input, the bytes to trim and the result. With no bytes to trim, the text
  // stays whole.
  const std::tuple<std::string_view, std::string_view, std::string_view> cases[] = {
      {"  gzip ", " ", "gzip"}, {"\tgzip", " ", "\tgzip"}, {"   ", " ", ""}, {"", " ", ""}, {"x", "", "x"},
      {"--a-b--", "-", "a-b"},
  };
  for (const auto& [input, bytes, expected] : cases) EXPECT_EQ(trim_bytes(input, bytes), expected) << input;
}

TEST(FirstCodePoints, CutsBetweenCharactersNeverInsideOne) {
  const std::string mixed = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";  // 1, 2, 3, 4 and 1 bytes
  // The count is in characters, not bytes: 3 keeps 1 + 2 + 3 = 6 of the 11 bytes. A count beyond
  // the end returns the whole text.
  const std::pair<std::size_t, std::string> cases[] = {
      {0, ""}, {1, "a"}, {2, "a\xC3\xA9"}, {3, "a\xC3\xA9\xE2\x82\xAC"},
      {4, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"}, {5, mixed}, {80, mixed},
  };
  for (const auto& [count, expected] : cases) EXPECT_EQ(first_code_points(mixed, count), expected) << count;
  EXPECT_EQ(first_code_points(std::string(100, 'x'), 80), std::string(80, 'x'));
}

TEST(Base64DecodeStrict, AcceptsOnlyCanonicalText) {
  // A last symbol may not carry bits that no byte uses. In "QR==" the R is 17, binary 010001, and
  // its low four bits must be zero; in "QUJ=" the J is 9, binary 001001, and its low two must be.
  // A single symbol left over holds 6 bits, too few for a byte, and counts as a wrong length
  // instead of wrong padding.
  const DecodeCase cases[] = {
      {"", "", true},
      {"QQ==", "A", true},
      {"QUI=", "AB", true},
      {"QUJD", "ABC", true},
      {"+/+/", "\xFB\xFF\xBF", true},
      {"QQ", "invalid padding", false},
      {"QUI", "invalid padding", false},
      {"QQ=", "invalid padding", false},
      {"QUJD=", "invalid padding", false},
      {"QUI==", "invalid padding", false},
      {"Q", "invalid input length", false},
      {"QUJDR===", "invalid input length", false},
      {"QR==", "invalid last symbol 'R' at offset 1", false},
      {"QUJ=", "invalid last symbol 'J' at offset 2", false},
      {"QU!D", "invalid symbol '!' at offset 2", false},
      {"QUJD\nQUJD", "invalid symbol 0x0A at offset 4", false},
      {"QUJD-_", "invalid symbol '-' at offset 4", false},
      {"QQ==QQ==", "invalid symbol '=' at offset 2", false},
  };
  for (const auto& c : cases) {
    auto decoded = base64_decode_strict(c.input);
    // Asserted, because the branches below read the side of the result that this flag says is
    // there.
    ASSERT_EQ(decoded.ok(), c.ok) << c.input;
    if (c.ok) {
      EXPECT_EQ(*decoded, c.bytes_or_error) << c.input;
    } else {
      EXPECT_EQ(decoded.error(), c.bytes_or_error) << c.input;
    }
  }
}

// The textbook encoder, one 6-bit field at a time, as the reference for the fast one.
std::string reference_base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // The cast to an unsigned byte matters: a negative char would set bits above the low 24, and v
    // >> 18 below indexes the alphabet without a mask. For "A", v is 0x410000, which gives index
    // 16 twice and then two '=', so "QQ==".
    std::uint32_t v = static_cast<std::uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= static_cast<std::uint8_t>(bytes[i + 2]);
    out.push_back(kAlphabet[v >> 18]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=');
    out.push_back(i + 2 < bytes.size() ? kAlphabet[v & 63] : '=');
  }
  return out;
}

TEST(Base64, MatchesTheTextbookEncodingForAnyLengthAndPieces) {
  std::mt19937 rng(11);
  // Neighbouring lengths such as 63, 64 and 65 leave 0, 1 and 2 bytes over after whole groups of
  // three.
  for (std::size_t len : {0, 1, 2, 3, 23, 24, 27, 28, 29, 63, 64, 65, 100, 1000, 4097, 100000}) {
    std::string bytes(len, '\0');
    for (auto& b : bytes) b = static_cast<char>(rng());
    std::string expected = reference_base64(bytes);
    EXPECT_EQ(base64_encode(bytes), expected) << len;
    // None of these sizes is a multiple of three, so pieces end inside a group and the encoder has
    // to carry bytes over to the next append.
    for (std::size_t piece : {1, 2, 5, 31, 77}) {
      std::string streamed;
      Base64StreamEncoder encoder;
      for (std::size_t i = 0; i < len; i += piece) encoder.append(std::string_view(bytes).substr(i, piece), streamed);
      // The last group can be padded only once no more input follows, so finish comes after the
      // last append. For length 0 nothing is appended and the output must stay empty.
      encoder.finish(streamed);
      EXPECT_EQ(streamed, expected) << len << " in pieces of " << piece;
    }
  }
  // Every 6-bit value, in every position of a group.
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  // The first run is 256 = 85 * 3 + 1 bytes long, so this one starts at another position within a
  // group.
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(255 - i));
  EXPECT_EQ(base64_encode(all), reference_base64(all));
}

TEST(Base64, EncodingRoundTripsEveryLength) {
  std::mt19937 rng(7);
  for (std::size_t len = 0; len < 300; ++len) {
    std::string bytes(len, '\0');
    for (auto& b : bytes) b = static_cast<char>(rng());
    std::string text = base64_encode(bytes);
    EXPECT_EQ(text.size(), base64_encoded_length(len));
    // The strict decoder also proves the encoder's padding and unused bits canonical.
    auto back = base64_decode_strict(text);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, bytes);
  }
  EXPECT_EQ(base64_encode("user:pa ss"), "dXNlcjpwYSBzcw==");
}

}  // namespace
}  // namespace velorn::text

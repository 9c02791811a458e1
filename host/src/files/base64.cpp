/*
 * Turns bytes into padded base64 text and back, using one alphabet for both directions. Encoding
 * sizes the output once and then fills it in place, three bytes to four symbols. Decoding first
 * scans the whole text for bad symbols and misplaced padding, so the later table lookups need no
 * checks. Failures come back as values with a message, and no partial output is returned.
 */
#include "files/base64.h"

#include <array>
#include <cstdint>
#include <cstdio>

namespace velorn::files {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kInvalid = 0xFF;

constexpr std::array<std::uint8_t, 256> make_decode_table() {
  std::array<std::uint8_t, 256> table{};
  for (auto& v : table) v = kInvalid;
  // Slots outside the alphabet keep kInvalid, which cannot clash with a real value because those
  // stop at 63.
  for (std::uint8_t i = 0; i < 64; ++i) table[static_cast<std::uint8_t>(kAlphabet[i])] = i;
  return table;
}
constexpr auto kDecode = make_decode_table();

std::string describe_symbol(unsigned char c) {
  char buf[16];
  // A space is 0x20, just below this range, so it is shown as hex and stays visible in the
  // message.
  if (c >= 0x21 && c <= 0x7E) {
    std::snprintf(buf, sizeof buf, "'%c'", c);
  } else {
    std::snprintf(buf, sizeof buf, "0x%02X", c);
  }
  return buf;
}

}  // namespace

// Rounds up to whole groups of three: 4 bytes give (4 + 2) / 3 = 2 groups, so 8 symbols.
std::size_t base64_encoded_length(std::size_t byte_count) { return (byte_count + 2) / 3 * 4; }

void base64_encode_append(std::string_view bytes, std::string& out) {
  std::size_t start = out.size();
  // This may move the storage of `out`, so `bytes` must not be a view into it.
  out.resize(start + base64_encoded_length(bytes.size()));
  char* dst = out.data() + start;
  const auto* src = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t n = bytes.size(), i = 0;
  for (; i + 3 <= n; i += 3) {
    std::uint32_t v = (std::uint32_t{src[i]} << 16) | (std::uint32_t{src[i + 1]} << 8) | src[i + 2];
    *dst++ = kAlphabet[v >> 18];
    *dst++ = kAlphabet[(v >> 12) & 63];
    *dst++ = kAlphabet[(v >> 6) & 63];
    *dst++ = kAlphabet[v & 63];
  }
  // One byte left fills two symbols: "A" is 0x41, v is 0x410000, both indexes are 16, and the text
  // is "QQ==".
  if (n - i == 1) {
    std::uint32_t v = std::uint32_t{src[i]} << 16;
    *dst++ = kAlphabet[v >> 18];
    *dst++ = kAlphabet[(v >> 12) & 63];
    *dst++ = '=';
    *dst++ = '=';
  } else if (n - i == 2) {
    std::uint32_t v = (std::uint32_t{src[i]} << 16) | (std::uint32_t{src[i + 1]} << 8);
    *dst++ = kAlphabet[v >> 18];
    *dst++ = kAlphabet[(v >> 12) & 63];
    *dst++ = kAlphabet[(v >> 6) & 63];
    *dst++ = '=';
  }
}

std::string base64_encode(std::string_view bytes) {
  std::string out;
  base64_encode_append(bytes, out);
  return out;
}

Expected<std::string> base64_decode_strict(std::string_view text) {
  // Everything before the first "=" is data; everything from it on must be padding.
  std::size_t data_len = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c == '=') {
      // A length equal to the text size means no "=" has been seen yet, so only the first one sets
      // it.
      if (data_len == text.size()) data_len = i;
      continue;
    }
    if (kDecode[c] == kInvalid) {
      return Failure{"invalid symbol " + describe_symbol(c) + " at offset " + std::to_string(i)};
    }
    if (data_len != text.size()) {
      return Failure{"invalid symbol '=' at offset " + std::to_string(data_len)};
    }
  }
  std::size_t remainder = data_len % 4;
  // A lone symbol carries 6 bits, too few for a byte.
  if (remainder == 1) return Failure{"invalid input length"};
  std::size_t padding = text.size() - data_len;
  // Remainders 0, 2 and 3 need 0, 2 and 1 padding characters.
  if (padding != (4 - remainder) % 4) return Failure{"invalid padding"};

  std::string out(data_len / 4 * 3, '\0');
  char* dst = out.data();
  const auto* src = reinterpret_cast<const std::uint8_t*>(text.data());
  std::size_t i = 0;
  for (; i + 4 <= data_len; i += 4) {
    std::uint32_t v = (std::uint32_t{kDecode[src[i]]} << 18) | (std::uint32_t{kDecode[src[i + 1]]} << 12) |
                      (std::uint32_t{kDecode[src[i + 2]]} << 6) | kDecode[src[i + 3]];
    *dst++ = static_cast<char>(v >> 16);
    *dst++ = static_cast<char>(v >> 8);
    *dst++ = static_cast<char>(v);
  }
  if (remainder != 0) {
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < remainder; ++k) v |= std::uint32_t{kDecode[src[i + k]]} << (18 - 6 * k);
    // The bits of the last symbol that fall outside the decoded bytes must be zero.
    std::uint32_t unused = remainder == 2 ? (v & 0xFFFF) : (v & 0xFF);
    // "QQ==" gives v = 0x410000 and passes; "QR==" gives 0x411000, whose low 16 bits are 0x1000,
    // so it fails at offset 1.
    if (unused != 0) {
      std::size_t last = i + remainder - 1;
      return Failure{"invalid last symbol " + describe_symbol(src[last]) + " at offset " + std::to_string(last)};
    }
    out.push_back(static_cast<char>(v >> 16));
    if (remainder == 3) out.push_back(static_cast<char>(v >> 8));
  }
  return out;
}

}  // namespace velorn::files

#include "text/base64.h"

#include <array>
#include <bit>
#include <cstring>
#include <cstdint>
#include <cstdio>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace velorn::text {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kInvalid = 0xFF;

constexpr std::array<std::uint8_t, 256> make_decode_table() {
  std::array<std::uint8_t, 256> table{};
  for (auto& v : table) v = kInvalid;
  for (std::uint8_t i = 0; i < 64; ++i) table[static_cast<std::uint8_t>(kAlphabet[i])] = i;
  return table;
}
constexpr auto kDecode = make_decode_table();

std::string describe_symbol(unsigned char c) {
  char buf[16];
  if (c >= 0x21 && c <= 0x7E) {
    std::snprintf(buf, sizeof buf, "'%c'", c);
  } else {
    std::snprintf(buf, sizeof buf, "0x%02X", c);
  }
  return buf;
}

// Two output characters for every 12-bit value: half the lookups of a table by 6 bits.
constexpr std::array<std::uint16_t, 4096> make_pair_table() {
  std::array<std::uint16_t, 4096> table{};
  for (std::size_t v = 0; v < 4096; ++v) {
    auto first = static_cast<std::uint16_t>(static_cast<std::uint8_t>(kAlphabet[v >> 6]));
    auto second = static_cast<std::uint16_t>(static_cast<std::uint8_t>(kAlphabet[v & 63]));
    // Stored so that copying the two bytes puts `first` first, on either byte order.
    table[v] = std::endian::native == std::endian::little ? static_cast<std::uint16_t>(first | (second << 8))
                                                          : static_cast<std::uint16_t>((first << 8) | second);
  }
  return table;
}
constexpr auto kPairs = make_pair_table();

#if defined(__x86_64__)
// 24 bytes to 32 characters per step with AVX2: each 128-bit lane takes 12 bytes, spreads every
// 3-byte group over 4 bytes, moves the four 6-bit fields into place with two multiplies, and maps
// the values 0..63 to the alphabet by range (A-Z, a-z, 0-9, "+", "/") through one byte shuffle.
// Answers how many input bytes it consumed (a multiple of 24; it reads 4 bytes past each step).
__attribute__((target("avx2"))) std::size_t encode_groups_avx2(const std::uint8_t* src, std::size_t n, char* dst) {
  const __m256i spread = _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10,  //
                                          1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
  const __m256i offsets = _mm256_setr_epi8(65, 71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 0, 0,  //
                                           65, 71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 0, 0);
  std::size_t i = 0;
  for (; i + 28 <= n; i += 24) {
    __m256i in = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 12)), 1);
    in = _mm256_shuffle_epi8(in, spread);
    __m256i high = _mm256_mulhi_epu16(_mm256_and_si256(in, _mm256_set1_epi32(0x0FC0FC00)), _mm256_set1_epi32(0x04000040));
    __m256i low = _mm256_mullo_epi16(_mm256_and_si256(in, _mm256_set1_epi32(0x003F03F0)), _mm256_set1_epi32(0x01000010));
    __m256i values = _mm256_or_si256(high, low);
    // Range index: 0 for A-Z, 1 for a-z, 2..11 for digits, 12 for "+", 13 for "/".
    __m256i range = _mm256_subs_epu8(values, _mm256_set1_epi8(51));
    range = _mm256_sub_epi8(range, _mm256_cmpgt_epi8(values, _mm256_set1_epi8(25)));
    __m256i chars = _mm256_add_epi8(values, _mm256_shuffle_epi8(offsets, range));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i / 3 * 4), chars);
  }
  return i;
}

bool has_avx2() {
  static const bool supported = __builtin_cpu_supports("avx2");
  return supported;
}
#endif

// Encodes whole groups of three bytes; `n` must be a multiple of 3. Answers the characters written.
std::size_t encode_groups(const std::uint8_t* src, std::size_t n, char* dst) {
  char* start = dst;
  std::size_t i = 0;
#if defined(__x86_64__)
  if (n >= 64 && has_avx2()) {
    i = encode_groups_avx2(src, n, dst);
    dst += i / 3 * 4;
  }
#endif
  // Six bytes per step, read as one big-endian 64-bit load (two bytes of it unused).
  for (; i + 8 <= n; i += 6) {
    std::uint64_t word;
    std::memcpy(&word, src + i, 8);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    std::uint16_t out[4] = {kPairs[(word >> 52) & 0xFFF], kPairs[(word >> 40) & 0xFFF], kPairs[(word >> 28) & 0xFFF],
                            kPairs[(word >> 16) & 0xFFF]};
    std::memcpy(dst, out, 8);
    dst += 8;
  }
  for (; i < n; i += 3) {
    std::uint32_t v = (std::uint32_t{src[i]} << 16) | (std::uint32_t{src[i + 1]} << 8) | src[i + 2];
    std::uint16_t out[2] = {kPairs[v >> 12], kPairs[v & 0xFFF]};
    std::memcpy(dst, out, 4);
    dst += 4;
  }
  return static_cast<std::size_t>(dst - start);
}

void encode_tail(const std::uint8_t* src, std::size_t n, std::string& out) {
  if (n == 0) return;
  std::uint32_t v = std::uint32_t{src[0]} << 16;
  if (n == 2) v |= std::uint32_t{src[1]} << 8;
  out.push_back(kAlphabet[v >> 18]);
  out.push_back(kAlphabet[(v >> 12) & 63]);
  out.push_back(n == 2 ? kAlphabet[(v >> 6) & 63] : '=');
  out.push_back('=');
}

}  // namespace

std::size_t base64_encoded_length(std::size_t byte_count) { return (byte_count + 2) / 3 * 4; }

void Base64StreamEncoder::append_at(std::string_view bytes, char* out) {
  const auto* src = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t n = bytes.size();
  // Complete the group left over from the previous piece.
  while (carried_ > 0 && carried_ < 3 && n > 0) {
    if (carried_ == 2) {
      std::uint8_t group[3] = {carry_[0], carry_[1], *src};
      out += encode_groups(group, 3, out);
      carried_ = 0;
    } else {
      carry_[carried_++] = *src;
    }
    ++src;
    --n;
  }
  std::size_t whole = n - n % 3;
  encode_groups(src, whole, out);
  for (std::size_t i = whole; i < n; ++i) carry_[carried_++] = src[i];
}

void Base64StreamEncoder::append(std::string_view bytes, std::string& out) {
  std::size_t at = out.size();
  out.resize(at + appended_length(bytes.size()));
  append_at(bytes, out.data() + at);
}

void Base64StreamEncoder::append(std::string_view bytes, TextBuffer& out) {
  append_at(bytes, out.extend(appended_length(bytes.size())));
}

void Base64StreamEncoder::finish(std::string& out) {
  encode_tail(carry_, carried_, out);
  carried_ = 0;
}

void Base64StreamEncoder::finish(TextBuffer& out) {
  std::string tail;
  encode_tail(carry_, carried_, tail);
  out.append(tail);
  carried_ = 0;
}

std::string base64_encode(std::string_view bytes) {
  std::string out;
  out.reserve(base64_encoded_length(bytes.size()));
  Base64StreamEncoder encoder;
  encoder.append(bytes, out);
  encoder.finish(out);
  return out;
}

Expected<std::string> base64_decode_strict(std::string_view text) {
  // Everything before the first "=" is data; everything from it on must be padding.
  std::size_t data_len = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c == '=') {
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
  if (remainder == 1) return Failure{"invalid input length"};
  std::size_t padding = text.size() - data_len;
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
    if (unused != 0) {
      std::size_t last = i + remainder - 1;
      return Failure{"invalid last symbol " + describe_symbol(src[last]) + " at offset " + std::to_string(last)};
    }
    out.push_back(static_cast<char>(v >> 16));
    if (remainder == 3) out.push_back(static_cast<char>(v >> 8));
  }
  return out;
}

}  // namespace velorn::text

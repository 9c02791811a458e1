/*
 * Converts between values and hexadecimal digits. Both writers build on hex_digit, whose mask
 * keeps only the low four bits, so they can pass it wider values.
 */
#include "text/hex.h"

namespace velorn::text {

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

char hex_digit(unsigned value, HexCase letters) {
  static constexpr char kLower[] = "0123456789abcdef";
  static constexpr char kUpper[] = "0123456789ABCDEF";
  return (letters == HexCase::lower ? kLower : kUpper)[value & 0xF];
}

void append_hex_byte(unsigned char byte, HexCase letters, std::string& out) {
  out.push_back(hex_digit(byte >> 4, letters));
  out.push_back(hex_digit(byte, letters));
}

std::string hex_u64(std::uint64_t value, HexCase letters) {
  std::string out(16, '0');
  // Fills from the last digit backwards: 0x1F puts "f" at index 15, "1" at index 14 and zeros
  // before them.
  for (int i = 15; i >= 0; --i, value >>= 4) out[static_cast<std::size_t>(i)] = hex_digit(static_cast<unsigned>(value), letters);
  return out;
}

}  // namespace velorn::text

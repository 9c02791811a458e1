/*
 * Checks reading single hexadecimal digits and writing bytes and 64-bit words, then joins the two
 * in a round trip over the byte values.
 */
#include "text/hex.h"

#include <gtest/gtest.h>

namespace velorn::text {
namespace {

TEST(Hex, ReadsDigitsOfEitherCaseAndNothingElse) {
  // The counter is an int because a char could not reach 256 and the loop would not end. Values
  // from 128 up may become negative chars and must still give -1.
  for (int c = 0; c < 256; ++c) {
    auto ch = static_cast<char>(c);
    int expected = (ch >= '0' && ch <= '9') ? ch - '0'
                   : (ch >= 'a' && ch <= 'f') ? ch - 'a' + 10
                   : (ch >= 'A' && ch <= 'F') ? ch - 'A' + 10
                                              : -1;
    EXPECT_EQ(hex_digit_value(ch), expected) << c;
  }
}

TEST(Hex, WritesBytesAndWordsInTheAskedCase) {
  std::string out;
  for (unsigned char b : {0x00, 0x0F, 0xA5, 0xFF}) append_hex_byte(b, HexCase::upper, out);
  EXPECT_EQ(out, "000FA5FF");
  out.clear();
  append_hex_byte(0xA5, HexCase::lower, out);
  EXPECT_EQ(out, "a5");
  EXPECT_EQ(hex_u64(0, HexCase::lower), "0000000000000000");
  EXPECT_EQ(hex_u64(0x0123456789ABCDEFull, HexCase::lower), "0123456789abcdef");
  EXPECT_EQ(hex_u64(UINT64_MAX, HexCase::upper), "FFFFFFFFFFFFFFFF");
  // Every byte reads back through the digit values.
  for (int b = 0; b < 256; ++b) {
    std::string two;
    // Odd bytes use upper case and even ones lower: 165 becomes "A5", read back as 10 * 16 + 5.
    append_hex_byte(static_cast<unsigned char>(b), b % 2 ? HexCase::upper : HexCase::lower, two);
    EXPECT_EQ(hex_digit_value(two[0]) * 16 + hex_digit_value(two[1]), b);
  }
}

}  // namespace
}  // namespace velorn::text

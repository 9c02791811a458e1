#pragma once

#include <cstdint>
#include <string>

namespace velorn::text {

enum class HexCase { lower, upper };

// The value of one hexadecimal digit (either case), or -1 when `c` is none.
int hex_digit_value(char c);

// The digit of a value from 0 to 15.
char hex_digit(unsigned value, HexCase letters);

// Appends `byte` as two hexadecimal digits.
void append_hex_byte(unsigned char byte, HexCase letters, std::string& out);

// `value` as exactly 16 hexadecimal digits, leading zeros kept.
std::string hex_u64(std::uint64_t value, HexCase letters);

}  // namespace velorn::text

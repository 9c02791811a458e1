#pragma once

#include <string>
#include <string_view>

#include "framework/expected.h"
#include "text/text_buffer.h"

namespace velorn::text {

// Standard base64 (RFC 4648 alphabet with "+" and "/") with "=" padding.
std::string base64_encode(std::string_view bytes);
std::size_t base64_encoded_length(std::size_t byte_count);

// Encodes a byte stream that arrives in pieces straight into its destination, so a large body never
// needs a copy of its own.
class Base64StreamEncoder {
 public:
  void append(std::string_view bytes, std::string& out);
  void append(std::string_view bytes, TextBuffer& out);
  // Writes the last group with its padding.
  void finish(std::string& out);
  void finish(TextBuffer& out);

 private:
  // How many characters the next `n` bytes make.
  std::size_t appended_length(std::size_t n) const { return (carried_ + n) / 3 * 4; }
  // Writes them at `out`, which has room for appended_length(bytes.size()).
  void append_at(std::string_view bytes, char* out);

  unsigned char carry_[2] = {0, 0};
  std::size_t carried_ = 0;
};

// Strict decoding of standard base64: only the alphabet, canonical "=" padding and zero unused bits
// are accepted, so every byte string has exactly one accepted text. The failure describes the first
// fault (an invalid symbol and its offset, an invalid input length, an invalid last symbol, or
// invalid padding).
Expected<std::string> base64_decode_strict(std::string_view text);

}  // namespace velorn::text

#pragma once

#include <string>
#include <string_view>

#include "framework/expected.h"

namespace velorn::files {

// Standard base64 (RFC 4648 alphabet with "+" and "/") with "=" padding.
std::string base64_encode(std::string_view bytes);
// Appends the encoding of `bytes` to `out` (no intermediate copy for large bodies).
void base64_encode_append(std::string_view bytes, std::string& out);
std::size_t base64_encoded_length(std::size_t byte_count);

// Strict decoding of standard base64: only the alphabet, canonical "=" padding and zero unused bits
// are accepted, so every byte string has exactly one accepted text. The failure describes the first
// fault (an invalid symbol and its offset, an invalid input length, an invalid last symbol, or
// invalid padding).
Expected<std::string> base64_decode_strict(std::string_view text);

}  // namespace velorn::files

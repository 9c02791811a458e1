#pragma once

#include <string>
#include <string_view>

namespace velorn::http {

// The percent-encode sets of the URL standard, each a test of one byte. Every set includes the C0
// controls and every byte above 0x7E, so UTF-8 text is encoded byte by byte.
enum class EncodeSet {
  c0_control,
  fragment,
  query,
  special_query,
  path,
  userinfo,
  form_urlencoded,
};

bool in_encode_set(unsigned char c, EncodeSet set);

// Appends `c`, or "%XX" (upper-case hexadecimal) when it is in `set`.
void append_percent_encoded(unsigned char c, EncodeSet set, std::string& out);
std::string percent_encode(std::string_view bytes, EncodeSet set);

// "%XX" sequences to their bytes; a "%" not followed by two hexadecimal digits is kept as it is.
std::string percent_decode(std::string_view text);

}  // namespace velorn::http

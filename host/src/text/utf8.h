#pragma once

#include <string>
#include <string_view>

namespace velorn::text {

// `bytes` as UTF-8 text, each maximal invalid sequence replaced by U+FFFD (as a path or header value
// read from the system may hold any bytes, while the page only takes valid text).
std::string utf8_lossy(std::string_view bytes);

// True when `bytes` is well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

// Decodes the code point that starts at `pos`; answers its length in bytes, or 0 when no
// well-formed sequence starts there.
std::size_t decode_code_point(std::string_view bytes, std::size_t pos, char32_t& code_point);

// The first `count` code points of valid UTF-8 `text` (all of it when it has fewer).
std::string_view first_code_points(std::string_view text, std::size_t count);

}  // namespace velorn::text

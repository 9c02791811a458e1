#pragma once

#include <string>
#include <string_view>

namespace velorn::files {

// `bytes` as UTF-8 text, each maximal invalid sequence replaced by U+FFFD (as a path or header value
// read from the system may hold any bytes, while the page only takes valid text).
std::string utf8_lossy(std::string_view bytes);

// True when `bytes` is well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

// `text` without the Unicode white space (the White_Space property) at both ends. Invalid UTF-8 at
// an end is kept as it is.
std::string_view trim_unicode_whitespace(std::string_view text);

}  // namespace velorn::files

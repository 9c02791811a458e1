#pragma once

#include <string_view>

namespace velorn::text {

// `text` without any of the bytes in `characters` at both ends.
std::string_view trim_bytes(std::string_view text, std::string_view characters);

// `text` without spaces and tabs at both ends (the optional white space of HTTP).
std::string_view trim_spaces_and_tabs(std::string_view text);

// `text` without the Unicode white space (the White_Space property) at both ends. Invalid UTF-8 at
// an end is kept as it is.
std::string_view trim_unicode_whitespace(std::string_view text);

}  // namespace velorn::text

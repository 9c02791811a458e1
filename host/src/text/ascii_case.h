#pragma once

#include <string>
#include <string_view>

namespace velorn::text {

// The ASCII letters A to Z made lower case; every other byte, UTF-8 included, stays as it is. For
// names the protocols compare without case (header names, schemes, content codings), never for text
// shown to people.
char ascii_lower(char c);
std::string ascii_lowercase(std::string_view text);
bool ascii_iequals(std::string_view a, std::string_view b);

}  // namespace velorn::text

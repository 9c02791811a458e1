/*
 * Trims by narrowing a view, so nothing is copied and the result lives only as long as the
 * caller's text. The Unicode version decodes code points inwards from both ends.
 */
#include "text/trim.h"

#include <cstdint>

#include "text/utf8.h"

namespace velorn::text {

namespace {

bool is_white_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

}  // namespace

std::string_view trim_bytes(std::string_view text, std::string_view characters) {
  std::size_t begin = text.find_first_not_of(characters);
  // All bytes were trimmed: answers an empty view positioned at the end of `text`.
  if (begin == std::string_view::npos) return text.substr(text.size());
  return text.substr(begin, text.find_last_not_of(characters) - begin + 1);
}

std::string_view trim_spaces_and_tabs(std::string_view text) { return trim_bytes(text, " \t"); }

std::string_view trim_unicode_whitespace(std::string_view text) {
  // Leading: decode forwards.
  std::size_t begin = 0;
  while (begin < text.size()) {
    char32_t cp;
    std::size_t len = decode_code_point(text, begin, cp);
    if (len == 0 || !is_white_space(cp)) break;
    begin += len;
  }
  // Trailing: step back to the start of the last code point (at most 4 bytes) and decode it.
  std::size_t end = text.size();
  while (end > begin) {
    // Steps back over continuation bytes, never past `begin`: for U+3000 (E3 80 80) it moves from
    // the last byte to E3.
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) --start;
    char32_t cp;
    std::size_t len = decode_code_point(text, start, cp);
    // A decoded length short of `end` means the last bytes are not one whole code point, so they
    // stay.
    if (len != end - start || !is_white_space(cp)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace velorn::text

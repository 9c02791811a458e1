/*
 * Checks header text by scanning it byte by byte, without allocating or changing it. The skip
 * helpers return the index of the first byte that does not belong, so an unchanged index means
 * that nothing matched.
 */
#include "http/header_rules.h"

namespace velorn::http {

namespace {

bool is_token_char(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

std::size_t skip_ows(std::string_view s, std::size_t i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return i;
}

std::size_t skip_token(std::string_view s, std::size_t i) {
  while (i < s.size() && is_token_char(static_cast<unsigned char>(s[i]))) ++i;
  return i;
}

}  // namespace

bool is_http_token(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!is_token_char(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

bool is_valid_header_value(std::string_view value) {
  // An empty value passes, and so do bytes from 0x80 up; the unsigned cast keeps those from
  // comparing as negative.
  for (char ch : value) {
    auto c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  }
  return true;
}

bool is_media_type(std::string_view s) {
  std::size_t i = skip_token(s, 0);
  if (i == 0 || i >= s.size() || s[i] != '/') return false;
  std::size_t subtype_end = skip_token(s, i + 1);
  if (subtype_end == i + 1) return false;
  i = subtype_end;
  // Each pass takes one parameter. For "text/html; charset=utf-8" the scan stops at the ";", reads
  // charset up to "=", takes utf-8 as a token and succeeds at the end of the text.
  for (;;) {
    i = skip_ows(s, i);
    if (i == s.size()) return true;
    if (s[i] != ';') return false;
    i = skip_ows(s, i + 1);
    std::size_t name_end = skip_token(s, i);
    if (name_end == i || name_end >= s.size() || s[name_end] != '=') return false;
    i = name_end + 1;
    if (i < s.size() && s[i] == '"') {
      for (++i; i < s.size() && s[i] != '"'; ++i) {
        // Steps over the escaped byte, so an escaped quote does not close the string. A backslash
        // at the very end moves i past the size, hence the >= below.
        if (s[i] == '\\') ++i;
      }
      if (i >= s.size()) return false;
      ++i;
    } else {
      std::size_t value_end = skip_token(s, i);
      if (value_end == i) return false;
      i = value_end;
    }
  }
}

}  // namespace velorn::http

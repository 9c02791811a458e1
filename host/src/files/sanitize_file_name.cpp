#include "files/sanitize_file_name.h"

namespace velorn::files {

namespace {
constexpr std::size_t kMaxLength = 100;

bool is_kept(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '-';
}
}  // namespace

std::string sanitize_file_name(std::string_view name) {
  std::string kept;
  for (char c : name) {
    // Every byte of a multi-byte character is >= 0x80 and so dropped with its character.
    if (is_kept(c)) kept.push_back(c);
  }
  std::size_t first = kept.find_first_not_of('.');
  if (first == std::string::npos) return "file.txt";
  return kept.substr(first, kMaxLength);
}

}  // namespace velorn::files

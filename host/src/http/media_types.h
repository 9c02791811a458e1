#pragma once

#include <span>
#include <string_view>

namespace velorn::http {

struct MediaTypeEntry {
  std::string_view extension;  // lower case, without the dot
  std::string_view media_type;
};

// The compiled-in table, sorted by extension (generated at build time).
std::span<const MediaTypeEntry> media_type_entries();

// The media type for the extension of `path` (the text after the last dot of its last "/" segment,
// compared without regard to case), or "application/octet-stream". A segment whose only dot is its
// first character (".bashrc") has no extension.
std::string_view guess_media_type(std::string_view path);

}  // namespace velorn::http

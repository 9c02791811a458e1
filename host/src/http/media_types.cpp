/*
 * Cuts the extension out of a path's last segment, lower-cases it and looks it up by binary search
 * in the sorted table.
 */
#include "http/media_types.h"

#include <algorithm>
#include <string>

namespace velorn::http {

std::string_view guess_media_type(std::string_view path) {
  constexpr std::string_view kFallback = "application/octet-stream";
  // Without a "/", rfind gives npos and npos + 1 wraps to 0, so the whole path is the segment.
  std::string_view segment = path.substr(path.rfind('/') + 1);
  std::size_t dot = segment.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return kFallback;
  std::string extension(segment.substr(dot + 1));
  if (extension.empty()) return kFallback;
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  auto entries = media_type_entries();
  auto it = std::lower_bound(entries.begin(), entries.end(), extension,
                             [](const MediaTypeEntry& e, const std::string& ext) { return e.extension < ext; });
  // lower_bound stops at the first extension not below the wanted one, which may be a different
  // one.
  if (it == entries.end() || it->extension != extension) return kFallback;
  return it->media_type;
}

}  // namespace velorn::http

#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace velorn::http {

enum class ContentCoding { identity, gzip, deflate, brotli };

// The coding named by a Content-Encoding value: trimmed of spaces, lower-cased, compared whole.
// Anything else (several codings, "identity", unknown names) leaves the body as it is.
ContentCoding coding_for(std::string_view content_encoding);

struct DecodedBody {
  enum class Status { ok, too_large, invalid, stopped };
  Status status = Status::ok;
  std::string bytes;
  std::string error;  // the decoder's description when invalid
};

// Decodes `body`: gzip (every member, each checked against its CRC-32 and length), zlib-wrapped
// deflate, or Brotli. Output never grows past `limit` bytes: decoding stops as soon as it would, so
// a small body that expands without end costs no more than the limit. `should_stop` is polled
// between chunks. An empty body decodes to an empty body whatever the coding.
DecodedBody decode_body(std::string body, ContentCoding coding, std::size_t limit,
                        const std::function<bool()>& should_stop);

}  // namespace velorn::http

#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace velorn::http {

enum class ContentCoding { identity, gzip, deflate, brotli };

// The coding named by a Content-Encoding value: trimmed of spaces, lower-cased, compared whole.
// Anything else (several codings, "identity", unknown names) leaves the body as it is.
ContentCoding coding_for(std::string_view content_encoding);

// Decodes a body as it arrives: gzip (every member, each checked against its CRC-32 and length),
// zlib-wrapped deflate, Brotli, or nothing. Decoded bytes go to the sink in chunks; their total
// never passes `limit`: decoding stops as soon as it would, so a small body that expands without
// end costs no more than the limit. An empty body decodes to an empty body whatever the coding.
class BodyDecoder {
 public:
  enum class Status { ok, too_large, invalid, stopped };
  using Sink = std::function<void(std::string_view decoded)>;
  using StopCheck = std::function<bool()>;

  BodyDecoder(ContentCoding coding, std::size_t limit, Sink sink, StopCheck should_stop);
  ~BodyDecoder();
  BodyDecoder(const BodyDecoder&) = delete;
  BodyDecoder& operator=(const BodyDecoder&) = delete;

  // Decodes the next piece of the body; once the status is not ok, later calls do nothing.
  Status feed(std::string_view encoded);
  // Checks that the stream ended where it should.
  Status finish();
  // The decoder's description of an invalid stream.
  const std::string& error() const { return error_; }
  std::size_t decoded_size() const { return decoded_; }

  struct Engine;

 private:
  Status emit(const unsigned char* bytes, std::size_t n);
  Status fail(Status status, std::string error = {});

  ContentCoding coding_;
  std::size_t limit_;
  Sink sink_;
  StopCheck should_stop_;
  std::unique_ptr<Engine> engine_;
  Status status_ = Status::ok;
  std::string error_;
  std::size_t decoded_ = 0;
  bool any_input_ = false;
};

}  // namespace velorn::http

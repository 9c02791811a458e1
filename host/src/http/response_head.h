#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/expected.h"
#include "http/records.h"

namespace velorn::http {

// One response header as it came: any bytes.
struct RawHeader {
  std::string name;
  std::string value;
};

// Collects the head of a response from the lines the client hands over one by one (status line,
// header lines, the empty line). A new status line starts over, so interim (1xx) responses and the
// heads of earlier hops leave nothing behind.
class ResponseHead {
 public:
  // Answers true when `line` completed the head of a final (not 1xx) response.
  bool add_line(std::string_view line);

  bool complete() const { return complete_; }
  std::uint16_t status() const { return status_; }
  const std::vector<RawHeader>& headers() const { return headers_; }
  // The first value of `name` (compared without regard to case).
  const std::string* first(std::string_view name) const;
  // The Content-Encoding that decides the decoding: the first one, when all its bytes are visible
  // ASCII or tab (the page could read it as text); "" otherwise.
  std::string content_encoding() const;
  // The body length that every Content-Length header (and every element of a list in one) agrees
  // on; absent when none gives a number. Two different numbers are a failure: which one frames the
  // body cannot be known.
  Expected<std::optional<std::uint64_t>> content_length() const;

 private:
  std::uint16_t status_ = 0;
  std::vector<RawHeader> headers_;
  bool complete_ = false;
};

// The headers as the page receives them: names in lower case, values as UTF-8 with invalid bytes
// replaced by U+FFFD, grouped by name in order of first appearance (values of one name in arrival
// order).
std::vector<HttpHeader> map_response_headers(const std::vector<RawHeader>& headers);

// Sum of name length + value length + 4 over the headers, in UTF-8 bytes.
std::uint64_t headers_size(const std::vector<HttpHeader>& headers);

}  // namespace velorn::http

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/text_buffer.h"
#include "http/records.h"
#include "text/base64.h"

namespace velorn::http {

// The answers of `http_send` as compact JSON text with keys in their fixed order, written by hand
// because the page relies on the exact bytes.

// {"ok":false,"error":{"kind":…,"message":…}}
std::string write_error_answer(const HttpError& error);

// {"ok":true,"response":{…}} for one response, written as the response arrives: the head first,
// then the body as base64 piece by piece straight into the answer (a body may be 50 MB, and neither
// it nor its encoding is ever copied whole), then the sizes, timings and final URL.
class ResponseAnswer {
 public:
  // Writes everything up to the body; `expected_body_bytes` (the announced length of a plain body,
  // else 0) sizes the text up front, and the text grows with the body beyond that.
  ResponseAnswer(const HttpResponse& head, std::size_t expected_body_bytes);

  void append_body(std::string_view bytes);
  std::uint64_t body_size() const { return body_size_; }

  // Completes the answer with the sizes, `response.timings`, `response.final_url` and `response.final_method`.
  text::TextBuffer finish(const HttpResponse& response) &&;

 private:
  text::TextBuffer text_;
  text::Base64StreamEncoder encoder_;
  std::uint64_t body_size_ = 0;
};

// Appends `text` as a JSON string: quotation mark, reverse solidus and U+0000 to U+001F escaped,
// invalid UTF-8 replaced by U+FFFD, everything else as it is.
void append_json_string(std::string_view text, std::string& out);

// The shortest decimal that reads back to `value`, keeping ".0" on whole numbers; "null" when the
// value is not finite.
std::string format_milliseconds(double value);

}  // namespace velorn::http

// Fuzz target for the reading of request specifications and the writing of answers: no JSON input
// may crash the reader, and every text the writer is given comes out as JSON that reads back to the
// same text (invalid UTF-8 replaced).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/json.h"
#include "http/result_writer.h"
#include "http/spec_reader.h"
#include "text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  velorn::Json value = velorn::Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!value.is_discarded()) (void)velorn::http::read_request_spec(value);

  velorn::http::HttpResponse response;
  response.headers = {{"x-fuzz", text}};
  response.final_url = text;
  velorn::http::ResponseAnswer answer(response, text.size());
  answer.append_body(text.substr(0, size / 2));
  answer.append_body(text.substr(size / 2));
  velorn::text::TextBuffer written = std::move(answer).finish(response);
  velorn::Json back = velorn::Json::parse(written.view(), nullptr, false);
  std::string expected = velorn::text::utf8_lossy(text);
  if (back.is_discarded() || back["response"]["finalUrl"] != expected ||
      back["response"]["headers"][0]["value"] != expected ||
      back["response"]["bodyBase64"] != velorn::text::base64_encode(text)) {
    std::abort();
  }
  velorn::Json error = velorn::Json::parse(velorn::http::write_error_answer({velorn::http::HttpErrorKind::other, text}), nullptr, false);
  if (error.is_discarded() || error["error"]["message"] != expected) std::abort();
  return 0;
}

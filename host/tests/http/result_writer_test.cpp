/*
 * Checks the JSON text that reports the outcome of a request, mostly byte for byte. Success
 * answers go through answer_of, which creates a ResponseAnswer, feeds it the body in pieces and
 * finishes it with the response's other fields. Error answers come from a single call to
 * write_error_answer. Where only one value matters, the text is parsed again and that value is
 * compared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "framework/json.h"
#include "http/result_writer.h"
#include "text/base64.h"

namespace velorn::http {
namespace {

// The answer of `r` with `body` given in pieces of `piece` bytes.
std::string answer_of(const HttpResponse& r, std::string_view body, std::size_t piece = 1) {
  // The full body size is given before the first piece. The piece size must not be 0, or the loop
  // would never advance. The final text is copied into a string because the object that finish
  // returns lives only until the end of the return statement.
  ResponseAnswer answer(r, body.size());
  for (std::size_t i = 0; i < body.size(); i += piece) answer.append_body(body.substr(i, piece));
  return std::string(std::move(answer).finish(r).view());
}

TEST(ResultWriter, WritesAResponseByteForByte) {
  HttpResponse r;
  r.status = 201;
  r.status_text = "Created";
  r.http_version = "HTTP/1.1";
  r.headers = {{"content-type", "text/plain; q=\"x\""}, {"x-path", "C:\\tmp\n\x01\x7f"}, {"x-bad", "a\xFF" "b"}};
  r.headers_size = 77;
  r.timings = {12.0, 0.25};
  r.final_url = "https://h/a?b=\"c\"";
  r.final_method = "POST";
  // The explicit length keeps the zero byte in the body; the bytes 68 69 00 encode to aGkA.
  EXPECT_EQ(answer_of(r, std::string("hi\0", 3)),
            R"({"ok":true,"response":{"status":201,"statusText":"Created","httpVersion":"HTTP/1.1",)"
            R"("headers":[{"name":"content-type","value":"text/plain; q=\"x\""},)"
            R"({"name":"x-path","value":"C:\\tmp\n\u0001)" "\x7f" R"("},)"
            R"({"name":"x-bad","value":"a)" "\xEF\xBF\xBD" R"(b"}],)"
            R"("bodyBase64":"aGkA","bodySize":3,"headersSize":77,"timings":{"totalMs":12.0,"ttfbMs":0.25},)"
            R"("finalUrl":"https://h/a?b=\"c\"","finalMethod":"POST"}})");
}

TEST(ResultWriter, EncodesABodyThatArrivesInAnyPieces) {
  HttpResponse r;
  r.status = 200;
  r.http_version = "HTTP/1.1";
  r.final_url = "http://h/";
  std::string body;
  // Since 7 is odd, i * 7 modulo 256 passes through every byte value within 256 steps.
  for (int i = 0; i < 1000; ++i) body.push_back(static_cast<char>(i * 7));
  std::string whole = answer_of(r, body, body.size());
  // Base64 works on groups of 3 bytes, so pieces such as 1, 4 or 64 leave a partial group to carry
  // over to the next piece. The 1000 bytes also end in a partial group, as 1000 = 333 * 3 + 1.
  for (std::size_t piece : {1, 2, 3, 4, 5, 7, 64, 999}) EXPECT_EQ(answer_of(r, body, piece), whole) << piece;
  Json parsed = Json::parse(whole);
  EXPECT_EQ(parsed["response"]["bodySize"], 1000);
  EXPECT_EQ(parsed["response"]["bodyBase64"], text::base64_encode(body));
}

TEST(ResultWriter, LeavesOutAnAbsentTtfbAndWritesNonFiniteTimingsAsNull) {
  HttpResponse r;
  r.status = 204;
  r.http_version = "HTTP/2.0";
  r.timings.total_ms = std::numeric_limits<double>::infinity();
  r.final_url = "http://h/";
  r.final_method = "GET";
  EXPECT_EQ(answer_of(r, ""),
            R"({"ok":true,"response":{"status":204,"statusText":"","httpVersion":"HTTP/2.0","headers":[],)"
            R"("bodyBase64":"","bodySize":0,"headersSize":0,"timings":{"totalMs":null},"finalUrl":"http://h/","finalMethod":"GET"}})");
  // A time that is present but not a number is written as null, whereas the absent one above has
  // no key at all.
  r.timings.ttfb_ms = std::nan("");
  EXPECT_NE(answer_of(r, "").find(R"("timings":{"totalMs":null,"ttfbMs":null})"), std::string::npos);
}

TEST(ResultWriter, WritesAnError) {
  EXPECT_EQ(write_error_answer(HttpError{HttpErrorKind::too_many_redirects, "error following redirect: \"x\"\tq"}),
            R"({"ok":false,"error":{"kind":"too_many_redirects","message":"error following redirect: \"x\"\tq"}})");
}

TEST(ResultWriter, EveryKindHasItsName) {
  const std::pair<HttpErrorKind, const char*> kinds[] = {
      {HttpErrorKind::invalid_url, "invalid_url"}, {HttpErrorKind::dns, "dns"},
      {HttpErrorKind::connect, "connect"},         {HttpErrorKind::tls, "tls"},
      {HttpErrorKind::timeout, "timeout"},         {HttpErrorKind::too_many_redirects, "too_many_redirects"},
      {HttpErrorKind::body_too_large, "body_too_large"}, {HttpErrorKind::file_not_found, "file_not_found"},
      {HttpErrorKind::cancelled, "cancelled"},     {HttpErrorKind::other, "other"},
  };
  for (auto [kind, name] : kinds) {
    Json parsed = Json::parse(write_error_answer(HttpError{kind, "m"}));
    EXPECT_EQ(parsed["error"]["kind"], name);
  }
}

TEST(FormatMilliseconds, UsesTheShortestTextThatReadsBack) {
  // Whole values keep a ".0", and the 17 digits of 0.30000000000000004 are needed to tell it from
  // 0.3.
  const std::pair<double, const char*> cases[] = {
      {12.0, "12.0"}, {0.0, "0.0"}, {1.5, "1.5"}, {0.1, "0.1"}, {1234.5678, "1234.5678"},
      {0.30000000000000004, "0.30000000000000004"}, {2.0 / 3.0, "0.6666666666666666"}, {1e21, "1e+21"},
  };
  for (auto [value, text] : cases) {
    EXPECT_EQ(format_milliseconds(value), text);
    EXPECT_EQ(std::stod(text), value) << text;
  }
  EXPECT_EQ(format_milliseconds(-std::numeric_limits<double>::infinity()), "null");
}

}  // namespace
}  // namespace velorn::http

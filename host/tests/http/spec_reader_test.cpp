/*
 * Checks how a JSON value becomes an HttpRequestSpec, and the exact reason given when it cannot.
 * One canonical spec is the base: with() changes or removes a single key, and read() parses the
 * text and passes it to the reader. Accepted spellings are compared field by field by
 * expect_canonical, and refused ones are matched against a table of messages. Further tests cover
 * the body variants and the limits of the unsigned numbers.
 */
#include <gtest/gtest.h>

#include "http/spec_reader.h"

namespace velorn::http {
namespace {

// The values here are repeated in expect_canonical, so the two must change together. It leaves out
// authHeaderNames, which shows that this key is optional.
const char* kCanonical = R"({
  "requestId": "r1", "method": "POST", "url": "https://api.example.com/items",
  "headers": [{"name": "Accept", "value": "application/json"}, {"name": "X-Two", "value": "2"}],
  "body": {"kind": "text", "text": "hello"},
  "timeoutMs": 30000, "followRedirects": true, "maxRedirects": 5, "verifySsl": false
})";

// Text that is not JSON at all fails in the parser and not in the reader, so each case must be
// well-formed JSON.
Expected<HttpRequestSpec> read(const std::string& text) { return read_request_spec(Json::parse(text)); }

// The spec with `key` replaced by the raw JSON `value` (or removed when `value` is empty).
std::string with(const std::string& key, const std::string& value) {
  // Parsing afresh each time keeps a change made for one case out of the next.
  Json spec = Json::parse(kCanonical);
  if (value.empty()) {
    spec.erase(key);
  } else {
    // The value is parsed as JSON, so a string needs its own quotes: "\"30000\"" sets a string,
    // while "30000.0" sets a floating point number.
    spec[key] = Json::parse(value);
  }
  return spec.dump();
}

// A failed ASSERT leaves only this helper, which protects its later lines from reading a missing
// value or header; the calling test goes on.
void expect_canonical(const Expected<HttpRequestSpec>& spec) {
  ASSERT_TRUE(spec.ok()) << spec.error();
  EXPECT_EQ(spec->request_id, "r1");
  EXPECT_EQ(spec->method, "POST");
  EXPECT_EQ(spec->url, "https://api.example.com/items");
  ASSERT_EQ(spec->headers.size(), 2u);
  EXPECT_EQ(spec->headers[0].name, "Accept");
  EXPECT_EQ(spec->headers[1].value, "2");
  ASSERT_TRUE(std::holds_alternative<TextBody>(spec->body));
  EXPECT_EQ(std::get<TextBody>(spec->body).text, "hello");
  EXPECT_EQ(spec->timeout_ms, 30000u);
  EXPECT_TRUE(spec->follow_redirects);
  EXPECT_EQ(spec->max_redirects, 5u);
  EXPECT_FALSE(spec->verify_ssl);
}

TEST(SpecReader, ReadsEveryEquivalentSpellingAsTheCanonicalForm) {
  // An object and an array are both accepted for a struct. In the array form position replaces the
  // key, so the order of the fields is fixed, and a body starts with its kind.
  const char* spellings[] = {
      kCanonical,
      // keys reordered, unknown keys, the tag after the fields, a key given twice (the last counts)
      R"({"verifySsl": false, "maxRedirects": 5, "extra": [1, 2], "followRedirects": true, "timeoutMs": 30000,
          "body": {"text": "hello", "kind": "text", "note": null},
          "headers": [{"value": "application/json", "name": "Accept", "x": 1}, {"name": "X-Two", "value": "2"}],
          "url": "https://api.example.com/items", "method": "POST", "requestId": "old", "requestId": "r1"})",
      // the array forms, fields in declared order
      R"(["r1", "POST", "https://api.example.com/items", [["Accept", "application/json"], ["X-Two", "2"]],
          ["text", "hello"], 30000, true, 5, false])",
  };
  for (const char* text : spellings) {
    // The checks sit in a shared helper, so a failure would not otherwise show which spelling
    // caused it.
    SCOPED_TRACE(text);
    expect_canonical(read(text));
  }
}

// A spec as JSON text and the complete message that it must be refused with.
struct Rejection {
  std::string spec;
  std::string reason;
};

TEST(SpecReader, RejectsWithTheReasonOfTheFirstRuleThatFails) {
  // Missing fields are reported in declared order, so a spec without url and verifySsl names url.
  // A number with a fraction or exponent counts as floating point even when it is whole: 3e4 is
  // refused and shown as 30000.0. The value 18446744073709551616 is 2^64, one past the range, and
  // is reported as floating point too. The array with 8 elements is one shorter than the 9
  // accepted in the test above, although the message speaks of 10.
  const Rejection cases[] = {
      {with("verifySsl", ""), "missing field `verifySsl`"},
      {with("url", ""), "missing field `url`"},
      {[] { Json s = Json::parse(kCanonical); s.erase("url"); s.erase("verifySsl"); return s.dump(); }(),
       "missing field `url`"},
      {"{}", "missing field `requestId`"},
      {with("timeoutMs", "30000.0"), "invalid type: floating point `30000.0`, expected an unsigned 64-bit integer"},
      {with("timeoutMs", "3e4"), "invalid type: floating point `30000.0`, expected an unsigned 64-bit integer"},
      {with("timeoutMs", "-1"), "invalid value: integer `-1`, expected an unsigned 64-bit integer"},
      {with("timeoutMs", "\"30000\""), "invalid type: string \"30000\", expected an unsigned 64-bit integer"},
      {with("timeoutMs", "18446744073709551616"),
       "invalid type: floating point `1.8446744073709552e+19`, expected an unsigned 64-bit integer"},
      {with("maxRedirects", "null"), "invalid type: null, expected an unsigned 64-bit integer"},
      {with("followRedirects", "\"true\""), "invalid type: string \"true\", expected a boolean"},
      {with("verifySsl", "1"), "invalid type: integer `1`, expected a boolean"},
      {with("authHeaderNames", "[1]"), "invalid type: integer `1`, expected a string"},
      {with("requestId", "7"), "invalid type: integer `7`, expected a string"},
      {with("headers", "{}"), "invalid type: map, expected a sequence"},
      {with("headers", R"([{"name": "A"}])"), "missing field `value`"},
      {with("headers", R"([["A"]])"), "invalid length 1, expected struct HttpHeader with 2 elements"},
      {with("headers", R"([["A", "1", "2"]])"), "invalid length 3, expected struct HttpHeader with 2 elements"},
      {with("body", R"({"kind": "FILE", "path": "/x"})"),
       "unknown variant `FILE`, expected one of `none`, `text`, `urlencoded`, `multipart`, `file`"},
      {with("body", R"({"text": "x"})"), "missing field `kind`"},
      {with("body", R"({"kind": 3})"), "invalid type: integer `3`, expected a variant identifier"},
      {with("body", R"({"kind": "text"})"), "missing field `text`"},
      {with("body", R"({"kind": "file", "path": "/x", "contentType": 5})"),
       "invalid type: integer `5`, expected a string or null"},
      {with("body", R"({"kind": "urlencoded", "fields": [{"name": "a", "value": 1}]})"),
       "invalid type: integer `1`, expected a string"},
      {with("body", R"({"kind": "multipart", "parts": [{"kind": "blob"}]})"),
       "unknown variant `blob`, expected one of `text`, `file`"},
      {with("body", R"({"kind": "multipart", "parts": [{"kind": "file", "name": "f", "path": "/p"}]})"),
       "missing field `fileName`"},
      {with("body", "[]"), "missing field `kind`"},
      {with("body", R"("text")"), "invalid type: string \"text\", expected internally tagged enum RequestBody"},
      {R"(["r1", "GET", "http://x/", [], ["none"], 1, true, 0])",
       "invalid length 8, expected struct HttpRequestSpec with 10 elements"},
      {R"("spec")", "invalid type: string \"spec\", expected struct HttpRequestSpec"},
  };
  for (const auto& c : cases) {
    auto spec = read(c.spec);
    // Stops here when a spec is accepted, since there would be no error to compare.
    ASSERT_FALSE(spec.ok()) << c.spec;
    EXPECT_EQ(spec.error(), c.reason) << c.spec;
  }
}

TEST(SpecReader, ReadsTheBodyVariants) {
  auto file = read(with("body", R"({"kind": "file", "path": "/tmp/a.png", "contentType": null})"));
  ASSERT_TRUE(file.ok()) << file.error();
  EXPECT_EQ(std::get<FileBody>(file->body).path, "/tmp/a.png");
  // A null content type reads the same as one that was left out.
  EXPECT_FALSE(std::get<FileBody>(file->body).content_type.has_value());

  auto typed = read(with("body", R"(["file", "/tmp/a.png", " image/webp "])"));
  ASSERT_TRUE(typed.ok()) << typed.error();
  // The outer spaces are kept: the reader passes a content type on as it was written.
  EXPECT_EQ(std::get<FileBody>(typed->body).content_type, " image/webp ");

  // The object and array forms may be mixed within one list, as the second field shows.
  auto form = read(with("body", R"({"kind": "urlencoded", "fields": [{"name": "a b", "value": "1"}, ["c", "2"]]})"));
  ASSERT_TRUE(form.ok()) << form.error();
  const auto& fields = std::get<UrlencodedBody>(form->body).fields;
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[1].name, "c");

  auto empty_multipart = read(with("body", R"({"kind": "multipart", "parts": []})"));
  ASSERT_TRUE(empty_multipart.ok()) << empty_multipart.error();
  // An empty list of parts is accepted and stays a multipart body; it does not turn into NoBody.
  EXPECT_TRUE(std::get<MultipartBody>(empty_multipart->body).parts.empty());

  // The array form of a file part gives the kind, name, path and file name. Its content type comes
  // last and may be left off, which then reads as absent.
  auto multipart = read(with("body", R"({"kind": "multipart", "parts": [
      {"kind": "text", "name": "t", "value": "v", "contentType": "text/plain"},
      ["file", "f", "/tmp/x.bin", "x.bin"]]})"));
  ASSERT_TRUE(multipart.ok()) << multipart.error();
  const auto& parts = std::get<MultipartBody>(multipart->body).parts;
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(std::get<TextPart>(parts[0]).content_type, "text/plain");
  EXPECT_EQ(std::get<FilePart>(parts[1]).file_name, "x.bin");
  EXPECT_FALSE(std::get<FilePart>(parts[1]).content_type.has_value());

  // Even a variant without fields needs the array around its kind; the rejection table shows a
  // bare string being refused.
  auto none = read(with("body", R"(["none"])"));
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_TRUE(std::holds_alternative<NoBody>(none->body));
}

TEST(SpecReader, TakesTheWholeUnsignedRangeAndZero) {
  // The reader passes 0 through as a plain number and gives it no special treatment.
  auto zero = read(with("timeoutMs", "0"));
  ASSERT_TRUE(zero.ok()) << zero.error();
  EXPECT_EQ(zero->timeout_ms, 0u);
  // This is 2^64 - 1, the largest value that fits; the rejection table holds the next one up.
  auto max = read(with("maxRedirects", "18446744073709551615"));
  ASSERT_TRUE(max.ok()) << max.error();
  EXPECT_EQ(max->max_redirects, UINT64_MAX);
  // A value built in memory as a signed integer reads the same.
  Json spec = Json::parse(kCanonical);
  spec["timeoutMs"] = static_cast<std::int64_t>(250);
  auto built = read_request_spec(spec);
  ASSERT_TRUE(built.ok()) << built.error();
  EXPECT_EQ(built->timeout_ms, 250u);
}

}  // namespace
}  // namespace velorn::http

/*
 * Checks small helpers for the parts of a request: the form encoder, the syntax rules for tokens,
 * header values and media types, and the guess of a media type from a path. The tests share no
 * state and compare each result with a literal one.
 */
#include <gtest/gtest.h>

#include "http/form_urlencoded.h"
#include "http/header_rules.h"
#include "http/media_types.h"

namespace velorn::http {
namespace {

TEST(FormUrlencoded, KeepsOnlyLettersDigitsAndStarDashDotUnderscore) {
  EXPECT_EQ(encode_form_urlencoded({}), "");
  // A space becomes +, so a real + has to become %2B. The empty pair still yields its = sign, and
  // escaping works byte by byte, so one accented letter gives %C3%A9.
  EXPECT_EQ(encode_form_urlencoded({{"a b", "c+d"}, {"", ""}, {"k", "\xC3\xA9&=~!'()*-._/?"}}),
            "a+b=c%2Bd&=&k=%C3%A9%26%3D%7E%21%27%28%29*-._%2F%3F");
}

TEST(HeaderRules, TellTokensValuesAndMediaTypes) {
  for (const char* token : {"GET", "get", "M-SEARCH", "x!#$%&'*+-.^_`|~9"}) EXPECT_TRUE(is_http_token(token)) << token;
  for (const char* bad : {"", "GE T", "X(", "a:b", "\xC3\xA9", "a\"b"}) EXPECT_FALSE(is_http_token(bad)) << bad;
  // Values accept a tab and bytes from 0x80 up, which the token rule refuses.
  for (const char* value : {"", "plain", "tab\there", "\xC3\xA9t\xC3\xA9", "\xFF\x80"}) {
    EXPECT_TRUE(is_valid_header_value(value)) << value;
  }
  for (const char* bad : {"line\nfeed", "cr\r", "nul\x01", "del\x7F"}) EXPECT_FALSE(is_valid_header_value(bad)) << bad;
  for (const char* type : {"text/plain", "application/vnd.api+json", "text/plain;charset=utf-8",
                           "multipart/form-data; boundary=\"a b\"", "a/b ; x=y ;z=\"q\\\"\""}) {
    EXPECT_TRUE(is_media_type(type)) << type;
  }
  for (const char* bad : {"", "text", "text/", "/plain", "text/plain;", "text/plain; x", "text/pl ain", "a/b; x=\"open"}) {
    EXPECT_FALSE(is_media_type(bad)) << bad;
  }
}

TEST(MediaTypes, GuessFromTheExtensionOfTheLastSegment) {
  // What counts is the text after the last dot of the last segment, so archive.tar.gz is gzip and
  // the dot in /a.b/ is ignored. A dot that begins the name, as in .bashrc, starts no extension.
  const std::pair<const char*, const char*> cases[] = {
      {"/tmp/report.JSON", "application/json"},
      {"photo.png", "image/png"},
      {"archive.tar.gz", "application/gzip"},
      {"index.html", "text/html"},
      {"notes.txt", "text/plain"},
      {"/a.b/README", "application/octet-stream"},
      {".bashrc", "application/octet-stream"},
      {"dir/.hidden", "application/octet-stream"},
      {"trailing.", "application/octet-stream"},
      {"x.unknownext", "application/octet-stream"},
      {"", "application/octet-stream"},
  };
  for (auto [path, type] : cases) EXPECT_EQ(guess_media_type(path), type) << path;
  // The table is the build's and is large and sorted.
  auto entries = media_type_entries();
  EXPECT_GT(entries.size(), 1000u);
  // A strict comparison also rules out an extension that is listed twice.
  for (std::size_t i = 1; i < entries.size(); ++i) ASSERT_LT(entries[i - 1].extension, entries[i].extension);
}

}  // namespace
}  // namespace velorn::http

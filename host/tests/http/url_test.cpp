#include <gtest/gtest.h>

#include "http/url.h"

namespace velorn::http {
namespace {

std::string repeated(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

struct UrlCase {
  std::string input;
  std::string href_or_error;
  bool ok;
};

TEST(Url, ParsesAndNormalises) {
  const UrlCase cases[] = {
      {"https://api.example.com", "https://api.example.com/", true},
      {"HTTP://User:P%40ss@EXAMPLE.com:80/a/./b/../c?q=1 2#frag ment", "http://User:P%40ss@example.com/a/c?q=1%202#frag%20ment", true},
      {"https://b\xC3\xBC" "cher.de:8443/\xC3\xA4", "https://xn--bcher-kva.de:8443/%C3%A4", true},
      {"http://0x7f.1/", "http://127.0.0.1/", true},
      {"http://[0:0:0:0:0:ffff:7f00:1]:8080", "http://[::ffff:7f00:1]:8080/", true},
      {" \thttp://h/\na\tb \n", "http://h/ab", true},
      {"http:\\\\h\\x\\y", "http://h/x/y", true},
      {"localhost:8080", "localhost:8080", true},
      {"file:///C|/x/../..", "file:///C:/", true},
      // International names by UTS #46: symbols, emoji, their punycode, hyphens and long labels.
      {"https://%e2%98%83", "https://xn--n3h/", true},
      {"https://\xF0\x9F\x92\xA9.com/x", "https://xn--ls8h.com/x", true},
      {"https://XN--LS8H.com", "https://xn--ls8h.com/", true},
      {"http://a\xE2\x89\x86" "b.org", "http://xn--ab-egv.org/", true},
      {"http://\xC3\xA9-.com", "http://xn----9fa.com/", true},
      {"http://" + repeated("\xC3\xA9", 64) + ".de/", "http://xn--9c" + std::string(64, 'a') + ".de/", true},
      {"http://", "empty host", false},
      {"https://user@/", "empty host", false},
      {"no scheme", "relative URL without a base", false},
      {"/relative/path", "relative URL without a base", false},
      {"http://h:99999/", "invalid port number", false},
      {"http://h:80a/", "invalid port number", false},
      {"http://1.2.3.256/", "invalid IPv4 address", false},
      {"http://foo.0x/", "invalid IPv4 address", false},
      {"http://[1::2::3]/", "invalid IPv6 address", false},
      {"http://[::1/", "invalid IPv6 address", false},
      {"http://a b/", "invalid domain character", false},
      {"http://a%25b/", "invalid domain character", false},
      {"sc://a^b/", "invalid domain character", false},
      {"http://xn--a.com/", "invalid international domain name", false},
      {"http://a\xE2\x80\x8D" "b\xC3\xA9/", "invalid international domain name", false},
      {"http://\xD7\x90" "a.com/", "invalid international domain name", false},  // mixed directions
      {"http://\xEF\xBC\x85" "41.com/", "invalid domain character", false},  // a full-width "%" maps to "%"
  };
  for (const auto& c : cases) {
    auto url = parse_url(c.input);
    ASSERT_EQ(url.ok(), c.ok) << c.input << " -> " << (url.ok() ? url->href() : url.error());
    EXPECT_EQ(url.ok() ? url->href() : url.error(), c.href_or_error) << c.input;
  }
}

TEST(Url, ResolvesAgainstABase) {
  auto base = parse_url("http://a/b/c/d;p?q");
  ASSERT_TRUE(base.ok());
  const std::pair<const char*, const char*> cases[] = {
      {"g", "http://a/b/c/g"},        {"./g", "http://a/b/c/g"},     {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},           {"//g", "http://g/"},          {"?y", "http://a/b/c/d;p?y"},
      {"#s", "http://a/b/c/d;p?q#s"}, {"..", "http://a/b/"},         {"../../../g", "http://a/g"},
      {"https:g", "https://g/"},      {"http:g", "http://a/b/c/g"},  {"", "http://a/b/c/d;p?q"},
  };
  for (auto [input, expected] : cases) {
    auto url = parse_url(input, &*base);
    ASSERT_TRUE(url.ok()) << input << ": " << url.error();
    EXPECT_EQ(url->href(), expected) << input;
  }
  auto opaque = parse_url("mailto:x@y");
  ASSERT_TRUE(opaque.ok());
  auto relative = parse_url("z", &*opaque);
  ASSERT_FALSE(relative.ok());
  EXPECT_EQ(relative.error(), "relative URL with a cannot-be-a-base base");
}

TEST(Url, KnowsSchemesHostsAndPorts) {
  auto https = parse_url("https://h:443/");
  ASSERT_TRUE(https.ok());
  EXPECT_FALSE(https->port.has_value());
  EXPECT_EQ(https->port_or_default(), 443);
  auto odd = parse_url("https://h:8443/");
  EXPECT_EQ(odd->port_or_default(), 8443);
  auto opaque = parse_url("localhost:8080");
  EXPECT_FALSE(opaque->host.has_value());
  auto file = parse_url("file:///etc/hosts");
  ASSERT_TRUE(file->host.has_value());
  EXPECT_EQ(file->host->kind, Host::Kind::empty);
  auto v6 = parse_url("http://[::1]/");
  EXPECT_EQ(v6->host->kind, Host::Kind::ipv6);
  EXPECT_EQ(v6->host->text, "[::1]");
  auto v4 = parse_url("http://10.1/");
  EXPECT_EQ(v4->host->kind, Host::Kind::ipv4);
  EXPECT_EQ(v4->host->text, "10.0.0.1");
}

}  // namespace
}  // namespace velorn::http

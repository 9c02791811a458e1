#include "framework/html_preview.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace velorn::framework {
namespace {

TEST(HtmlPreview, ReadsTheDocumentFromTheFormTheWindowPosts) {
  using namespace std::string_literals;
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"html=%3Ch1%3EHi%3C%2Fh1%3E", "<h1>Hi</h1>"},
      {"html=a+b%2Bc", "a b+c"},
      // UTF-8 arrives as its bytes, each escaped.
      {"html=%E2%9C%93%0D%0A", "\xE2\x9C\x93\r\n"},
      // A NUL in the document stays, with what follows it.
      {"html=a%00b", "a\0b"s},
      {"other=1&html=x&html=y", "x"},
      {"html=", ""},
      {"html=100%", "100%"},
      {"html=%zz%4", "%zz%4"},
      {"xhtml=1", std::nullopt},
      {"html", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [body, html] : cases) EXPECT_EQ(html_preview_field(body), html) << body;
}

TEST(HtmlPreview, ServesTheDocumentSandboxedWithNoSourceOfScripts) {
  std::vector<std::string> directives;
  std::istringstream policy(kHtmlPreviewPolicy);
  for (std::string directive; std::getline(policy, directive, ';');) {
    directive.erase(0, directive.find_first_not_of(' '));
    directives.push_back(directive);
  }
  // Scripts fall back to default-src; nothing may widen it for them, and the bare sandbox grants nothing.
  EXPECT_NE(std::find(directives.begin(), directives.end(), "default-src 'none'"), directives.end());
  EXPECT_NE(std::find(directives.begin(), directives.end(), "sandbox"), directives.end());
  for (const auto& directive : directives) {
    EXPECT_FALSE(directive.starts_with("script-src") || directive.starts_with("worker-src") ||
                 directive.starts_with("connect-src") || directive.starts_with("frame-src") || directive.starts_with("child-src"))
        << directive;
  }
}

}  // namespace
}  // namespace velorn::framework

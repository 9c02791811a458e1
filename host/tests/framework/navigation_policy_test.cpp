/*
 * Checks the two navigation rules with tables of addresses. is_same_origin compares an address
 * with the application's origin, and may_navigate_to adds to that a special rule for the preview
 * address.
 */
#include "framework/navigation_policy.h"

#include <gtest/gtest.h>

namespace velorn::framework {
namespace {

// Comparing text prefixes would not do: localhost.evil.example and localhost:8080 both begin with
// the origin's text and must be refused. The scheme matches in any letter case, and text that is
// no URI matches nothing.
TEST(NavigationPolicy, SameOriginMeansSameSchemeHostAndPort) {
  const std::string origin = "velorn-app://localhost";
  const std::pair<const char*, bool> cases[] = {
      {"velorn-app://localhost", true},
      {"velorn-app://localhost/", true},
      {"velorn-app://localhost/index.html#/workspace/1", true},
      {"VELORN-APP://localhost/assets/x.js", true},
      {"velorn-app://localhost.evil.example/", false},
      {"velorn-app://localhost:8080/", false},
      {"velorn-app://other/", false},
      {"velorn-apps://localhost/", false},
      {"https://localhost/", false},
      {"file:///etc/hostname", false},
      {"about:blank", false},
      {"data:text/html,x", false},
      {"", false},
      {"not a uri", false},
  };
  for (const auto& [uri, same] : cases) EXPECT_EQ(is_same_origin(uri, origin), same) << uri;
}

TEST(NavigationPolicy, ReachesThePreviewAddressOnlyByAForm) {
  const std::string origin = "velorn-app://localhost";
  // Each row holds the address, whether a form leads there, and whether it is allowed. A query, a
  // fragment or a capitalised scheme does not disguise the preview address, while a trailing slash
  // makes it a different path. A form opens no other origin.
  const std::tuple<const char*, bool, bool> cases[] = {
      {"velorn-app://localhost/preview", true, true},
      {"velorn-app://localhost/preview", false, false},
      {"velorn-app://localhost/preview?x=1#top", false, false},
      {"VELORN-APP://localhost/preview", false, false},
      {"velorn-app://localhost/preview/", false, true},
      {"velorn-app://localhost/index.html", false, true},
      {"velorn-app://localhost/index.html", true, true},
      {"https://example.com/preview", true, false},
      {"https://example.com/", true, false},
  };
  for (const auto& [uri, by_form, allowed] : cases) EXPECT_EQ(may_navigate_to(uri, by_form, origin), allowed) << by_form << " " << uri;
}

}  // namespace
}  // namespace velorn::framework

#include "framework/navigation_policy.h"

#include <gtest/gtest.h>

namespace velorn::framework {
namespace {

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

}  // namespace
}  // namespace velorn::framework

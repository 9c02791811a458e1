/*
 * Checks which proxy is chosen for a URL under a given set of environment variables. The variables
 * come from a map through a lookup function, so the cases need not change those of the process.
 * Two table tests look at the two parts of what proxy_for returns, the chosen address and the
 * names of the settings it had to skip, while a third passes host and list pairs directly to
 * is_proxy_exempt.
 */
#include <gtest/gtest.h>

#include <map>

#include "http/proxy_env.h"

namespace velorn::http {
namespace {

using Env = std::map<std::string, std::string>;

// The returned function holds its own copy of the map, so it stays valid after env is gone. A
// missing name gives nullopt but a variable set to an empty text gives that text; the "cgi, empty"
// case depends on the difference.
EnvironmentLookup lookup(const Env& env) {
  return [env](const char* name) -> std::optional<std::string> {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
}

// One row of the table; a proxy of nullopt means that no proxy may be chosen.
struct ProxyCase {
  const char* label;
  Env env;
  const char* url;
  std::optional<std::string> proxy;
};

TEST(ProxyFromEnvironment, PicksTheVariableOfTheSchemeThenAllProxy) {
  const ProxyCase cases[] = {
      {"nothing set", {}, "http://api.test/", std::nullopt},
      {"http", {{"HTTP_PROXY", "http://p:3128"}}, "http://api.test/", "http://p:3128"},
      {"http does not serve https", {{"HTTP_PROXY", "http://p:3128"}}, "https://api.test/", std::nullopt},
      {"https", {{"HTTPS_PROXY", "https://sp:8443"}}, "https://api.test/", "https://sp:8443"},
      {"upper case first", {{"HTTP_PROXY", "http://upper:1"}, {"http_proxy", "http://lower:2"}}, "http://a.test/", "http://upper:1"},
      {"lower case", {{"http_proxy", "http://lower:2"}}, "http://a.test/", "http://lower:2"},
      {"empty upper case", {{"HTTP_PROXY", ""}, {"http_proxy", "http://lower:2"}}, "http://a.test/", "http://lower:2"},
      {"all proxy", {{"ALL_PROXY", "http://all:9"}}, "https://a.test/", "http://all:9"},
      {"all proxy lower", {{"all_proxy", "http://all:9"}}, "http://a.test/", "http://all:9"},
      {"scheme wins over all", {{"ALL_PROXY", "http://all:9"}, {"https_proxy", "http://s:1"}}, "https://a.test/", "http://s:1"},
      {"no scheme means http", {{"HTTP_PROXY", "p.local:8080"}}, "http://a.test/", "http://p.local:8080"},
      {"default port", {{"HTTP_PROXY", "http://p.local"}}, "http://a.test/", "http://p.local:80"},
      {"credentials kept", {{"HTTP_PROXY", "http://u%40x:p@p:1"}}, "http://a.test/", "http://u%40x:p@p:1"},
      {"unusable value", {{"HTTP_PROXY", "socks5://p:1"}, {"ALL_PROXY", "http://all:9"}}, "http://a.test/", "http://all:9"},
      {"cgi", {{"REQUEST_METHOD", "GET"}, {"HTTP_PROXY", "http://p:1"}, {"ALL_PROXY", "http://a:2"}}, "http://a.test/", std::nullopt},
      {"cgi, empty", {{"REQUEST_METHOD", ""}, {"HTTPS_PROXY", "http://p:1"}}, "https://a.test/", std::nullopt},
      {"exempted", {{"HTTP_PROXY", "http://p:1"}, {"NO_PROXY", "a.test"}}, "http://a.test/", std::nullopt},
      {"exempted lower", {{"HTTP_PROXY", "http://p:1"}, {"no_proxy", "a.test"}}, "http://a.test/", std::nullopt},
      {"not exempted", {{"HTTP_PROXY", "http://p:1"}, {"NO_PROXY", "b.test"}}, "http://a.test/", "http://p:1"},
  };
  for (const auto& c : cases) {
    auto url = parse_url(c.url);
    ASSERT_TRUE(url.ok());
    EXPECT_EQ(proxy_for(*url, lookup(c.env)).address, c.proxy) << c.label;
  }
}

TEST(ProxyFromEnvironment, NamesTheSettingsItPassedOver) {
  struct Case {
    const char* label;
    Env env;
    // The names as they were spelled in the environment, with the variable of the scheme before
    // the one for all schemes.
    std::vector<std::string> unusable;
  };
  // A skipped setting is named even when a later one turns out usable. An exempt host or a set
  // REQUEST_METHOD gives an empty list, although the setting itself is just as unusable.
  const Case cases[] = {
      {"socks", {{"HTTPS_PROXY", "socks5://p:1080"}}, {"HTTPS_PROXY"}},
      {"bad host", {{"https_proxy", "http://[bad"}}, {"https_proxy"}},
      {"both", {{"HTTPS_PROXY", "socks5://p:1"}, {"all_proxy", "ftp://p:2"}}, {"HTTPS_PROXY", "all_proxy"}},
      {"then a usable one", {{"HTTPS_PROXY", "socks5://p:1"}, {"ALL_PROXY", "http://all:9"}}, {"HTTPS_PROXY"}},
      {"usable", {{"HTTPS_PROXY", "http://p:1"}}, {}},
      {"exempted host", {{"HTTPS_PROXY", "socks5://p:1"}, {"NO_PROXY", "a.test"}}, {}},
      {"cgi", {{"REQUEST_METHOD", "GET"}, {"HTTPS_PROXY", "socks5://p:1"}}, {}},
  };
  auto url = parse_url("https://a.test/");
  ASSERT_TRUE(url.ok());
  for (const auto& c : cases) EXPECT_EQ(proxy_for(*url, lookup(c.env)).unusable_settings, c.unusable) << c.label;
}

TEST(ProxyFromEnvironment, NoProxyMatchesHostsDomainsAndAddresses) {
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"example.com", "example.com", true},
      {"api.example.com", "example.com", true},
      {"api.example.com", ".example.com", true},
      {"example.com", ".example.com", true},
      {"api.example.com", "*.example.com", true},
      {"badexample.com", "example.com", false},
      {"example.com.evil", "example.com", false},
      {"anything", "*", true},
      {"anything", " other , * ", true},
      {"API.Example.COM", "example.com", true},
      {"127.0.0.1", "127.0.0.1", true},
      {"127.0.0.1", "127.0.0.0/8", true},
      {"10.1.2.3", "10.0.0.0/16", false},
      {"10.0.2.3", "10.0.0.0/16", true},
      {"[::1]", "::1", true},
      {"[::1]", "[::1]", true},
      {"[2001:db8::5]", "2001:db8::/32", true},
      {"[2001:db9::5]", "2001:db8::/32", false},
      {"127.0.0.1", "localhost", false},
      {"example.com", "", false},
      {"example.com", ",,", false},
  };
  for (auto [host, list, exempt] : cases) EXPECT_EQ(is_proxy_exempt(host, list), exempt) << host << " in " << list;
}

}  // namespace
}  // namespace velorn::http

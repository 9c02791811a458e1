#include "framework/acl.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "framework/command_router.h"
#include "lib/permissions.h"

namespace velorn::framework {
namespace {

TEST(PermissionTable, GrantsExactly116CommandsToTheMainWindowOnly) {
  const Acl acl = lib::permission_table();
  std::set<std::string> distinct;
  for (const auto& grant : acl.grants()) {
    distinct.insert(grant.command);
    EXPECT_EQ(grant.window_pattern, "main") << grant.command;
  }
  EXPECT_EQ(distinct.size(), 116u);
  EXPECT_EQ(acl.grants().size(), 116u);
}

TEST(PermissionTable, AllowsAndRefusesByCommandAndWindow) {
  const Acl acl = lib::permission_table();
  struct Case {
    const char* window;
    const char* command;
    bool allowed;
  };
  const Case cases[] = {
      {"main", "app_info", true},
      {"main", "http_send", true},
      {"main", "secure_store_delete", true},
      {"main", "carry_file_approvals", true},
      {"main", "plugin:sql|load", true},
      {"main", "plugin:sql|execute", true},
      {"main", "plugin:sql|execute_all", true},
      {"main", "plugin:window|show", true},
      {"main", "plugin:window|is_visible", true},
      {"main", "plugin:deep-link|get_current", true},
      {"main", "plugin:opener|open_url", true},
      {"main", "plugin:process|restart", true},
      {"main", "plugin:updater|download_and_install", true},
      {"main", "plugin:sql|close", false},
      {"main", "plugin:dialog|message", false},
      {"main", "plugin:dialog|open", false},
      {"main", "plugin:process|exit", false},
      {"main", "plugin:window|close", false},
      {"main", "plugin:window|set_title", false},
      {"main", "plugin:opener|open_path", false},
      {"main", "App_info", false},
      {"other", "app_info", false},
      {"", "plugin:window|show", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(acl.allows(c.window, c.command), c.allowed) << c.window << " " << c.command;
  }
}

TEST(PermissionTable, OpenUrlScope) {
  const Acl acl = lib::permission_table();
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://example.com", true},
      {"https://example.com/docs/page?x=1", true},
      {"https://example.com:8443/path", true},
      {"http://localhost/", true},
      {"http://localhost:1234/callback?code=1", true},
      {"http://127.0.0.1:65000/", true},
      {"http://127.0.0.1/x", true},
      {"http://example.com/", false},
      {"http://localhost.example.com/", false},
      {"http://127.0.0.2/", false},
      {"mailto:someone@example.com", false},
      {"tel:+123456", false},
      {"file:///etc/passwd", false},
      {"not a url", false},
  };
  for (const auto& c : cases) EXPECT_EQ(acl.openable_url(c.url).has_value(), c.allowed) << c.url;
}

// What is opened is the URL as the check read it: a text that a browser would read as another host
// is handed on in the form that names the host that was checked.
TEST(PermissionTable, OpensTheUrlAsChecked) {
  const Acl acl = lib::permission_table();
  struct Case {
    const char* url;
    const char* opened;
  };
  const Case cases[] = {
      {"http://evil.test\\@localhost/", "http://evil.test%5C@localhost/"},
      {"http://localhost:1234/callback?code=1", "http://localhost:1234/callback?code=1"},
      {"https://example.com/a b", "https://example.com/a%20b"},
      {"https://ex%61mple.com/docs#part", "https://example.com/docs#part"},
      // Escaped separators inside values stay escaped: an authorization URL whose callback has its
      // own query, and a state, scope and client id holding `&`, `=` and `+`.
      {"https://id.example.com/authorize?response_type=code&client_id=app%3Done&redirect_uri=http%3A%2F%2F127.0.0.1%3A5000%2Fcb%3Fa%3D1%26b%3D2&scope=read+write%2Bmore&state=x%26y%3Dz%2B1",
       "https://id.example.com/authorize?response_type=code&client_id=app%3Done&redirect_uri=http%3A%2F%2F127.0.0.1%3A5000%2Fcb%3Fa%3D1%26b%3D2&scope=read+write%2Bmore&state=x%26y%3Dz%2B1"},
      {"https://example.com/files/a%2Fb%3Fc/x#sec%23tion%26more", "https://example.com/files/a%2Fb%3Fc/x#sec%23tion%26more"},
  };
  for (const auto& c : cases) EXPECT_EQ(acl.openable_url(c.url), std::optional<std::string>(c.opened)) << c.url;
}

TEST(Acl, RefusalText) {
  EXPECT_EQ(Acl::refusal("plugin:sql|close"), "Command plugin:sql|close not allowed by ACL");
  EXPECT_EQ(CommandRouter::not_found("App_info"), "Command App_info not found");
}

}  // namespace
}  // namespace velorn::framework

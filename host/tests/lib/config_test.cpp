#include "lib/config.h"

#include <gtest/gtest.h>

namespace velorn::lib {
namespace {

TEST(UpdatesEnabled, OnlyForANonBlankStringKey) {
  struct Case {
    const char* name;
    Json settings;
    bool enabled;
  };
  const Case cases[] = {
      {"no updater entry", Json{{"deep-link", Json::object()}}, false},
      {"settings not an object", Json::array(), false},
      {"updater not an object", Json{{"updater", "key"}}, false},
      {"no pubkey", Json{{"updater", {{"endpoints", Json::array()}}}}, false},
      {"pubkey a number", Json{{"updater", {{"pubkey", 42}}}}, false},
      {"pubkey null", Json{{"updater", {{"pubkey", nullptr}}}}, false},
      {"pubkey empty", Json{{"updater", {{"pubkey", ""}}}}, false},
      {"pubkey spaces", Json{{"updater", {{"pubkey", "   "}}}}, false},
      {"pubkey tabs and newlines", Json{{"updater", {{"pubkey", "\t\n \r"}}}}, false},
      {"pubkey unicode spaces", Json{{"updater", {{"pubkey", "\u00a0\u2003"}}}}, false},
      {"pubkey valid", Json{{"updater", {{"pubkey", "dW50cnVzdGVkIGNvbW1lbnQ6"}}}}, true},
      {"pubkey padded", Json{{"updater", {{"pubkey", "  key  "}}}}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(updates_enabled(c.settings), c.enabled) << c.name;
}

TEST(GeneratedContext, DescribesTheApplicationAndItsWindow) {
  const auto context = generated_context();
  EXPECT_EQ(context.product_name, "Velorn");
  EXPECT_EQ(context.version, "0.11.4");
  EXPECT_EQ(context.identifier.size(), 25u);
  ASSERT_EQ(context.windows.size(), 1u);
  const auto& window = context.windows.front();
  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.title, "Velorn");
  EXPECT_EQ(window.width, 1280);
  EXPECT_EQ(window.height, 800);
  EXPECT_EQ(window.min_width, 1024);
  EXPECT_EQ(window.min_height, 640);
  EXPECT_TRUE(window.center);
  EXPECT_FALSE(window.visible);
  EXPECT_TRUE(window.drag_drop);
  EXPECT_EQ(context.icon.width, 32);
  EXPECT_EQ(context.icon.height, 32);
  EXPECT_EQ(context.icon.rgba.size(), 4096u);
  EXPECT_EQ(context.plugins["deep-link"]["desktop"]["schemes"], Json::array({"velorn"}));
  EXPECT_EQ(context.plugins["updater"]["endpoints"][0], context.api_origin + "/updates/latest.json");
}

TEST(ContentSecurityPolicy, ListsItsDirectivesInOrder) {
  EXPECT_EQ(content_security_policy("http://127.0.0.1:4137"),
            "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; "
            "connect-src 'self' http://127.0.0.1:4137 http://127.0.0.1:4000 http://localhost:4000 ipc: "
            "http://ipc.localhost; style-src 'self' 'unsafe-inline'; font-src 'self'; img-src 'self' data: blob:");
}

TEST(ContentSecurityPolicy, NamesTheDevelopmentOriginsOnlyForABuildThatTalksToThisComputer) {
  struct Case {
    const char* api_origin;
    bool development;
  };
  for (const auto& c : {Case{"http://127.0.0.1:4000", true}, Case{"http://127.1.2.3:4100", true}, Case{"http://[::1]:4000", true},
                        Case{"https://api.example.com", false}, Case{"http://localhost.example.com:4000", false},
                        Case{"https://127.0.0.1.example.com", false}}) {
    SCOPED_TRACE(c.api_origin);
    const auto policy = content_security_policy(c.api_origin);
    EXPECT_NE(policy.find(std::string("connect-src 'self' ") + c.api_origin), std::string::npos);
    EXPECT_EQ(policy.find("http://127.0.0.1:4000 http://localhost:4000") != std::string::npos, c.development);
    EXPECT_NE(policy.find(" ipc: http://ipc.localhost;"), std::string::npos);
  }
}

}  // namespace
}  // namespace velorn::lib

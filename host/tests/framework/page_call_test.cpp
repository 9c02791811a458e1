#include "framework/page_call.h"

#include <gtest/gtest.h>

namespace velorn::framework {
namespace {

TEST(PageCall, ReadsTheCommandAndItsArguments) {
  auto call = read_page_call(R"({"command":"app_info","args":{"key":"caf\u00e9 \ud83d\ude00"}})");
  ASSERT_TRUE(call.ok()) << call.error();
  EXPECT_EQ(call->command, "app_info");
  EXPECT_EQ(call->args["key"], "caf\xC3\xA9 \xF0\x9F\x98\x80");  // a paired surrogate is one character
  auto without_args = read_page_call(R"({"command":"app_info"})");
  ASSERT_TRUE(without_args.ok());
  EXPECT_EQ(without_args->args, Json::object());
}

TEST(PageCall, RefusesMalformedCallsWithTheirReason) {
  const std::string lone_surrogate =
      "A call holds a lone surrogate (half of a UTF-16 pair), which is not valid Unicode text";
  const std::pair<const char*, std::string> cases[] = {
      {R"({"command":"secure_store_set","args":{"key":"k","value":"\ud800"}})", lone_surrogate},
      {R"({"command":"secure_store_set","args":{"key":"\udc00x"}})", lone_surrogate},
      {R"({"command":"app_\udbff"})", lone_surrogate},
      {R"({"command":7})", "A call names its command as a string"},
      {R"({"args":{}})", "A call names its command as a string"},
      {R"(["app_info"])", "A call names its command as a string"},
      {R"({"command":"app_info","args":[1]})", "A call passes its arguments as one object"},
      {"", "A call could not be read as JSON"},
      {R"({"command":"app_info")", "A call could not be read as JSON"},
  };
  for (const auto& [text, error] : cases) {
    auto call = read_page_call(text);
    ASSERT_FALSE(call.ok()) << text;
    EXPECT_EQ(call.error(), error) << text;
  }
}

}  // namespace
}  // namespace velorn::framework

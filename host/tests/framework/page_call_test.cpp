/*
 * Tests read_page_call, which parses a call's JSON text, compares its key with the main frame's
 * and returns either the command with its arguments or the reason for refusing. The helper keyed
 * adds the right key, so that a malformed call is refused for its own defect and not for a missing
 * key.
 */
#include "framework/page_call.h"

#include <gtest/gtest.h>

namespace velorn::framework {
namespace {

constexpr std::string_view kKey = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// A call's text with the main frame's key added.
std::string keyed(std::string_view text) {
  // Replaces the closing brace with a key member and a new brace: {"command":"app_info"} becomes
  // {"command":"app_info","key":"0123..."}. The text must therefore end in a brace and already
  // hold a member, or the added comma would break the JSON.
  return std::string(text.substr(0, text.size() - 1)) + R"(,"key":")" + std::string(kKey) + R"("})";
}

TEST(PageCall, ReadsTheCommandAndItsArguments) {
  auto call = read_page_call(keyed(R"({"command":"app_info","args":{"key":"caf\u00e9 \ud83d\ude00"}})"), kKey);
  ASSERT_TRUE(call.ok()) << call.error();
  EXPECT_EQ(call->command, "app_info");
  EXPECT_EQ(call->args["key"], "caf\xC3\xA9 \xF0\x9F\x98\x80");  // a paired surrogate is one character
  auto without_args = read_page_call(keyed(R"({"command":"app_info"})"), kKey);
  ASSERT_TRUE(without_args.ok());
  // Missing arguments read as an empty object, not as null.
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
      {R"(["app_info"])", "Calls are accepted only from the application's main frame"},
      {R"({"command":"app_info","args":[1]})", "A call passes its arguments as one object"},
      {"", "A call could not be read as JSON"},
      {R"({"command":"app_info")", "A call could not be read as JSON"},
  };
  for (const auto& [text, error] : cases) {
    // Only a complete object can take the key; the array, the cut-off object and the empty text go
    // in as they are. Reading text[0] of the empty text is fine, as it gives the terminating zero.
    auto call = read_page_call(text[0] == '{' && std::string_view(text).ends_with("}") ? keyed(text) : std::string(text), kKey);
    ASSERT_FALSE(call.ok()) << text;
    EXPECT_EQ(call.error(), error) << text;
  }
}

TEST(PageCall, RefusesCallsWithoutTheMainFramesKey) {
  const std::string refused = "Calls are accepted only from the application's main frame";
  std::string other_key(kKey);
  // Changes the final f, giving a key of the right length that differs in one character.
  other_key.back() = 'e';
  // The key is in turn missing, empty, a number, one character off, one character too long and one
  // too short, so a partial match is not enough.
  const std::string cases[] = {
      R"({"command":"app_info","args":{}})",
      R"({"command":"app_info","args":{},"key":""})",
      R"({"command":"app_info","args":{},"key":7})",
      R"({"command":"app_info","args":{},"key":")" + other_key + R"("})",
      R"({"command":"app_info","args":{},"key":")" + std::string(kKey) + R"(0"})",
      R"({"command":"app_info","args":{},"key":")" + std::string(kKey.substr(1)) + R"("})",
  };
  for (const auto& text : cases) {
    auto call = read_page_call(text, kKey);
    ASSERT_FALSE(call.ok()) << text;
    EXPECT_EQ(call.error(), refused) << text;
  }
  // A host without a key accepts nothing.
  EXPECT_FALSE(read_page_call(R"({"command":"app_info","key":""})", "").ok());
}

}  // namespace
}  // namespace velorn::framework

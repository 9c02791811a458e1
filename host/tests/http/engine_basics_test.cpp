#include <gtest/gtest.h>

#include "engine_harness.h"
#include "test_server.h"

namespace velorn::testing {
namespace {

TEST(EngineBasics, AnswersAPlainGetWithTheWholeResponse) {
  TestServer server([](const ReceivedRequest&, Connection& c) {
    c.write(http_response(200, "OK", {{"Content-Type", "application/json"}, {"X-Multi", "a"}, {"Set-Cookie", "s=1"}, {"x-multi", "b"}},
                          R"({"hello":"world"})"));
  });
  EngineHarness engine;
  auto spec = make_spec("http://127.0.0.1:" + std::to_string(server.port()));
  Json answer = engine.send(spec);
  ASSERT_TRUE(answer["ok"].get<bool>()) << answer.dump();
  const Json& r = answer["response"];
  EXPECT_EQ(r["status"], 200);
  EXPECT_EQ(r["statusText"], "OK");
  EXPECT_EQ(r["httpVersion"], "HTTP/1.1");
  EXPECT_EQ(body_of(answer), R"({"hello":"world"})");
  EXPECT_EQ(r["finalUrl"], server.url("/"));
  std::cerr << answer.dump() << "\n";
  auto seen = server.requests().at(0);
  for (auto& [n, v] : seen.headers) std::cerr << n << ": " << v << "\n";
}

}  // namespace
}  // namespace velorn::testing

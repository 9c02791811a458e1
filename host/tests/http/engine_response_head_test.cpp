#include <gtest/gtest.h>

#include "engine_harness.h"
#include "test_certificates.h"
#include "test_server.h"

namespace velorn::testing {
namespace {

// "/<anything>" answers with the raw head named by the path, then "body".
void raw_heads(const ReceivedRequest& r, Connection& c) {
  static const std::vector<std::pair<std::string, std::string>> heads = {
      {"/http10", "HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\n"},
      {"/http11", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n"},
      {"/claims-h2", "HTTP/2 200\r\nContent-Length: 4\r\n\r\n"},
      {"/claims-h2.0", "HTTP/2.0 200 OK\r\nContent-Length: 4\r\n\r\n"},
      {"/same-lengths", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nContent-Length: 4\r\n\r\n"},
      {"/same-length-list", "HTTP/1.1 200 OK\r\nContent-Length: 4, 4\r\n\r\n"},
      {"/conflicting-lengths", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 4\r\n\r\n"},
      {"/conflicting-length-list", "HTTP/1.1 200 OK\r\nContent-Length: 4, 2\r\n\r\n"},
  };
  for (const auto& [path, head] : heads) {
    if (r.target == path) {
      c.write(head + "body");
      c.close_after_reply();
      return;
    }
  }
  c.write(http_response(404, "Not Found", {}, ""));
}

TEST(EngineResponseHead, TheVersionIsTheConnectionsProtocolWhateverTheStatusLineClaims) {
  const std::pair<const char*, const char*> cases[] = {
      {"/http10", "HTTP/1.0"},
      {"/http11", "HTTP/1.1"},
      // An HTTP/1 connection stays HTTP/1.1 when the server writes a newer version into its line.
      {"/claims-h2", "HTTP/1.1"},
      {"/claims-h2.0", "HTTP/1.1"},
  };
  TestServer plain(raw_heads);
  TestServer secure(raw_heads, test_certificates().server);
  EngineHarness engine;
  for (const TestServer* server : {&plain, &secure}) {
    for (const auto& [path, version] : cases) {
      Json spec = make_spec(server->url(path));
      spec["verifySsl"] = false;
      Json answer = engine.send(spec);
      ASSERT_TRUE(answer["ok"].get<bool>()) << path << answer.dump();
      EXPECT_EQ(answer["response"]["httpVersion"], version) << server->url(path);
      EXPECT_EQ(body_of(answer), "body") << path;
    }
  }
}

TEST(EngineResponseHead, ConflictingContentLengthsFailTheResponse) {
  TestServer server(raw_heads);
  EngineHarness engine;
  for (const char* path : {"/same-lengths", "/same-length-list"}) {
    Json answer = engine.send(make_spec(server.url(path)));
    ASSERT_TRUE(answer["ok"].get<bool>()) << path << answer.dump();
    EXPECT_EQ(body_of(answer), "body") << path;
  }
  for (const char* path : {"/conflicting-lengths", "/conflicting-length-list"}) {
    Json answer = engine.send(make_spec(server.url(path)));
    ASSERT_FALSE(answer["ok"].get<bool>()) << path << answer.dump();
    EXPECT_EQ(answer["error"]["kind"], "other") << answer.dump();
    EXPECT_NE(answer["error"]["message"].get<std::string>().find("conflicting Content-Length"), std::string::npos)
        << answer.dump();
  }
}

TEST(EngineResponseHead, AHeaderTooLargeToReadIsNamedAsSuch) {
  const std::string big(100 * 1024, 'h');
  TestServer server([&big](const ReceivedRequest&, Connection& c) {
    c.write("HTTP/1.1 200 OK\r\nX-Big: " + big + "\r\nContent-Length: 2\r\n\r\nok");
  });
  EngineHarness engine;
  Json answer = engine.send(make_spec(server.url("/")));
  ASSERT_FALSE(answer["ok"].get<bool>()) << answer.dump().substr(0, 300);
  EXPECT_EQ(answer["error"]["kind"], "other");
  const std::string message = answer["error"]["message"];
  EXPECT_EQ(message.find("Out of memory"), std::string::npos) << message;
  EXPECT_NE(message.find("response header is too large: one header line may hold at most 100 KB"), std::string::npos) << message;
}

// "/away" redirects to "/dest", "/away-with-fragment" to "/dest#theirs".
void redirects(const ReceivedRequest& r, Connection& c) {
  if (r.target == "/away") {
    c.write(http_response(302, "Found", {{"Location", "/dest"}}, ""));
  } else if (r.target == "/away-with-fragment") {
    c.write(http_response(302, "Found", {{"Location", "/dest#theirs"}}, ""));
  } else {
    c.write(http_response(200, "OK", {}, r.target));
  }
}

TEST(EngineResponseHead, TheFinalUrlKeepsTheRequestsFragmentUnlessTheRedirectGivesOne) {
  TestServer server(redirects);
  EngineHarness engine;
  const std::pair<std::string, std::string> cases[] = {
      {"/away#mine", "/dest#mine"},
      {"/away-with-fragment#mine", "/dest#theirs"},
      {"/away", "/dest"},
  };
  for (const auto& [path, final_path] : cases) {
    Json answer = engine.send(make_spec(server.url(path)));
    ASSERT_TRUE(answer["ok"].get<bool>()) << answer.dump();
    EXPECT_EQ(answer["response"]["finalUrl"], server.url(final_path)) << path;
    EXPECT_EQ(body_of(answer), "/dest") << path;  // the fragment never goes on the wire
  }
}

}  // namespace
}  // namespace velorn::testing

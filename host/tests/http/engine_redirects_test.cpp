#include <gtest/gtest.h>

#include "engine_harness.h"
#include "test_server.h"

namespace velorn::testing {
namespace {

// "/hop/<n>/<status>" redirects with <status> to "/hop/<n-1>/<status>" until n is 0, which answers
// 200 with the method and body it received. "/to?<url>" redirects to <url> with 302.
void redirector(const ReceivedRequest& r, Connection& c) {
  if (r.target.starts_with("/to?")) {
    c.write(http_response(302, "Found", {{"Location", r.target.substr(4)}}, ""));
    return;
  }
  if (r.target == "/no-location") {
    c.write(http_response(302, "Found", {}, "stay"));
    return;
  }
  int n = 0, status = 302;
  std::sscanf(r.target.c_str(), "/hop/%d/%d", &n, &status);
  if (n == 0) {
    c.write(http_response(200, "OK", {}, r.method + " " + r.body));
    return;
  }
  // Relative Location, and a body that must not be read.
  std::string location = "../" + std::to_string(n - 1) + "/" + std::to_string(status);
  c.write(http_response(status, "Redirect", {{"Location", location}}, "redirect body"));
}

struct RedirectCase {
  const char* label;
  std::string method;
  int hops;
  int status;
  bool follow;
  std::uint64_t max;
  Json expected;  // ok: [status, received method and body, final hop]; failure: kind
};

TEST(EngineRedirects, FollowsWithinTheLimitAndChangesMethodsAsRedirectsAsk) {
  TestServer server(redirector);
  EngineHarness engine;
  const RedirectCase cases[] = {
      {"not followed", "GET", 1, 302, false, 10, Json::array({302, "redirect body", 1})},
      {"limit 0", "GET", 1, 302, true, 0, "too_many_redirects"},
      {"one over the limit", "GET", 2, 302, true, 1, "too_many_redirects"},
      {"at the limit", "GET", 2, 302, true, 2, Json::array({200, "GET ", 0})},
      {"303 turns POST into GET", "POST", 1, 303, true, 5, Json::array({200, "GET ", 0})},
      {"303 turns PUT into GET", "PUT", 1, 303, true, 5, Json::array({200, "GET ", 0})},
      {"302 turns POST into GET", "POST", 1, 302, true, 5, Json::array({200, "GET ", 0})},
      {"301 keeps PUT", "PUT", 1, 301, true, 5, Json::array({200, "PUT payload", 0})},
      {"307 keeps POST and its body", "POST", 2, 307, true, 5, Json::array({200, "POST payload", 0})},
      {"308 keeps PATCH and its body", "PATCH", 1, 308, true, 5, Json::array({200, "PATCH payload", 0})},
  };
  for (const auto& c : cases) {
    std::string start = "/hop/" + std::to_string(c.hops) + "/" + std::to_string(c.status);
    Json spec = make_spec(server.url(start), c.method);
    spec["followRedirects"] = c.follow;
    spec["maxRedirects"] = c.max;
    if (c.method != "GET") spec["body"] = {{"kind", "text"}, {"text", "payload"}};
    Json answer = engine.send(spec);
    if (c.expected.is_string()) {
      EXPECT_EQ(answer["error"]["kind"], c.expected) << c.label << ": " << answer.dump();
      EXPECT_TRUE(answer["error"]["message"].get<std::string>().starts_with("error following redirect for url (")) << c.label;
      continue;
    }
    ASSERT_TRUE(answer["ok"].get<bool>()) << c.label << ": " << answer.dump();
    EXPECT_EQ(answer["response"]["status"], c.expected[0]) << c.label;
    EXPECT_EQ(body_of(answer), c.expected[1]) << c.label;
    std::string final_path = "/hop/" + std::to_string(c.expected[2].get<int>()) + "/" + std::to_string(c.status);
    EXPECT_EQ(answer["response"]["finalUrl"], server.url(final_path)) << c.label;
    const std::string received = c.expected[1];
    EXPECT_EQ(answer["response"]["finalMethod"], c.follow ? received.substr(0, received.find(' ')) : c.method) << c.label;
  }
}

TEST(EngineRedirects, DropsBodyHeadersWhenTheBodyIsDroppedAndCredentialsAcrossOrigins) {
  TestServer other(redirector);
  TestServer server(redirector);
  EngineHarness engine;
  Json same = make_spec(server.url("/hop/1/303"), "POST");
  same["headers"] = Json::parse(R"([{"name":"Authorization","value":"Bearer t"},{"name":"Content-Type","value":"text/plain"},
                                     {"name":"Cookie","value":"c=1"},{"name":"X-Keep","value":"k"}])");
  same["body"] = {{"kind", "text"}, {"text", "payload"}};
  ASSERT_TRUE(engine.send(same)["ok"].get<bool>());
  auto followed = server.requests().back();
  EXPECT_EQ(followed.method, "GET");
  EXPECT_EQ(followed.header("authorization"), "Bearer t");
  EXPECT_EQ(followed.header("x-keep"), "k");
  EXPECT_EQ(followed.header_count("content-type"), 0u);
  EXPECT_EQ(followed.header_count("content-length"), 0u);

  Json cross = make_spec(server.url("/to?" + other.url("/hop/0/302")));
  cross["headers"] = same["headers"];
  Json answer = engine.send(cross);
  ASSERT_TRUE(answer["ok"].get<bool>()) << answer.dump();
  EXPECT_EQ(answer["response"]["finalUrl"], other.url("/hop/0/302"));
  auto arrived = other.requests().back();
  EXPECT_EQ(arrived.header_count("authorization"), 0u);
  EXPECT_EQ(arrived.header_count("cookie"), 0u);
  EXPECT_EQ(arrived.header("x-keep"), "k");
}

TEST(EngineRedirects, DropsTheHeadersTheAuthAddedAcrossOriginsOnly) {
  TestServer other(redirector);
  TestServer server(redirector);
  EngineHarness engine;
  Json headers = Json::parse(R"([{"name":"X-API-Key","value":"secret-1"},{"name":"X-Keep","value":"k"}])");
  Json names = Json::parse(R"(["x-api-key"])");

  Json same = make_spec(server.url("/hop/1/302"));
  same["headers"] = headers;
  same["authHeaderNames"] = Json::parse(R"(["X-Api-Key"])");
  ASSERT_TRUE(engine.send(same)["ok"].get<bool>());
  EXPECT_EQ(server.requests().back().header("x-api-key"), "secret-1");

  Json cross = make_spec(server.url("/to?" + other.url("/hop/0/302")));
  cross["headers"] = headers;
  cross["authHeaderNames"] = names;
  Json answer = engine.send(cross);
  ASSERT_TRUE(answer["ok"].get<bool>()) << answer.dump();
  auto arrived = other.requests().back();
  EXPECT_EQ(arrived.header_count("x-api-key"), 0u);
  EXPECT_EQ(arrived.header("x-keep"), "k");

  // A header the user typed, with no auth behind it, goes where the request goes, as before.
  Json typed = make_spec(server.url("/to?" + other.url("/hop/0/302")));
  typed["headers"] = headers;
  ASSERT_TRUE(engine.send(typed)["ok"].get<bool>());
  EXPECT_EQ(other.requests().back().header("x-api-key"), "secret-1");
}

TEST(EngineRedirects, ReplaysAFileBodyOn307) {
  TestServer server(redirector);
  EngineHarness engine;
  std::string path = (engine.dir() / "body.bin").string();
  write_file(path, std::string(9000, 'r'));
  engine.uploads().approve(path, "row-1");
  Json spec = make_spec(server.url("/hop/2/307"), "POST");
  spec["body"] = {{"kind", "file"}, {"path", path}, {"rowId", "row-1"}};
  Json answer = engine.send(spec);
  ASSERT_TRUE(answer["ok"].get<bool>()) << answer.dump();
  EXPECT_EQ(body_of(answer), "POST " + std::string(9000, 'r'));
}

TEST(EngineRedirects, AnswersARedirectThatCannotBeFollowedAsItIs) {
  TestServer server(redirector);
  EngineHarness engine;
  Json missing = engine.send(make_spec(server.url("/no-location")));
  EXPECT_EQ(missing["response"]["status"], 302);
  EXPECT_EQ(body_of(missing), "stay");
  Json unparsable = engine.send(make_spec(server.url("/to?http://[bad")));
  EXPECT_EQ(unparsable["response"]["status"], 302);
  Json other_scheme = engine.send(make_spec(server.url("/to?ftp://127.0.0.1/x")));
  EXPECT_EQ(other_scheme["error"],
            Json({{"kind", "invalid_url"},
                  {"message", "error following redirect for url (ftp://127.0.0.1/x): the server redirected to an unsupported address"}}));
}

}  // namespace
}  // namespace velorn::testing

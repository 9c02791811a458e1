#include <gtest/gtest.h>

#include "engine_harness.h"
#include "test_server.h"

namespace velorn::testing {
namespace {

void reply_ok(const ReceivedRequest&, Connection& c) { c.write(http_response(200, "OK", {}, "ok")); }

TEST(EngineBasics, AnswersWithTheWholeResponse) {
  TestServer server([](const ReceivedRequest&, Connection& c) {
    c.write(http_response(200, "Fine", {{"Content-Type", "application/json"}, {"X-Multi", "a"}, {"Set-Cookie", "s=1"}, {"x-multi", "b"}},
                          R"({"hello":"world"})"));
  });
  EngineHarness engine;
  Json answer = engine.send(make_spec("http://127.0.0.1:" + std::to_string(server.port())));
  ASSERT_TRUE(answer["ok"].get<bool>()) << answer.dump();
  const Json& r = answer["response"];
  EXPECT_EQ(r["status"], 200);
  EXPECT_EQ(r["statusText"], "OK");  // the standard phrase, not the server's
  EXPECT_EQ(r["httpVersion"], "HTTP/1.1");
  EXPECT_EQ(r["headers"], Json::parse(R"([{"name":"content-type","value":"application/json"},
      {"name":"x-multi","value":"a"},{"name":"x-multi","value":"b"},{"name":"set-cookie","value":"s=1"},
      {"name":"content-length","value":"17"}])"));
  EXPECT_EQ(r["headersSize"], (12 + 16 + 4) + 2 * (7 + 1 + 4) + (10 + 3 + 4) + (14 + 2 + 4));
  EXPECT_EQ(body_of(answer), R"({"hello":"world"})");
  EXPECT_EQ(r["bodySize"], 17);
  EXPECT_EQ(r["finalUrl"], server.url("/"));
  double ttfb = r["timings"]["ttfbMs"], total = r["timings"]["totalMs"];
  EXPECT_GT(ttfb, 0.0);
  EXPECT_GE(total, ttfb);

  // Nothing but what the request says, plus the Host and the default Accept.
  auto seen = server.requests().at(0);
  EXPECT_EQ(seen.method, "GET");
  EXPECT_EQ(seen.target, "/");
  EXPECT_EQ(seen.headers, (HeaderPairs{{"Host", "127.0.0.1:" + std::to_string(server.port())}, {"accept", "*/*"}}));
}

TEST(EngineBasics, SendsTheMethodAndHeadersAsGiven) {
  TestServer server(reply_ok);
  EngineHarness engine;
  Json spec = make_spec(server.url("/p?q=1"), "patch");
  spec["headers"] = Json::parse(R"([{"name":"X-Trace","value":"one"},{"name":"Accept","value":"application/json"},
      {"name":"x-trace","value":"two"},{"name":"X-Accent","value":"caf\u00e9"},{"name":"X-Empty","value":""},
      {"name":"X-Tab","value":"a\tb"}])");
  ASSERT_TRUE(engine.send(spec)["ok"].get<bool>());
  Json custom = make_spec(server.url("/"), "PURGE");
  ASSERT_TRUE(engine.send(custom)["ok"].get<bool>());

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "patch");
  EXPECT_EQ(requests[0].target, "/p?q=1");
  EXPECT_EQ(requests[0].headers, (HeaderPairs{{"Host", "127.0.0.1:" + std::to_string(server.port())}, {"x-trace", "one"},
                                              {"accept", "application/json"}, {"x-trace", "two"}, {"x-accent", "caf\xC3\xA9"},
                                              {"x-empty", ""}, {"x-tab", "a\tb"}}));
  EXPECT_EQ(requests[1].method, "PURGE");
}

struct Refusal {
  std::string method;
  std::string url;
  Json headers;
  std::string kind;
  std::string message;
};

TEST(EngineBasics, RefusesBadRequestsBeforeSendingAnything) {
  TestServer server(reply_ok);
  std::string base = server.url("/");
  const Refusal cases[] = {
      {"GE T", base, Json::array(), "other", "Invalid method GE T"},
      {"", base, Json::array(), "other", "Invalid method "},
      {"GET", "http://", Json::array(), "invalid_url", "Invalid URL: empty host"},
      {"GET", "localhost:" + std::to_string(server.port()), Json::array(), "invalid_url", "Invalid URL: missing host"},
      {"GET", "/relative", Json::array(), "invalid_url", "Invalid URL: relative URL without a base"},
      {"GET", "http://127.0.0.1:99999/", Json::array(), "invalid_url", "Invalid URL: invalid port number"},
      {"GET", "http://1.2.3.999/", Json::array(), "invalid_url", "Invalid URL: invalid IPv4 address"},
      {"GET", "http://exa mple.com/", Json::array(), "invalid_url", "Invalid URL: invalid domain character"},
      {"GET", "file:///etc/passwd", Json::array(), "invalid_url", "Invalid URL: missing host"},
      {"GET", "ftp://127.0.0.1:" + std::to_string(server.port()) + "/f", Json::array(), "invalid_url",
       "builder error for url (ftp://127.0.0.1:" + std::to_string(server.port()) + "/f): URL scheme is not allowed"},
      {"GET", base, Json::parse(R"([{"name":"Bad Name","value":"x"}])"), "other", "Invalid header name: Bad Name"},
      {"GET", base, Json::parse(R"([{"name":"","value":"x"}])"), "other", "Invalid header name: "},
      {"GET", base, Json::parse(R"([{"name":"X-Ok","value":"a"},{"name":"X-Line","value":"a\nb"}])"), "other",
       "Invalid value for header X-Line"},
      {"GET", base, Json::parse(R"([{"name":"X-Del","value":"\u007f"}])"), "other", "Invalid value for header X-Del"},
  };
  EngineHarness engine;
  for (const auto& c : cases) {
    Json spec = make_spec(c.url, c.method);
    spec["headers"] = c.headers;
    Json answer = engine.send(spec);
    EXPECT_EQ(answer, Json({{"ok", false}, {"error", {{"kind", c.kind}, {"message", c.message}}}})) << c.url;
  }
  EXPECT_EQ(server.request_count(), 0u);
}

TEST(EngineBasics, TurnsUrlCredentialsIntoBasicAuthUnlessTheHeadersHaveOne) {
  TestServer server(reply_ok);
  EngineHarness engine;
  std::string with_credentials = "http://us%40er:p%C3%A4ss:x@127.0.0.1:" + std::to_string(server.port()) + "/a";
  Json answer = engine.send(make_spec(with_credentials));
  EXPECT_EQ(answer["response"]["finalUrl"], server.url("/a"));
  Json overridden = make_spec(with_credentials);
  overridden["headers"] = Json::parse(R"([{"name":"Authorization","value":"Bearer t"}])");
  engine.send(overridden);
  Json user_only = make_spec("http://alice@127.0.0.1:" + std::to_string(server.port()) + "/");
  engine.send(user_only);

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  // base64 of "us@er:päss:x"
  EXPECT_EQ(requests[0].header("authorization"), "Basic dXNAZXI6cMOkc3M6eA==");
  EXPECT_EQ(requests[1].header_count("authorization"), 1u);
  EXPECT_EQ(requests[1].header("authorization"), "Bearer t");
  EXPECT_EQ(requests[2].header("authorization"), "Basic YWxpY2U6");
}

TEST(EngineBasics, ReportsStatusTextsAndHeaderBytesAsThePageNeedsThem) {
  TestServer server([](const ReceivedRequest& r, Connection& c) {
    if (r.target == "/299") {
      c.write("HTTP/1.1 299 Whatever\r\nContent-Length: 0\r\n\r\n");
    } else if (r.target == "/teapot") {
      c.write("HTTP/1.1 418\r\nContent-Length: 0\r\n\r\n");
    } else {
      c.write("HTTP/1.1 200 OK\r\nX-Bytes: caf\xE9 \xC3\xA9\r\nContent-Length: 0\r\n\r\n");
    }
  });
  EngineHarness engine;
  Json unknown = engine.send(make_spec(server.url("/299")));
  EXPECT_EQ(unknown["response"]["status"], 299);
  EXPECT_EQ(unknown["response"]["statusText"], "");
  EXPECT_EQ(engine.send(make_spec(server.url("/teapot")))["response"]["statusText"], "I'm a teapot");
  Json bytes = engine.send(make_spec(server.url("/bytes")));
  EXPECT_EQ(header_of(bytes, "x-bytes"), "caf\xEF\xBF\xBD \xC3\xA9");
  // The replacement character counts as its three bytes.
  EXPECT_EQ(bytes["response"]["headersSize"], (7 + 9 + 4) + (14 + 1 + 4));
}

TEST(EngineBasics, HeadReadsNoBodyWhateverTheHeadersAnnounce) {
  TestServer server([](const ReceivedRequest& r, Connection& c) {
    c.write("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\nContent-Encoding: gzip\r\n\r\n");
    if (r.method != "HEAD") c.write(std::string(5000, 'x'));
  });
  EngineHarness engine;
  Json spec = make_spec(server.url("/"), "HEAD");
  for (const Json& body : {Json({{"kind", "none"}}), Json({{"kind", "text"}, {"text", "ignored"}})}) {
    spec["body"] = body;
    Json answer = engine.send(spec);
    ASSERT_TRUE(answer["ok"].get<bool>()) << answer.dump();
    EXPECT_EQ(answer["response"]["bodySize"], 0);
    EXPECT_EQ(header_of(answer, "content-length"), "5000");
  }
  EXPECT_EQ(server.requests().back().body, "");
}

TEST(EngineBasics, TakesTheLargestTimeOut) {
  TestServer server(reply_ok);
  EngineHarness engine;
  Json spec = make_spec(server.url("/"));
  spec["timeoutMs"] = UINT64_MAX;
  EXPECT_TRUE(engine.send(spec)["ok"].get<bool>());
}

TEST(EngineBasics, ClassifiesConnectionFailures) {
  EngineHarness engine;
  Json refused = engine.send(make_spec("http://127.0.0.1:1/"));
  EXPECT_EQ(refused["error"]["kind"], "connect") << refused.dump();
  EXPECT_TRUE(refused["error"]["message"].get<std::string>().starts_with("error sending request for url (http://127.0.0.1:1/)"));
  // The whole message counts, URL included.
  Json named = engine.send(make_spec("http://tls.localhost:1/"));
  EXPECT_EQ(named["error"]["kind"], "tls") << named.dump();
  Json unknown = engine.send(make_spec("http://no-such-host.invalid/"));
  EXPECT_EQ(unknown["error"]["kind"], "dns") << unknown.dump();
}

TEST(EngineBasics, TimesOutOnTheWholeRequest) {
  TestServer server([](const ReceivedRequest& r, Connection& c) {
    if (r.target == "/slow-body") {
      c.write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nstart");
      pause_for(1500);
      return;
    }
    pause_for(300);
    c.write(http_response(200, "OK", {}, "late"));
  });
  EngineHarness engine;
  for (auto [path, timeout] : {std::pair{"/late", 0}, std::pair{"/late", 100}, std::pair{"/slow-body", 300}}) {
    Json spec = make_spec(server.url(path));
    spec["timeoutMs"] = timeout;
    Json answer = engine.send(spec);
    EXPECT_EQ(answer["error"]["kind"], "timeout") << path << " " << timeout << ": " << answer.dump();
  }
}

}  // namespace
}  // namespace velorn::testing

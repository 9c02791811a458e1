#include <gtest/gtest.h>

#include "engine_harness.h"
#include "scoped_env.h"
#include "test_certificates.h"
#include "test_server.h"

namespace velorn::testing {
namespace {

// A forward proxy: plain requests are answered by the proxy itself, CONNECT opens a tunnel.
void proxy(const ReceivedRequest& r, Connection& c) {
  if (r.method == "CONNECT") {
    std::uint16_t port = static_cast<std::uint16_t>(std::stoi(r.target.substr(r.target.rfind(':') + 1)));
    c.write("HTTP/1.1 200 Connection established\r\n\r\n");
    c.tunnel_to(port);
    return;
  }
  c.write(http_response(200, "OK", {}, "via proxy " + r.target));
}

class EngineProxy : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"NO_PROXY", "no_proxy", "REQUEST_METHOD"}) env_.unset(name);
  }
  std::string body_for(const std::string& url, bool verify = true) {
    Json spec = make_spec(url);
    spec["verifySsl"] = verify;
    Json answer = engine_.send(spec);
    EXPECT_TRUE(answer["ok"].get<bool>()) << answer.dump();
    return answer["ok"].get<bool>() ? body_of(answer) : "";
  }

  // The harness first: it clears the machine's proxy settings, which env_ then changes.
  EngineHarness engine_;
  ScopedEnv env_;
  TestServer proxy_{proxy};
  TestServer origin_{[](const ReceivedRequest&, Connection& c) { c.write(http_response(200, "OK", {}, "direct")); }};
};

TEST_F(EngineProxy, SendsPlainRequestsThroughTheProxyOfTheEnvironment) {
  std::string target = origin_.url("/x");
  env_.set("HTTP_PROXY", proxy_.url(""));
  EXPECT_EQ(body_for(target), "via proxy " + target);
  env_.unset("HTTP_PROXY");
  env_.set("http_proxy", proxy_.url(""));
  EXPECT_EQ(body_for(target), "via proxy " + target);
  env_.unset("http_proxy");
  env_.set("ALL_PROXY", "127.0.0.1:" + std::to_string(proxy_.port()));
  EXPECT_EQ(body_for(target), "via proxy " + target);
  EXPECT_EQ(proxy_.request_count(), 3u);
  EXPECT_EQ(origin_.request_count(), 0u);
}

TEST_F(EngineProxy, GoesDirectForExemptHostsAndInCgiEnvironments) {
  env_.set("HTTP_PROXY", proxy_.url(""));
  env_.set("NO_PROXY", "example.test, 127.0.0.0/8");
  EXPECT_EQ(body_for(origin_.url("/")), "direct");
  env_.unset("NO_PROXY");
  env_.set("no_proxy", "127.0.0.1");
  EXPECT_EQ(body_for(origin_.url("/")), "direct");
  env_.unset("no_proxy");
  env_.set("REQUEST_METHOD", "POST");
  EXPECT_EQ(body_for(origin_.url("/")), "direct");
  EXPECT_EQ(proxy_.request_count(), 0u);
  EXPECT_EQ(origin_.request_count(), 3u);
}

TEST_F(EngineProxy, TunnelsHttpsThroughTheProxy) {
  TestServer secure([](const ReceivedRequest&, Connection& c) { c.write(http_response(200, "OK", {}, "secret")); },
                    test_certificates().server);
  env_.set("HTTPS_PROXY", proxy_.url(""));
  EXPECT_EQ(body_for(secure.url("/s"), false), "secret");
  ASSERT_EQ(proxy_.request_count(), 1u);
  EXPECT_EQ(proxy_.requests()[0].method, "CONNECT");
  EXPECT_EQ(proxy_.requests()[0].target, "127.0.0.1:" + std::to_string(secure.port()));
  // The https proxy does not serve plain http.
  EXPECT_EQ(body_for(origin_.url("/")), "direct");
}

TEST_F(EngineProxy, TellsOnceWhichProxySettingItPassedOverAndWhereTheRequestWent) {
  env_.set("HTTP_PROXY", "socks5://ann:pw@10.0.0.1:1080");
  Json direct = engine_.send(make_spec(origin_.url("/")));
  EXPECT_EQ(body_of(direct), "direct");
  EXPECT_EQ(direct["response"]["notices"],
            Json::array({"The proxy setting HTTP_PROXY is not an http:// or https:// URL and was left out: the request went direct."}));
  env_.set("ALL_PROXY", "http://ann:pw@127.0.0.1:" + std::to_string(proxy_.port()));
  Json through = engine_.send(make_spec(origin_.url("/")));
  EXPECT_EQ(through["response"]["notices"],
            Json::array({"The proxy setting HTTP_PROXY is not an http:// or https:// URL and was left out: the request went through the proxy http://127.0.0.1:" +
                         std::to_string(proxy_.port()) + "."}));
  // A failed send tells it too; a send with usable settings tells nothing.
  env_.unset("ALL_PROXY");
  env_.set("HTTP_PROXY", "http://[bad");
  Json failed = engine_.send(make_spec("http://127.0.0.1:9/"));
  EXPECT_EQ(failed["error"]["notices"].size(), 1u) << failed.dump();
  env_.set("HTTP_PROXY", proxy_.url(""));
  EXPECT_FALSE(engine_.send(make_spec(origin_.url("/")))["response"].contains("notices"));
}

TEST_F(EngineProxy, SaysWhenTheProxyRefusesTheTunnelOrCannotBeReached) {
  for (int status : {403, 407}) {
    TestServer refusing([status](const ReceivedRequest&, Connection& c) { c.write(http_response(status, "No", {}, "")); });
    env_.set("HTTPS_PROXY", refusing.url(""));
    Json answer = engine_.send(make_spec("https://api.example.test/"));
    EXPECT_EQ(answer["error"]["kind"], "connect") << answer.dump();
    std::string proxy = "the proxy http://127.0.0.1:" + std::to_string(refusing.port());
    EXPECT_NE(answer["error"]["message"].get<std::string>().find(proxy + " refused to open a tunnel to the server"), std::string::npos) << answer.dump();
  }
  // Its user and password are not shown.
  env_.set("HTTPS_PROXY", "http://ann:proxy-pw@127.0.0.1:9");
  Json answer = engine_.send(make_spec("https://api.example.test/"));
  EXPECT_EQ(answer["error"]["kind"], "connect") << answer.dump();
  const std::string message = answer["error"]["message"];
  EXPECT_NE(message.find("could not reach the proxy http://127.0.0.1:9"), std::string::npos) << message;
  EXPECT_EQ(message.find("proxy-pw"), std::string::npos) << message;
}

}  // namespace
}  // namespace velorn::testing

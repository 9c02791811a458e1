#include <gtest/gtest.h>

#include "engine_harness.h"
#include "http/root_certificates.h"
#include "nghttpd_server.h"
#include "scoped_env.h"
#include "test_certificates.h"
#include "test_server.h"

namespace velorn::testing {
namespace {

void reply_secure(const ReceivedRequest&, Connection& c) { c.write(http_response(200, "OK", {}, "secure")); }

std::size_t count_of(std::string_view text, std::string_view needle) {
  std::size_t n = 0;
  for (auto at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

TEST(EngineTls, AcceptsAnyCertificateOnlyWhenVerificationIsOff) {
  TestServer server(reply_secure, test_certificates().server);
  EngineHarness engine;
  Json spec = make_spec(server.url("/"));
  spec["verifySsl"] = false;
  Json unverified = engine.send(spec);
  ASSERT_TRUE(unverified["ok"].get<bool>()) << unverified.dump();
  EXPECT_EQ(body_of(unverified), "secure");
  EXPECT_EQ(unverified["response"]["httpVersion"], "HTTP/1.1");  // the server offers no HTTP/2

  spec["verifySsl"] = true;
  Json verified = engine.send(spec);
  EXPECT_EQ(verified["error"]["kind"], "tls") << verified.dump();
  EXPECT_NE(verified["error"]["message"].get<std::string>().find("certificate"), std::string::npos) << verified.dump();
}

TEST(EngineTls, TrustsOnlyTheCompiledInRoots) {
  TestServer server(reply_secure, test_certificates().server);
  ScopedEnv env;
  // Pointing the usual variables at the test authority changes nothing for requests.
  env.set("SSL_CERT_FILE", test_certificates().ca_certificate_file);
  env.set("SSL_CERT_DIR", std::filesystem::path(test_certificates().ca_certificate_file).parent_path().string());
  env.set("CURL_CA_BUNDLE", test_certificates().ca_certificate_file);
  EngineHarness engine;
  Json answer = engine.send(make_spec(server.url("/")));
  EXPECT_EQ(answer["error"]["kind"], "tls") << answer.dump();
  // The compiled-in set is the public bundle of the build machine.
  auto roots = http::root_certificates_pem();
  EXPECT_GT(count_of(roots, "-----BEGIN CERTIFICATE-----"), 100u);
  EXPECT_EQ(count_of(roots, "-----BEGIN CERTIFICATE-----"), count_of(roots, "-----END CERTIFICATE-----"));
}

TEST(EngineTls, SpeaksHttp2WhenTheServerOffersIt) {
  TempDir root;
  write_file(root / "hello.json", "{\"over\":\"h2\"}");
  NghttpdServer server(root.path(), test_certificates().server);
  EngineHarness engine;
  Json spec = make_spec(server.url("/hello.json"));
  spec["verifySsl"] = false;
  spec["headers"] = Json::parse(R"([{"name":"X-Client","value":"velorn"}])");
  Json answer = engine.send(spec);
  ASSERT_TRUE(answer["ok"].get<bool>()) << answer.dump();
  EXPECT_EQ(answer["response"]["httpVersion"], "HTTP/2.0");
  EXPECT_EQ(answer["response"]["status"], 200);
  EXPECT_EQ(answer["response"]["statusText"], "OK");
  EXPECT_EQ(body_of(answer), "{\"over\":\"h2\"}");
  EXPECT_EQ(header_of(answer, "content-length"), "13");
  Json missing = engine.send([&] { Json s = spec; s["url"] = server.url("/absent"); return s; }());
  EXPECT_EQ(missing["response"]["status"], 404);
}

}  // namespace
}  // namespace velorn::testing

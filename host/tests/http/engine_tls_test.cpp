#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "engine_harness.h"
#include "http/root_certificates.h"
#include "nghttpd_server.h"
#include "scoped_env.h"
#include "test_certificates.h"
#include "test_server.h"

namespace velorn::testing {
namespace {

void reply_secure(const ReceivedRequest&, Connection& c) { c.write(http_response(200, "OK", {}, "secure")); }

// The certificates of a PEM text, each as its DER bytes.
std::set<std::string> certificates_in(std::string_view pem) {
  std::set<std::string> certificates;
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  while (X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
    unsigned char* der = nullptr;
    int length = i2d_X509(certificate, &der);
    if (length > 0) certificates.emplace(reinterpret_cast<char*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);
    X509_free(certificate);
  }
  BIO_free(bio);
  return certificates;
}

// Every certificate in the *.crt files below `folder` (recursively, as local CAs may sit in
// subfolders).
std::set<std::string> certificates_under(const std::filesystem::path& folder) {
  std::set<std::string> certificates;
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return certificates;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
    if (entry.path().extension() != ".crt") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    certificates.merge(certificates_in(text.str()));
  }
  return certificates;
}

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
  // The compiled-in set is a whole bundle of roots.
  auto roots = http::root_certificates_pem();
  EXPECT_GT(count_of(roots, "-----BEGIN CERTIFICATE-----"), 100u);
  EXPECT_EQ(count_of(roots, "-----BEGIN CERTIFICATE-----"), count_of(roots, "-----END CERTIFICATE-----"));
}

TEST(EngineTls, CompiledInRootsAreThePublicSetWithoutLocallyAddedAuthorities) {
  std::set<std::string> embedded = certificates_in(http::root_certificates_pem());
  std::set<std::string> public_set = certificates_under("/usr/share/ca-certificates/mozilla");
  ASSERT_GT(public_set.size(), 100u);
  EXPECT_EQ(embedded, public_set);
  // CAs installed on this machine reach its merged store, never the program.
  for (const std::string& local : certificates_under("/usr/local/share/ca-certificates")) {
    EXPECT_FALSE(embedded.contains(local)) << "a locally installed CA is among the compiled-in roots";
    EXPECT_FALSE(public_set.contains(local));
  }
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

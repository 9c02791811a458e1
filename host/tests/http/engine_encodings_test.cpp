#include <gtest/gtest.h>

#include "content_encoders.h"
#include "engine_harness.h"
#include "http/client.h"
#include "test_server.h"

namespace velorn::testing {
namespace {

struct EncodedCase {
  const char* label;
  std::string content_encoding;  // as sent; empty for none
  std::string wire_body;
  Json expected;  // the decoded body, or the error object
};

TEST(EngineEncodings, DecodesTheFirstContentEncodingAndPassesOthersThrough) {
  const std::string text = "{\"items\":[" + std::string(3000, '1') + "]}";
  const std::string brotli_text = brotli(text);
  const std::string two_members = gzip("part one, ") + gzip("part two");
  const EncodedCase cases[] = {
      {"gzip", "gzip", gzip(text), text},
      {"gzip of several members", "gzip", two_members, "part one, part two"},
      {"mixed case and spaces", "  GZip ", gzip(text), text},
      {"x-gzip", "x-gzip", gzip(text), text},
      {"deflate", "deflate", zlib(text), text},
      {"br", "br", brotli_text, text},
      {"identity", "identity", text, text},
      {"unknown", "zstd", "raw", "raw"},
      {"a list of codings", "gzip, br", brotli_text, brotli_text},
      {"not readable as text", "gzip\x01", gzip(text), gzip(text)},
      {"raw deflate", "deflate", deflate_raw(text),
       Json({{"kind", "other"}, {"message", "Could not decode deflate body: incorrect header check"}})},
      {"broken gzip keeps the header's spelling", "GZip", "not gzip at all",
       Json({{"kind", "other"}, {"message", "Could not decode GZip body: incorrect header check"}})},
  };
  std::map<std::string, const EncodedCase*> by_path;
  for (const auto& c : cases) by_path["/" + std::to_string(by_path.size())] = &c;
  TestServer server([&](const ReceivedRequest& r, Connection& conn) {
    const EncodedCase& c = *by_path.at(r.target);
    HeaderPairs headers;
    if (!c.content_encoding.empty()) headers.emplace_back("Content-Encoding", c.content_encoding);
    conn.write(http_response(200, "OK", headers, c.wire_body));
  });
  EngineHarness engine;
  for (const auto& [path, c] : by_path) {
    Json answer = engine.send(make_spec(server.url(path)));
    if (c->expected.is_object()) {
      EXPECT_EQ(answer["error"], c->expected) << c->label;
    } else {
      ASSERT_TRUE(answer["ok"].get<bool>()) << c->label << ": " << answer.dump();
      EXPECT_EQ(body_of(answer), c->expected.get<std::string>()) << c->label;
      EXPECT_EQ(answer["response"]["bodySize"], c->expected.get<std::string>().size()) << c->label;
    }
  }
  // No Accept-Encoding is ever offered.
  for (const auto& r : server.requests()) EXPECT_EQ(r.header_count("accept-encoding"), 0u);
}

TEST(EngineEncodings, EnforcesTheBodyLimitBeforeAndAfterDecoding) {
  const std::size_t limit = http::kMaxBodyBytes;
  std::string bomb_member = gzip(std::string(1 << 20, '\0'));
  std::string bomb;
  for (int i = 0; i < 60; ++i) bomb += bomb_member;  // about 60 KB that expands to 60 MiB
  TestServer server([&](const ReceivedRequest& r, Connection& c) {
    if (r.target == "/exact") {
      c.write(http_response(200, "OK", {}, std::string(limit, 'e')));
    } else if (r.target == "/over") {
      c.write(http_response(200, "OK", {}, std::string(limit + 1, 'o')));
    } else if (r.target == "/chunked-over") {
      c.write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
      std::string chunk(1 << 20, 'c');
      char size[32];
      std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
      for (int i = 0; i < 51 && c.write(size + chunk + "\r\n"); ++i) {
      }
      c.write("0\r\n\r\n");
    } else if (r.target == "/bomb") {
      c.write(http_response(200, "OK", {{"Content-Encoding", "gzip"}}, bomb));
    }
  });
  EngineHarness engine;
  Json exact = engine.send(make_spec(server.url("/exact")));
  ASSERT_TRUE(exact["ok"].get<bool>()) << exact["error"].dump();
  EXPECT_EQ(exact["response"]["bodySize"], limit);
  EXPECT_EQ(body_of(exact), std::string(limit, 'e'));
  Json too_large = {{"kind", "body_too_large"}, {"message", "Response exceeds 50 MB limit"}};
  for (const char* path : {"/over", "/chunked-over", "/bomb"}) {
    EXPECT_EQ(engine.send(make_spec(server.url(path)))["error"], too_large) << path;
  }
}

}  // namespace
}  // namespace velorn::testing

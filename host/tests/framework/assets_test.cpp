/*
 * Checks the table of embedded assets: how a request path finds its asset, how the stored Brotli
 * streams are unpacked, and which content type a path gets. The fixture compresses a few short
 * texts itself and builds the table from them, so a lookup can be followed through to the original
 * text.
 */
#include "framework/assets.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velorn::framework {
namespace {

// `size` goes in as the room available and comes back as the length written, so the buffer is cut
// to it afterwards.
std::vector<std::uint8_t> brotli(const std::string& text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

// The order of the members matters: the streams are built first, then the entries that refer to
// them, then the table made from the entries.
class AssetTableTest : public ::testing::Test {
 protected:
  std::vector<std::uint8_t> shell = brotli("<!doctype html><title>Velorn</title>");
  std::vector<std::uint8_t> script = brotli("console.log(1)");
  std::vector<std::uint8_t> docs = brotli("docs");
  std::vector<std::uint8_t> guide = brotli("guide");
  std::vector<EmbeddedAsset> entries = {
      {"/index.html", shell},
      {"/assets/index-abc.js", script},
      {"/docs.html", docs},
      {"/guide/index.html", guide},
  };
  AssetTable table{entries};
};

TEST_F(AssetTableTest, ResolvesWithFallbacksToThePageShell) {
  struct Case {
    const char* request;
    const char* served;
  };
  // An exact path wins. Otherwise /docs finds /docs.html and /guide finds /guide/index.html, with
  // or without the final slash. What is left gets the page shell, even a script that does not
  // exist.
  const Case cases[] = {
      {"/assets/index-abc.js", "/assets/index-abc.js"},
      {"/index.html", "/index.html"},
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/docs", "/docs.html"},
      {"/guide", "/guide/index.html"},
      {"/guide/", "/guide/index.html"},
      {"/workspace/123", "/index.html"},
      {"/assets/missing.js", "/index.html"},
  };
  for (const auto& c : cases) {
    const EmbeddedAsset* asset = table.resolve(c.request);
    ASSERT_NE(asset, nullptr) << c.request;
    EXPECT_EQ(asset->path, c.served) << c.request;
  }
}

TEST_F(AssetTableTest, WithoutAPageShellNothingIsServed) {
  std::vector<EmbeddedAsset> no_shell = {{"/assets/index-abc.js", script}};
  EXPECT_EQ(AssetTable(no_shell).resolve("/anything"), nullptr);
}

TEST_F(AssetTableTest, DecompressesTheStoredStreams) {
  auto body = decompress_brotli(table.resolve("/")->brotli);
  ASSERT_TRUE(body.ok()) << body.error();
  EXPECT_EQ(*body, "<!doctype html><title>Velorn</title>");
  // Half a stream begins correctly but never reaches its end. It has to count as a failure, not as
  // a shorter text.
  const std::vector<std::uint8_t> truncated(shell.begin(), shell.begin() + shell.size() / 2);
  EXPECT_FALSE(decompress_brotli(truncated).ok());
  const std::vector<std::uint8_t> garbage = {0xff, 0xff, 0xff, 0xff};
  EXPECT_FALSE(decompress_brotli(garbage).ok());
}

TEST(ContentType, FollowsTheExtension) {
  struct Case {
    const char* path;
    const char* type;
  };
  // An unlisted extension and a missing one both get application/octet-stream.
  const Case cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-COHtnhSY.js", "text/javascript; charset=utf-8"},
      {"/assets/index-DuN0oh0U.css", "text/css; charset=utf-8"},
      {"/assets/inter-latin-400-normal.woff2", "font/woff2"},
      {"/assets/emscripten-module.wasm", "application/wasm"},
      {"/assets/data.bin", "application/octet-stream"},
      {"/noextension", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(content_type_for(c.path), c.type) << c.path;
}

}  // namespace
}  // namespace velorn::framework

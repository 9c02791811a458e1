/*
 * Checks that brotli-compressed assets come back as their original text, both through
 * DecodedAssets over an AssetTable and through decompress_brotli directly. The fixture compresses
 * four texts and lists them as table entries, and its tests build their own DecodedAssets over
 * that table. Expected bodies are the uncompressed constants, so each comparison is a full round
 * trip.
 */
#include "framework/decoded_assets.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velorn::framework {
namespace {

std::vector<std::uint8_t> brotli(const std::string& text) {
  // Worst-case size for the input plus 16 spare bytes; the encoder then overwrites size with the
  // bytes it wrote, and the resize cuts off the rest.
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

const std::string kShell = R"(<script type="module" src="/assets/index-1.js"></script><link href="/assets/index-1.css">)";
const std::string kScript(300 * 1024, 'j');
const std::string kStyle = "body{}";
const std::string kLater = "a screen loaded later";

class DecodedAssetsTest : public ::testing::Test {
 protected:
  std::vector<std::uint8_t> shell = brotli(kShell), script = brotli(kScript), style = brotli(kStyle),
                            later = brotli(kLater);
  // Built from the buffers above and used by the table below, so the members must stay declared in
  // this order. The script has to stay at index 1, where a test swaps in damaged bytes.
  std::vector<EmbeddedAsset> entries = {
      {"/assets/index-1.css", style, kStyle.size()},
      {"/assets/index-1.js", script, kScript.size()},
      {"/assets/screen-2.js", later, kLater.size()},
      {"/index.html", shell, kShell.size()},
  };
  AssetTable table{entries};
};

TEST_F(DecodedAssetsTest, HandsOverEveryFileWithItsBodyAsOftenAsItIsAskedFor) {
  DecodedAssets decoded(table);
  // The start-up files, a file the shell does not name, and all of them again (a reload).
  for (int load = 0; load < 2; ++load) {
    for (const auto& [path, body] : {std::pair{"/index.html", kShell}, std::pair{"/assets/index-1.js", kScript},
                                     std::pair{"/assets/index-1.css", kStyle}, std::pair{"/assets/screen-2.js", kLater}}) {
      auto taken = decoded.take(*table.find(path));
      ASSERT_TRUE(taken.ok()) << path;
      EXPECT_EQ(taken.value(), body) << path << " in load " << load;
    }
  }
}

TEST_F(DecodedAssetsTest, ReportsADamagedStartUpFileWhenItIsAskedFor) {
  std::vector<std::uint8_t> damaged(script.begin(), script.begin() + static_cast<long>(script.size() / 2));
  // The table was built before this change, so the test counts on it seeing the new bytes through
  // entries.
  entries[1].brotli = damaged;
  DecodedAssets decoded(table);
  EXPECT_FALSE(decoded.take(*table.find("/assets/index-1.js")).ok());
  EXPECT_EQ(decoded.take(*table.find("/index.html")).value(), kShell);
}

TEST(DecompressBrotliTest, DecodesWhateverSizeWasRecorded) {
  const std::string text = "some text to squeeze, some text to squeeze";
  const auto compressed = brotli(text);
  // The text is 42 bytes long, so 0, 42, 41 and 43 are tried: a wrong size must neither cut the
  // result nor fail it.
  for (std::size_t recorded : {std::size_t{0}, text.size(), text.size() - 1, text.size() + 1}) {
    auto decoded = decompress_brotli(compressed, recorded);
    ASSERT_TRUE(decoded.ok()) << recorded;
    EXPECT_EQ(decoded.value(), text) << recorded;
  }
}

}  // namespace
}  // namespace velorn::framework

/*
 * Follows dropped files from URI to JSON: local_regular_files turns URIs into paths and discards
 * what is not a local regular file, read_dropped_files loads the paths within a limit per file and
 * one for the whole drop, and dropped_files_json builds the payload. The fixture works on real
 * files in a temporary folder that is removed after each test.
 */
#include "framework/file_drop.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace velorn::framework {
namespace {

namespace fs = std::filesystem;

class FileDrop : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process ID keeps test processes that run at the same time out of each other's folder.
    dir_ = fs::temp_directory_path() / ("velorn-file-drop-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string write(const std::string& name, const std::string& bytes) {
    auto path = dir_ / name;
    // The unnamed stream is closed at the end of this statement, so the bytes are written out
    // before the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  static std::string uri_of(const std::string& path) {
    // GLib accepts only an absolute path here and returns NULL otherwise, which must not reach the
    // string constructor. The returned text belongs to the caller, hence the g_free.
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string text(uri);
    g_free(uri);
    return text;
  }

  fs::path dir_;
};

TEST_F(FileDrop, KeepsOnlyLocalRegularFiles) {
  const auto plain = write("orders.json", "{}");
  const auto spaced = write("my pets.yaml", "a: 1");
  fs::create_symlink(plain, dir_ / "link.json");
  fs::create_directory(dir_ / "folder");
  ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);

  const std::pair<std::string, bool> cases[] = {
      {uri_of(plain), true},
      {uri_of(spaced), true},  // percent-encoded in the URI
      {uri_of((dir_ / "link.json").string()), true},
      {"file://localhost" + plain, true},
      {"file://elsewhere.example" + plain, false},
      {uri_of((dir_ / "folder").string()), false},
      {uri_of((dir_ / "pipe").string()), false},  // reading it would wait for a writer
      {uri_of((dir_ / "missing.json").string()), false},
      {"https://example.com/orders.json", false},
      {plain, false},  // a bare path is no URI
      {"", false},
  };
  for (const auto& [uri, kept] : cases) {
    // Each URI goes in alone, so the number of paths is 1 when it was kept and 0 when it was
    // dropped.
    const auto paths = local_regular_files({uri});
    EXPECT_EQ(paths.size(), kept ? 1u : 0u) << uri;
  }
  // With several URIs the kept ones stay in the order given, and the paths come back decoded, with
  // a plain space for %20.
  EXPECT_EQ(local_regular_files({uri_of(spaced), "https://x.example/", uri_of(plain)}),
            (std::vector<std::string>{spaced, plain}));
}

TEST_F(FileDrop, ReadsTextAsUtf8AndLeavesLargeFilesUnread) {
  // Nine ASCII bytes, two for the accented letter and one for the newline make 12.
  const auto text = write("pets.yaml", "name: caf\xc3\xa9\n");
  // The literal is split because b is a hex digit and would otherwise extend the escape. The byte
  // 0xff cannot occur in UTF-8, so it is expected back as U+FFFD, the bytes ef bf bd.
  const auto broken = write("broken.txt", "a\xff" "b");
  const auto large = write("large.json", std::string(13, 'x'));
  const auto files = read_dropped_files({text, broken, large}, 12, kDropMaxTotalBytes);

  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].name, "pets.yaml");
  EXPECT_EQ(files[0].size, 12u);  // exactly the limit: still read
  EXPECT_EQ(files[0].text, "name: caf\xc3\xa9\n");
  EXPECT_EQ(files[1].text, "a\xef\xbf\xbd" "b");
  EXPECT_EQ(files[2].size, 13u);
  EXPECT_EQ(files[2].text, std::nullopt);

  const Json payload = dropped_files_json(files);
  EXPECT_EQ(payload[0], (Json{{"name", "pets.yaml"}, {"size", 12}, {"text", "name: caf\xc3\xa9\n"}, {"leftOut", false}}));
  EXPECT_TRUE(payload[2]["text"].is_null());
  EXPECT_EQ(payload[2]["leftOut"], false);  // too large on its own, not left out by the total
}

TEST_F(FileDrop, ReadsNoMoreThanTheDropsTotalAndNamesTheFilesLeftOut) {
  const auto first = write("first.json", std::string(6, 'a'));
  const auto second = write("second.json", std::string(5, 'b'));  // 6 + 5 would pass 10
  const auto third = write("third.json", std::string(4, 'c'));    // 6 + 4 is exactly 10
  const auto fourth = write("fourth.json", "d");                  // nothing left
  // At most 8 bytes per file and 10 in all. A file that does not fit is passed over without ending
  // the reading, so the smaller third one still gets the 4 bytes left.
  const auto files = read_dropped_files({first, second, third, fourth}, 8, 10);

  ASSERT_EQ(files.size(), 4u);
  EXPECT_EQ(files[0].text, std::string(6, 'a'));
  EXPECT_EQ(files[1].text, std::nullopt);
  EXPECT_TRUE(files[1].left_out);
  EXPECT_EQ(files[1].size, 5u);
  EXPECT_EQ(files[2].text, std::string(4, 'c'));
  EXPECT_FALSE(files[2].left_out);
  EXPECT_TRUE(files[3].left_out);
  const Json payload = dropped_files_json(files);
  // The text is null for any unread file; leftOut is what tells the total limit from the limit per
  // file.
  EXPECT_EQ(payload[1], (Json{{"name", "second.json"}, {"size", 5}, {"text", nullptr}, {"leftOut", true}}));
}

TEST_F(FileDrop, AFileGoneBeforeTheReadArrivesUnread) {
  const auto path = write("gone.json", "{}");
  fs::remove(path);
  const auto files = read_dropped_files({path}, kDroppedFileMaxBytes, kDropMaxTotalBytes);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].name, "gone.json");
  EXPECT_EQ(files[0].text, std::nullopt);
}

}  // namespace
}  // namespace velorn::framework

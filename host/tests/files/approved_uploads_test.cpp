#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "files/approved_uploads.h"
#include "framework/json.h"
#include "temp_dir.h"

namespace velorn::files {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

std::vector<std::string> numbered(std::size_t count, std::size_t from = 0) {
  std::vector<std::string> paths;
  for (std::size_t i = from; i < from + count; ++i) paths.push_back("/picked/" + std::to_string(i));
  return paths;
}

TEST(ApprovedUploads, APickMovesThePathToTheNewestEndAndRewritesTheFileCompactly) {
  TempDir dir;
  auto uploads = load_approved_uploads(dir / "data");
  uploads->approve("/a");
  uploads->approve("/b \"q\"");
  uploads->approve("/a");
  EXPECT_EQ(uploads->paths(), (std::vector<std::string>{"/b \"q\"", "/a"}));
  // The folder is created on the first pick.
  EXPECT_EQ(read_file(dir / "data" / "approved-upload-files.json"), R"(["/b \"q\"","/a"])");
}

TEST(ApprovedUploads, ComparesExactTexts) {
  TempDir dir;
  auto uploads = load_approved_uploads(dir.path());
  uploads->approve("/tmp/Report.txt");
  EXPECT_TRUE(uploads->contains("/tmp/Report.txt"));
  for (const char* other : {"/tmp/report.txt", "/tmp/./Report.txt", "/tmp//Report.txt", "/tmp/Report.txt/"}) {
    EXPECT_FALSE(uploads->contains(other)) << other;
  }
}

TEST(ApprovedUploads, KeepsTheNewest5000AfterAPick) {
  TempDir dir;
  auto uploads = load_approved_uploads(dir.path());
  for (const auto& p : numbered(5001)) uploads->approve(p);
  auto paths = uploads->paths();
  EXPECT_EQ(paths, numbered(5000, 1));
  auto reloaded = load_approved_uploads(dir.path());
  EXPECT_EQ(reloaded->paths(), numbered(5000, 1));
  EXPECT_FALSE(reloaded->contains("/picked/0"));
}

TEST(ApprovedUploads, LoadsAnOversizedListWholeAndCutsItAtTheNextPick) {
  TempDir dir;
  write_file(dir / "approved-upload-files.json", nlohmann::json(numbered(6000)).dump());
  auto uploads = load_approved_uploads(dir.path());
  EXPECT_EQ(uploads->paths().size(), 6000u);
  EXPECT_EQ(read_file(dir / "approved-upload-files.json"), nlohmann::json(numbered(6000)).dump());  // untouched
  uploads->approve("/new");
  auto expected = numbered(4999, 1001);
  expected.push_back("/new");
  EXPECT_EQ(uploads->paths(), expected);
  EXPECT_EQ(load_approved_uploads(dir.path())->paths(), expected);
}

TEST(ApprovedUploads, AnythingButAJsonArrayOfStringsLoadsAsAnEmptyList) {
  const std::pair<const char*, std::string> cases[] = {
      {"object", R"({"paths":["/a"]})"},
      {"number among strings", R"(["/a",1,"/b"])"},
      {"null element", R"(["/a",null])"},
      {"nested array", R"([["/a"]])"},
      {"not JSON", "/a\n/b\n"},
      {"trailing content", R"(["/a"] ["/b"])"},
      {"unreadable bytes", "[\"/a\xFF\"]"},
      {"empty file", ""},
  };
  for (const auto& [label, content] : cases) {
    TempDir dir;
    write_file(dir / "approved-upload-files.json", content);
    EXPECT_TRUE(load_approved_uploads(dir.path())->paths().empty()) << label;
  }
  TempDir dir;
  write_file(dir / "approved-upload-files.json", R"( [ "/a" , "/b" ] )");
  EXPECT_EQ(load_approved_uploads(dir.path())->paths(), (std::vector<std::string>{"/a", "/b"}));
  TempDir absent;
  EXPECT_TRUE(load_approved_uploads(absent / "nowhere")->paths().empty());
}

TEST(ApprovedUploads, WithoutADataDirectoryPicksLiveInMemoryOnly) {
  auto uploads = load_approved_uploads({});
  EXPECT_FALSE(uploads->file().has_value());
  uploads->approve("/a");
  EXPECT_TRUE(uploads->contains("/a"));
  EXPECT_TRUE(load_approved_uploads({})->paths().empty());
}

TEST(ApprovedUploads, APickReplacesTheFileWholeInsteadOfEmptyingItFirst) {
  TempDir dir;
  auto uploads = load_approved_uploads(dir / "data");
  uploads->approve("/a");
  // A reader of the file as it was (a restart after a crash mid-write reads what is on disk) finds
  // the old list whole: the new list is written beside it and renamed over it.
  std::ifstream before(dir / "data" / "approved-upload-files.json", std::ios::binary);
  ASSERT_TRUE(before);
  uploads->approve("/b");
  std::string seen((std::istreambuf_iterator<char>(before)), std::istreambuf_iterator<char>());
  EXPECT_EQ(seen, R"(["/a"])");
  EXPECT_EQ(read_file(dir / "data" / "approved-upload-files.json"), R"(["/a","/b"])");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "data")) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"approved-upload-files.json"});
}

TEST(ApprovedUploads, AFileThatCannotBeWrittenLeavesTheListInMemoryUpdated) {
  TempDir dir;
  write_file(dir / "blocker", "not a folder");
  auto uploads = load_approved_uploads(dir / "blocker");
  uploads->approve("/a");
  EXPECT_TRUE(uploads->contains("/a"));
}

}  // namespace
}  // namespace velorn::files

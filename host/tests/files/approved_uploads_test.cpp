/*
 * Exercises the list of approved files, where an approval ties a path to the row it was picked
 * for, both in memory and in the JSON file that backs it. The usual path through a test is to load
 * from a fresh temporary directory, approve some pairs, compare entries() with an expected list,
 * then load the same directory again to see that the file agrees. Entries run from oldest to
 * newest, so a comparison checks order as well as content. Tests that begin with an existing list
 * must write approved-upload-files.json before they load, because later changes go through the
 * loaded object.
 */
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

// Oldest first, all for the row "row": numbered(3, 1) gives /picked/1, /picked/2 and /picked/3.
std::vector<Approval> numbered(std::size_t count, std::size_t from = 0) {
  std::vector<Approval> entries;
  for (std::size_t i = from; i < from + count; ++i) entries.push_back({"/picked/" + std::to_string(i), "row"});
  return entries;
}

// nlohmann::json sorts object keys and dump() adds no spaces, so this text has the same shape as
// the file a pick writes, with "path" before "rowId".
std::string stored(const std::vector<Approval>& entries) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& entry : entries) list.push_back({{"path", entry.path}, {"rowId", entry.row_id}});
  return list.dump();
}

// The fourth pick repeats the first pair, so that entry moves to the end instead of appearing
// twice. The third shares its path but has another row and therefore counts as an entry of its
// own.
TEST(ApprovedUploads, APickMovesTheApprovalToTheNewestEndAndRewritesTheFileCompactly) {
  TempDir dir;
  auto uploads = load_approved_uploads(dir / "data");
  uploads->approve("/a", "r1");
  uploads->approve("/b \"q\"", "r1");
  uploads->approve("/a", "r2");
  uploads->approve("/a", "r1");
  EXPECT_EQ(uploads->entries(), (std::vector<Approval>{{"/b \"q\"", "r1"}, {"/a", "r2"}, {"/a", "r1"}}));
  // The folder is created on the first pick.
  EXPECT_EQ(read_file(dir / "data" / "approved-upload-files.json"),
            R"([{"path":"/b \"q\"","rowId":"r1"},{"path":"/a","rowId":"r2"},{"path":"/a","rowId":"r1"}])");
  EXPECT_EQ(load_approved_uploads(dir / "data")->entries(), uploads->entries());
}

TEST(ApprovedUploads, ApprovesAPathForTheRowItWasPickedForOnly) {
  TempDir dir;
  auto uploads = load_approved_uploads(dir.path());
  uploads->approve("/tmp/Report.txt", "[\"ws\",\"req\",\"row\"]");
  EXPECT_TRUE(uploads->contains("/tmp/Report.txt", "[\"ws\",\"req\",\"row\"]"));
  // The last of these rows differs from the approved one by a single trailing space, so rows are
  // compared as text and not as parsed JSON.
  for (const char* row : {"", "[\"ws\",\"req\",\"row2\"]", "[\"ws\",\"other\",\"row\"]", "[\"ws\",\"req\",\"row\"] "}) {
    EXPECT_FALSE(uploads->contains("/tmp/Report.txt", row)) << row;
  }
}

TEST(ApprovedUploads, ComparesExactTexts) {
  TempDir dir;
  auto uploads = load_approved_uploads(dir.path());
  uploads->approve("/tmp/Report.txt", "row");
  EXPECT_TRUE(uploads->contains("/tmp/Report.txt", "row"));
  // The spellings with "/./" and "//" lead to the same file on disk, yet they are refused: no path
  // is normalised before the comparison.
  for (const char* other : {"/tmp/report.txt", "/tmp/./Report.txt", "/tmp//Report.txt", "/tmp/Report.txt/"}) {
    EXPECT_FALSE(uploads->contains(other, "row")) << other;
  }
  EXPECT_FALSE(uploads->contains("/tmp/Report.txt", "Row"));
}

TEST(ApprovedUploads, KeepsTheNewest5000AfterAPick) {
  TempDir dir;
  auto uploads = load_approved_uploads(dir.path());
  // Paths 0 to 5000 make one entry too many, so /picked/0 falls out and 1 to 5000 remain.
  for (const auto& entry : numbered(5001)) uploads->approve(entry.path, entry.row_id);
  EXPECT_EQ(uploads->entries(), numbered(5000, 1));
  auto reloaded = load_approved_uploads(dir.path());
  EXPECT_EQ(reloaded->entries(), numbered(5000, 1));
  EXPECT_FALSE(reloaded->contains("/picked/0", "row"));
}

TEST(ApprovedUploads, LoadsAnOversizedListWholeAndCutsItAtTheNextPick) {
  TempDir dir;
  write_file(dir / "approved-upload-files.json", stored(numbered(6000)));
  auto uploads = load_approved_uploads(dir.path());
  EXPECT_EQ(uploads->entries().size(), 6000u);
  EXPECT_EQ(read_file(dir / "approved-upload-files.json"), stored(numbered(6000)));  // untouched
  uploads->approve("/new", "row");
  // With the new pick the list would hold 6001 entries. Keeping the newest 5000 drops 0 to 1000,
  // which leaves the 4999 entries from 1001 to 5999 and then /new.
  auto expected = numbered(4999, 1001);
  expected.push_back({"/new", "row"});
  EXPECT_EQ(uploads->entries(), expected);
  EXPECT_EQ(load_approved_uploads(dir.path())->entries(), expected);
}

// The older file held bare paths, approved for any request that named them. None of them says which
// row it was picked for, so none approves a row now; the user picks those files again.
TEST(ApprovedUploads, TheOlderListOfBarePathsApprovesNoRowAndIsDroppedAtTheNextPick) {
  TempDir dir;
  write_file(dir / "approved-upload-files.json", R"(["/a","/b"])");
  auto uploads = load_approved_uploads(dir.path());
  EXPECT_TRUE(uploads->entries().empty());
  // An empty row must not match a bare path either, or the old approvals would still count for a
  // caller that has no row.
  EXPECT_FALSE(uploads->contains("/a", ""));
  EXPECT_EQ(read_file(dir / "approved-upload-files.json"), R"(["/a","/b"])");  // nothing written at load
  uploads->approve("/a", "row");
  EXPECT_EQ(read_file(dir / "approved-upload-files.json"), R"([{"path":"/a","rowId":"row"}])");

  // A list that mixes both forms, as no build writes, still keeps its tied entries.
  TempDir mixed;
  write_file(mixed / "approved-upload-files.json", R"(["/a",{"path":"/b","rowId":"row"}])");
  EXPECT_EQ(load_approved_uploads(mixed.path())->entries(), (std::vector<Approval>{{"/b", "row"}}));
}

// One element of a wrong kind empties the whole list, even when a good approval stands before it.
// A bare path is the exception: it is skipped and its neighbours stay.
TEST(ApprovedUploads, AnythingButAnArrayOfApprovalsLoadsAsAnEmptyList) {
  const std::pair<const char*, std::string> cases[] = {
      {"object", R"({"paths":["/a"]})"},
      {"number among approvals", R"([{"path":"/a","rowId":"r"},1])"},
      {"null element", R"([{"path":"/a","rowId":"r"},null])"},
      {"nested array", R"([[{"path":"/a","rowId":"r"}]])"},
      {"approval without its row", R"([{"path":"/a","rowId":"r"},{"path":"/b"}])"},
      {"approval without its path", R"([{"rowId":"r"}])"},
      {"row that is not a text", R"([{"path":"/a","rowId":7}])"},
      {"path that is not a text", R"([{"path":null,"rowId":"r"}])"},
      {"not JSON", "/a\n/b\n"},
      {"trailing content", R"([{"path":"/a","rowId":"r"}] [])"},
      {"unreadable bytes", "[{\"path\":\"/a\xFF\",\"rowId\":\"r\"}]"},
      {"empty file", ""},
  };
  for (const auto& [label, content] : cases) {
    TempDir dir;
    write_file(dir / "approved-upload-files.json", content);
    EXPECT_TRUE(load_approved_uploads(dir.path())->entries().empty()) << label;
  }
  // Whitespace and the order of the keys don't matter when reading, although the file is written
  // compactly.
  TempDir dir;
  write_file(dir / "approved-upload-files.json", R"( [ { "rowId" : "r", "path" : "/a" } , {"path":"/b","rowId":"s"} ] )");
  EXPECT_EQ(load_approved_uploads(dir.path())->entries(), (std::vector<Approval>{{"/a", "r"}, {"/b", "s"}}));
  TempDir absent;
  EXPECT_TRUE(load_approved_uploads(absent / "nowhere")->entries().empty());
}

TEST(ApprovedUploads, CarryingGivesTheTargetRowTheSourcesApprovalAndNothingElse) {
  TempDir dir;
  auto uploads = load_approved_uploads(dir.path());
  uploads->approve("/a", "draft");
  uploads->approve("/b", "elsewhere");
  // The row "draft" holds just /a. /b is approved for a different row and /c for none, so neither
  // reaches "saved". Carrying copies the approval, and the source row keeps its own.
  uploads->carry({{"/a", "draft", "saved"}, {"/b", "draft", "saved"}, {"/c", "draft", "saved"}});
  EXPECT_TRUE(uploads->contains("/a", "saved"));
  EXPECT_TRUE(uploads->contains("/a", "draft"));
  EXPECT_FALSE(uploads->contains("/b", "saved"));
  EXPECT_FALSE(uploads->contains("/c", "saved"));
  EXPECT_EQ(load_approved_uploads(dir.path())->entries(), uploads->entries());
}

TEST(ApprovedUploads, WithoutADataDirectoryPicksLiveInMemoryOnly) {
  // An empty path means that there is no data directory, so file() has no value and a second load
  // starts from nothing.
  auto uploads = load_approved_uploads({});
  EXPECT_FALSE(uploads->file().has_value());
  uploads->approve("/a", "row");
  EXPECT_TRUE(uploads->contains("/a", "row"));
  EXPECT_TRUE(load_approved_uploads({})->entries().empty());
}

TEST(ApprovedUploads, APickReplacesTheFileWholeInsteadOfEmptyingItFirst) {
  TempDir dir;
  auto uploads = load_approved_uploads(dir / "data");
  uploads->approve("/a", "row");
  // A reader of the file as it was (a restart after a crash mid-write reads what is on disk) finds
  // the old list whole: the new list is written beside it and renamed over it.
  std::ifstream before(dir / "data" / "approved-upload-files.json", std::ios::binary);
  ASSERT_TRUE(before);
  // The stream opened above stays tied to the old file after a rename. Had the list been rewritten
  // in place, the read below would find the new content.
  uploads->approve("/b", "row");
  std::string seen((std::istreambuf_iterator<char>(before)), std::istreambuf_iterator<char>());
  EXPECT_EQ(seen, R"([{"path":"/a","rowId":"row"}])");
  EXPECT_EQ(read_file(dir / "data" / "approved-upload-files.json"), R"([{"path":"/a","rowId":"row"},{"path":"/b","rowId":"row"}])");
  // A single name also shows that the temporary file written beside the list is gone after the
  // rename.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "data")) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"approved-upload-files.json"});
}

TEST(ApprovedUploads, AFileThatCannotBeWrittenLeavesTheListInMemoryUpdated) {
  TempDir dir;
  write_file(dir / "blocker", "not a folder");
  // The data directory is a regular file here, so no list can be created inside it. The approval
  // must still count for as long as the object lives.
  auto uploads = load_approved_uploads(dir / "blocker");
  uploads->approve("/a", "row");
  EXPECT_TRUE(uploads->contains("/a", "row"));
}

}  // namespace
}  // namespace velorn::files

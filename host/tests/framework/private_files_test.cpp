/*
 * Checks that keep_private and SqlConnection::open close files and folders to everyone but their
 * owner, even when the process umask would let others read them. A fixture sets that umask around
 * each test, the tests build real trees under a TempDir, and mode_of reads the resulting
 * permission bits back from disk.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "../files/temp_dir.h"
#include "framework/plugins/sql_connection.h"
#include "framework/private_files.h"

namespace velorn::framework {
namespace {

using testing::TempDir;

// Uses lstat, so a symbolic link would report its own mode and not its target's; the mask drops
// the file type bits.
unsigned mode_of(const std::filesystem::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// The umask a user's session commonly has: it leaves what is made readable by everyone.
class OpenUmask : public ::testing::Test {
 protected:
  // With 022 a plain new folder gets 0755 and a plain new file 0644, so the 0700 and 0600 expected
  // below cannot come from the umask.
  void SetUp() override { previous_ = ::umask(022); }
  void TearDown() override { ::umask(previous_); }

 private:
  mode_t previous_ = 0;
};

using PrivateFiles = OpenUmask;

TEST_F(PrivateFiles, MakesTheMissingFoldersForTheUserAlone) {
  TempDir home;
  const auto dir = home / "share" / "app" / "webview";
  ASSERT_FALSE(keep_private(dir));
  EXPECT_EQ(mode_of(home / "share"), 0700u);
  EXPECT_EQ(mode_of(home / "share" / "app"), 0700u);
  EXPECT_EQ(mode_of(dir), 0700u);
}

TEST_F(PrivateFiles, ClosesWhatAnEarlierRunLeftOpenAndLeavesWhatALinkPointsAt) {
  TempDir home;
  const auto dir = home / "app";
  std::filesystem::create_directory(dir);
  std::filesystem::permissions(dir, std::filesystem::perms(0755));
  std::ofstream(dir / "approved.json") << "[]";
  std::filesystem::permissions(dir / "approved.json", std::filesystem::perms(0644));
  std::ofstream(home / "elsewhere.txt") << "not ours";
  std::filesystem::permissions(home / "elsewhere.txt", std::filesystem::perms(0644));
  // chmod follows links, so changing the mode through this one would turn elsewhere.txt from 0644
  // to 0600.
  std::filesystem::create_symlink(home / "elsewhere.txt", dir / "link");

  ASSERT_FALSE(keep_private(dir));
  EXPECT_EQ(mode_of(dir), 0700u);
  EXPECT_EQ(mode_of(dir / "approved.json"), 0600u);
  EXPECT_EQ(mode_of(home / "elsewhere.txt"), 0644u);
}

TEST_F(PrivateFiles, TheDatabaseFileAndItsJournalAreTheUsersAlone) {
  TempDir home;
  const auto file = home / "config" / "app.db";
  {
    auto connection = SqlConnection::open(file);
    ASSERT_TRUE(connection) << connection.error();
    ASSERT_TRUE((*connection)->execute_script("PRAGMA journal_mode = WAL; CREATE TABLE notes (body TEXT);"));
    EXPECT_EQ(mode_of(file.parent_path()), 0700u);
    EXPECT_EQ(mode_of(file), 0600u);
    // Checked while the connection is open, because SQLite normally deletes the -wal file when the
    // last connection closes.
    EXPECT_EQ(mode_of(home / "config" / "app.db-wal"), 0600u);
  }
  // A file an earlier run made by the umask is closed when it is opened again.
  std::filesystem::permissions(file, std::filesystem::perms(0644));
  ASSERT_TRUE(SqlConnection::open(file));
  EXPECT_EQ(mode_of(file), 0600u);
}

}  // namespace
}  // namespace velorn::framework

/*
 * Checks that StagedProgram installs the very file it holds open. Each test stages a file beside
 * an installed program and writes through the descriptor; two of them then rename another file
 * over the staged path, so that path and descriptor part ways. Commit must refuse in that state,
 * and the signature check must follow the descriptor.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "framework/plugins/updater_install.h"
#include "framework/plugins/updater_signature.h"
#include "minisign_writer.h"
#include "../files/temp_dir.h"

namespace velorn::framework {
namespace {

using testing::MinisignWriter;

// A short write counts as a failure. The assertion leaves only this helper; the calling test
// records the failure and goes on.
void write_all(int fd, std::string_view bytes) {
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

class StagedProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    installed_ = dir_ / "velorn";
    testing::write_file(installed_, "old program");
    // Set explicitly, because the install test expects the same mode on the new program.
    std::filesystem::permissions(installed_, std::filesystem::perms(0755));
  }
  testing::TempDir dir_;
  std::filesystem::path installed_;
};

TEST_F(StagedProgramTest, RefusesToInstallWhenTheStagedNameNoLongerHoldsTheCheckedFile) {
  auto staged = StagedProgram::beside(installed_);
  ASSERT_TRUE(staged.ok()) << staged.error();
  write_all(staged->fd(), "checked program");
  // Someone swaps another file in under the staged name after the check.
  const auto swapped = dir_ / "swapped";
  testing::write_file(swapped, "swapped program");
  // The rename changes what the name refers to, while the descriptor still refers to the first
  // file with its checked bytes. Only comparing the two can reveal the swap.
  std::filesystem::rename(swapped, staged->path());

  auto committed = staged->commit();
  ASSERT_FALSE(committed.ok());
  EXPECT_EQ(committed.error(), "The downloaded update was replaced before it could be installed");
  EXPECT_EQ(testing::read_file(installed_), "old program");
}

TEST_F(StagedProgramTest, InstallsTheFileWrittenThroughItsDescriptor) {
  auto staged = StagedProgram::beside(installed_);
  ASSERT_TRUE(staged.ok()) << staged.error();
  write_all(staged->fd(), "new program");
  ASSERT_TRUE(staged->commit().ok());
  EXPECT_EQ(testing::read_file(installed_), "new program");
  // The test sets no mode on the staged file, so the executable bits have to come from
  // StagedProgram.
  EXPECT_EQ(std::filesystem::status(installed_).permissions(), std::filesystem::perms(0755));
}

TEST_F(StagedProgramTest, TheSignatureIsCheckedOverTheBytesOfTheOpenFileNotOfItsName) {
  MinisignWriter signer;
  auto key = parse_configured_public_key(signer.configured_public_key());
  ASSERT_TRUE(key.ok());
  auto signature = parse_update_signature(signer.sign("signed program"));
  ASSERT_TRUE(signature.ok());

  auto staged = StagedProgram::beside(installed_);
  ASSERT_TRUE(staged.ok());
  write_all(staged->fd(), "unsigned program");
  // The name now holds the signed bytes; the open file, which is what would be installed, does not.
  const auto signed_copy = dir_ / "signed";
  testing::write_file(signed_copy, "signed program");
  std::filesystem::rename(signed_copy, staged->path());
  // A check that opened the path again would read the signed bytes and accept, and the unsigned
  // file would count as verified.
  auto verified = verify_file_signature(staged->fd(), *signature, *key);
  ASSERT_FALSE(verified.ok());
  EXPECT_EQ(verified.error(), "The update's signature does not match the downloaded package");
}

}  // namespace
}  // namespace velorn::framework

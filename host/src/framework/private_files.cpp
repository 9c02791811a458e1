/*
 * Creates folders and files with owner-only modes and tightens those already there, making the
 * whole path before setting any mode.
 */
#include "framework/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace velorn::framework {

namespace {

constexpr auto kPrivateFolder = std::filesystem::perms::owner_all;
constexpr auto kPrivateFile = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

std::error_code make_folders(const std::filesystem::path& dir) {
  std::filesystem::path made;
  for (const auto& part : dir) {
    made /= part;
    if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) return {errno, std::generic_category()};
  }
  return {};
}

}  // namespace

std::error_code keep_private(const std::filesystem::path& dir) {
  if (auto error = make_folders(dir)) return error;
  std::error_code error;
  std::filesystem::permissions(dir, kPrivateFolder, std::filesystem::perm_options::replace, error);
  if (error) return error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    std::error_code unreadable;
    // symlink_status doesn't follow links: changing the mode through a link would alter a file
    // outside this folder. An entry whose status can't be read is skipped too.
    if (!std::filesystem::is_regular_file(entry.symlink_status(unreadable))) continue;
    std::filesystem::permissions(entry.path(), kPrivateFile, std::filesystem::perm_options::replace, error);
    if (error) return error;
  }
  return error;
}

std::error_code create_private_file(const std::filesystem::path& file) {
  // The mode applies only on creation; an existing file keeps its mode and contents. O_NOFOLLOW
  // makes the call fail when the name is a symbolic link.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return {errno, std::generic_category()};
  ::close(fd);
  return {};
}

}  // namespace velorn::framework

#include "framework/plugins/updater_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace velorn::framework {

namespace {

Failure system_failure(const std::string& what) { return Failure{what + ": " + std::strerror(errno)}; }

bool sync_directory(const std::filesystem::path& directory) {
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

}  // namespace

Expected<StagedProgram> StagedProgram::beside(const std::filesystem::path& installed) {
  struct stat info {};
  if (::stat(installed.c_str(), &info) != 0) return system_failure("Couldn't find the installed program " + installed.string());
  std::string pattern = (installed.parent_path() / ("." + installed.filename().string() + ".update-XXXXXX")).string();
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return system_failure("Couldn't write beside the installed program");
  return StagedProgram(installed, pattern, fd);
}

StagedProgram::StagedProgram(StagedProgram&& other) noexcept
    : installed_(std::move(other.installed_)), path_(std::move(other.path_)), fd_(other.fd_), committed_(other.committed_) {
  other.fd_ = -1;
  other.committed_ = true;
}

StagedProgram::~StagedProgram() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_) ::unlink(path_.c_str());
}

Expected<bool> StagedProgram::commit() {
  struct stat info {};
  if (::stat(installed_.c_str(), &info) != 0) return system_failure("Couldn't find the installed program");
  if (::fsync(fd_) != 0) return system_failure("Couldn't write the update to disk");
  if (::fchmod(fd_, info.st_mode & 07777) != 0) return system_failure("Couldn't make the update executable");
  // The rename goes by name: the name must still be the file that was written and checked through the
  // descriptor, which stays open until the rename is done so that its inode cannot be reused meanwhile.
  struct stat staged {}, named {};
  if (::fstat(fd_, &staged) != 0) return system_failure("Couldn't check the downloaded update");
  if (::lstat(path_.c_str(), &named) != 0 || named.st_dev != staged.st_dev || named.st_ino != staged.st_ino ||
      !S_ISREG(named.st_mode))
    return Failure{"The downloaded update was replaced before it could be installed"};
  if (::rename(path_.c_str(), installed_.c_str()) != 0) return system_failure("Couldn't replace the installed program");
  committed_ = true;
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) return system_failure("Couldn't write the update to disk");
  // The rename itself must reach the disk too, or a crash could bring the old program back.
  (void)sync_directory(installed_.parent_path());
  return true;
}

std::filesystem::path running_program_path() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : path;
}

}  // namespace velorn::framework

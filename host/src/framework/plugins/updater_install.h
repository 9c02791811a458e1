#pragma once

#include <filesystem>

#include "framework/expected.h"

namespace velorn::framework {

// A new copy of the program written beside the installed one, so that it can take the installed
// one's place in a single rename: the program on disk is always either the old or the new one,
// never a half-written file. The staged file is removed unless it was committed.
class StagedProgram {
 public:
  static Expected<StagedProgram> beside(const std::filesystem::path& installed);
  StagedProgram(StagedProgram&& other) noexcept;
  StagedProgram& operator=(StagedProgram&&) = delete;
  ~StagedProgram();

  int fd() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }

  // Flushes the file to disk, gives it the installed program's permissions and renames it over
  // the installed program; refused when the staged name no longer holds the file written through fd().
  Expected<bool> commit();

 private:
  StagedProgram(std::filesystem::path installed, std::filesystem::path path, int fd)
      : installed_(std::move(installed)), path_(std::move(path)), fd_(fd) {}

  std::filesystem::path installed_;
  std::filesystem::path path_;
  int fd_ = -1;
  bool committed_ = false;
};

// The file of the running program, as installed.
std::filesystem::path running_program_path();

}  // namespace velorn::framework

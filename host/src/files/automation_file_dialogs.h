#pragma once

#include <filesystem>
#include <memory>

#include "files/file_dialogs.h"

namespace velorn::files {

// For a test driver only (the host offers it under --automation): a native dialog cannot be driven
// from outside, so every save "chooses" the suggested name inside `save_dir`; opening a file still
// asks `fallback`.
std::unique_ptr<FileDialogs> make_automation_file_dialogs(std::unique_ptr<FileDialogs> fallback,
                                                          std::filesystem::path save_dir);

}  // namespace velorn::files

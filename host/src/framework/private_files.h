#pragma once

#include <filesystem>
#include <system_error>

namespace velorn::framework {

// What this program keeps on disk (the local database, the web view's storage, the files approved for
// upload) is the user's alone: other users of the machine may not read it, whatever the umask.

// The folder made where missing (with any missing folder above it) and set to 0700, and each file
// directly in it set to 0600, so that what an earlier run left open is closed at start.
std::error_code keep_private(const std::filesystem::path& dir);

// The file created empty as 0600 where missing, for a library that would create it by the umask.
std::error_code create_private_file(const std::filesystem::path& file);

}  // namespace velorn::framework

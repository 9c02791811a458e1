#pragma once

#include <string>
#include <string_view>

namespace velorn::files {

// The file name a save dialog suggests for `name`: only ASCII letters, digits, ".", "_" and "-" are
// kept (others dropped, not replaced), leading dots removed, at most 100 characters, and "file.txt"
// when nothing is left. The page chooses the name, so nothing in it may steer the dialog elsewhere.
std::string sanitize_file_name(std::string_view name);

}  // namespace velorn::files

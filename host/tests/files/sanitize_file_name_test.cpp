/*
 * Checks how a suggested file name is reduced to a short ASCII name, with file.txt as the answer
 * when nothing is left.
 */
#include <gtest/gtest.h>

#include "files/sanitize_file_name.h"

namespace velorn::files {
namespace {

TEST(SanitizeFileName, KeepsOnlySafeAsciiAndNeverAnEmptyName) {
  // Leading dots go before the cut to 100 characters: in the last case, cutting first would leave
  // just 97 of the y's.
  const std::pair<std::string, std::string> cases[] = {
      {"My API.velorn.json", "MyAPI.velorn.json"},
      {"../../etc/passwd", "etcpasswd"},
      {"./.", "file.txt"},
      {"", "file.txt"},
      {"...", "file.txt"},
      {"/ / :", "file.txt"},
      {".hidden.txt", "hidden.txt"},
      {"..a..b", "a..b"},
      {"Résumé (final)_v2-3.pdf", "Rsumfinal_v2-3.pdf"},
      {"C:\\Users\\me\\notes.txt", "CUsersmenotes.txt"},
      {"日本語", "file.txt"},
      {std::string(120, 'x') + ".txt", std::string(100, 'x')},
      {"..." + std::string(100, 'y') + ".bin", std::string(100, 'y')},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(sanitize_file_name(name), expected) << name;
}

}  // namespace
}  // namespace velorn::files

#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velorn::files {

// The paths the user picked on this device, oldest first. A request body may only send a file whose
// path is here, so a page cannot make the host upload a file the user never chose. Paths are compared
// as exact texts. The list is kept in a JSON file in the data directory, when there is one.
class ApprovedUploads {
 public:
  static constexpr std::size_t kMaxEntries = 5000;
  static constexpr const char* kFileName = "approved-upload-files.json";

  ApprovedUploads(std::optional<std::filesystem::path> file, std::vector<std::string> paths);

  // Moves `path_text` to the newest end (adding it when absent), keeps the newest 5000 and rewrites
  // the file, all under the one lock. Persisting is best effort: the list in memory is what counts.
  void approve(const std::string& path_text);
  bool contains(const std::string& path_text) const;
  std::vector<std::string> paths() const;
  const std::optional<std::filesystem::path>& file() const { return file_; }

 private:
  void persist_locked() const;

  const std::optional<std::filesystem::path> file_;
  mutable std::mutex mutex_;
  std::vector<std::string> paths_;
};

// Loads the list kept under `data_dir`; an empty `data_dir` means the data directory is unknown, and
// the list then lives in memory only. A file that is absent, unreadable or not a JSON array of
// strings gives an empty list.
std::shared_ptr<ApprovedUploads> load_approved_uploads(const std::filesystem::path& data_dir);

}  // namespace velorn::files

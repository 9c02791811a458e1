#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velorn::files {

// One file the user picked on this device, for one request row. The row is named by the page
// (`row_id`, opaque here): a path synced in someone else's request never names a row this device
// picked it for, so it cannot send the file.
struct Approval {
  std::string path;
  std::string row_id;
  bool operator==(const Approval&) const = default;
};

// An approval to hand on from one row to another, e.g. when an unsaved request becomes a saved one.
struct CarriedApproval {
  std::string path;
  std::string from_row_id;
  std::string to_row_id;
};

// The files the user picked on this device, oldest first. A request body may only send a file whose
// path was picked here for the same row, so neither a page nor a synced request can make the host
// upload a file the user never chose for it. Paths and rows are compared as exact texts. The list is
// kept in a JSON file in the data directory, when there is one.
class ApprovedUploads {
 public:
  static constexpr std::size_t kMaxEntries = 5000;
  static constexpr const char* kFileName = "approved-upload-files.json";

  ApprovedUploads(std::optional<std::filesystem::path> file, std::vector<Approval> entries);

  // Moves the approval to the newest end (adding it when absent), keeps the newest 5000 and rewrites
  // the file, all under the one lock. Persisting is best effort: the list in memory is what counts.
  void approve(const std::string& path_text, const std::string& row_id);
  // Gives each target row the approval its source row holds; a source without one gives nothing.
  // The source keeps its approval. One rewrite of the file, when anything changed.
  void carry(const std::vector<CarriedApproval>& carried);
  bool contains(const std::string& path_text, const std::string& row_id) const;
  std::vector<Approval> entries() const;
  const std::optional<std::filesystem::path>& file() const { return file_; }

 private:
  void add_locked(Approval approval);
  void persist_locked() const;

  const std::optional<std::filesystem::path> file_;
  mutable std::mutex mutex_;
  std::vector<Approval> entries_;
};

// Loads the list kept under `data_dir`; an empty `data_dir` means the data directory is unknown, and
// the list then lives in memory only. The file holds a JSON array of {"path", "rowId"} objects. The
// older form, an array of bare path texts, names no row: its paths approve nothing and are dropped
// at the next rewrite. A file that is absent, unreadable or anything else gives an empty list.
std::shared_ptr<ApprovedUploads> load_approved_uploads(const std::filesystem::path& data_dir);

}  // namespace velorn::files

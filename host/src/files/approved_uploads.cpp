#include "files/approved_uploads.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

#include "framework/json.h"

namespace velorn::files {

ApprovedUploads::ApprovedUploads(std::optional<std::filesystem::path> file, std::vector<Approval> entries)
    : file_(std::move(file)), entries_(std::move(entries)) {}

void ApprovedUploads::add_locked(Approval approval) {
  std::erase(entries_, approval);
  entries_.push_back(std::move(approval));
  if (entries_.size() > kMaxEntries) {
    entries_.erase(entries_.begin(), entries_.end() - static_cast<std::ptrdiff_t>(kMaxEntries));
  }
}

void ApprovedUploads::approve(const std::string& path_text, const std::string& row_id) {
  std::lock_guard lock(mutex_);
  add_locked(Approval{path_text, row_id});
  persist_locked();
}

void ApprovedUploads::carry(const std::vector<CarriedApproval>& carried) {
  std::lock_guard lock(mutex_);
  bool changed = false;
  for (const auto& each : carried) {
    Approval source{each.path, each.from_row_id};
    if (std::find(entries_.begin(), entries_.end(), source) == entries_.end()) continue;
    add_locked(Approval{each.path, each.to_row_id});
    changed = true;
  }
  if (changed) persist_locked();
}

bool ApprovedUploads::contains(const std::string& path_text, const std::string& row_id) const {
  std::lock_guard lock(mutex_);
  return std::find(entries_.begin(), entries_.end(), Approval{path_text, row_id}) != entries_.end();
}

std::vector<Approval> ApprovedUploads::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

namespace {

// Writes the whole text to `path`, then asks the disk to keep it; false on any failure.
bool write_durably(const std::filesystem::path& path, const std::string& text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const char* at = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t written = ::write(fd, at, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      ::close(fd);
      return false;
    }
    at += written;
    left -= static_cast<std::size_t>(written);
  }
  bool kept = ::fsync(fd) == 0;
  return ::close(fd) == 0 && kept;
}

}  // namespace

// The list goes to a file beside the old one, which is then renamed over it: a crash or a full disk
// mid-write leaves the old list whole, never an emptied file that would forget every approval.
void ApprovedUploads::persist_locked() const {
  if (!file_) return;
  std::error_code ignored;
  std::filesystem::create_directories(file_->parent_path(), ignored);
  nlohmann::json list = nlohmann::json::array();
  for (const auto& entry : entries_) list.push_back({{"path", entry.path}, {"rowId", entry.row_id}});
  std::string text = list.dump();
  auto next = *file_;
  next += ".next";
  if (!write_durably(next, text)) {
    std::filesystem::remove(next, ignored);
    return;
  }
  std::filesystem::rename(next, *file_, ignored);
  if (ignored) std::filesystem::remove(next, ignored);
}

namespace {

std::vector<Approval> read_list(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return {};
  nlohmann::json parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded() || !parsed.is_array()) return {};
  std::vector<Approval> entries;
  entries.reserve(parsed.size());
  for (const auto& item : parsed) {
    // A bare path is the older form: it was approved for whatever request named it, which is what
    // a synced request could abuse, so it approves no row now. The user picks the file again.
    if (item.is_string()) continue;
    if (!item.is_object()) return {};
    auto path = item.find("path");
    auto row_id = item.find("rowId");
    if (path == item.end() || row_id == item.end() || !path->is_string() || !row_id->is_string()) return {};
    entries.push_back(Approval{path->get<std::string>(), row_id->get<std::string>()});
  }
  return entries;
}

}  // namespace

std::shared_ptr<ApprovedUploads> load_approved_uploads(const std::filesystem::path& data_dir) {
  if (data_dir.empty()) return std::make_shared<ApprovedUploads>(std::nullopt, std::vector<Approval>{});
  auto file = data_dir / ApprovedUploads::kFileName;
  return std::make_shared<ApprovedUploads>(file, read_list(file));
}

}  // namespace velorn::files

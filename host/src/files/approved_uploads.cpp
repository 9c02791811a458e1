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

ApprovedUploads::ApprovedUploads(std::optional<std::filesystem::path> file, std::vector<std::string> paths)
    : file_(std::move(file)), paths_(std::move(paths)) {}

void ApprovedUploads::approve(const std::string& path_text) {
  std::lock_guard lock(mutex_);
  std::erase(paths_, path_text);
  paths_.push_back(path_text);
  if (paths_.size() > kMaxEntries) {
    paths_.erase(paths_.begin(), paths_.end() - static_cast<std::ptrdiff_t>(kMaxEntries));
  }
  persist_locked();
}

bool ApprovedUploads::contains(const std::string& path_text) const {
  std::lock_guard lock(mutex_);
  return std::find(paths_.begin(), paths_.end(), path_text) != paths_.end();
}

std::vector<std::string> ApprovedUploads::paths() const {
  std::lock_guard lock(mutex_);
  return paths_;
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
  std::string text = nlohmann::json(paths_).dump();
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

std::vector<std::string> read_list(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return {};
  nlohmann::json parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded() || !parsed.is_array()) return {};
  std::vector<std::string> paths;
  paths.reserve(parsed.size());
  for (const auto& item : parsed) {
    if (!item.is_string()) return {};
    paths.push_back(item.get<std::string>());
  }
  return paths;
}

}  // namespace

std::shared_ptr<ApprovedUploads> load_approved_uploads(const std::filesystem::path& data_dir) {
  if (data_dir.empty()) return std::make_shared<ApprovedUploads>(std::nullopt, std::vector<std::string>{});
  auto file = data_dir / ApprovedUploads::kFileName;
  return std::make_shared<ApprovedUploads>(file, read_list(file));
}

}  // namespace velorn::files

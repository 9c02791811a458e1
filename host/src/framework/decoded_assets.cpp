/*
 * Decompresses the page shell and the files it mentions on a background thread, so that they are
 * ready when the web view asks. The constructor starts the thread, and take() waits for the list
 * and then for its file; unlisted files are decoded on the caller's thread. A mutex guards the map
 * and the flag, and decoding runs outside it.
 */
#include "framework/decoded_assets.h"

#include <vector>

namespace velorn::framework {

DecodedAssets::DecodedAssets(const AssetTable& table) : table_(table) {
  try {
    thread_ = std::thread([this] { decode_start_up_files(); });
  } catch (const std::system_error&) {
    // No thread: every file is decompressed when it is asked for.
    std::lock_guard lock(mutex_);
    // Without this take() would wait forever for a list nobody makes.
    listed_ = true;
  }
}

DecodedAssets::~DecodedAssets() {
  if (thread_.joinable()) thread_.join();
}

void DecodedAssets::decode_start_up_files() {
  const EmbeddedAsset* shell = table_.find("/index.html");
  std::vector<const EmbeddedAsset*> files;
  std::optional<Expected<std::string>> shell_body;
  if (shell) {
    shell_body = decompress_brotli(shell->brotli, shell->size);
    if (shell_body->ok()) {
      for (const auto& asset : table_.entries()) {
        // A plain text search for the asset's path, so a file counts when its path occurs anywhere
        // in the shell.
        if (&asset != shell && shell_body->value().find(asset.path) != std::string::npos) files.push_back(&asset);
      }
    }
  }
  {
    std::lock_guard lock(mutex_);
    if (shell) start_up_files_[shell] = std::move(shell_body);
    // Empty entries announce files still to come, and must exist before `listed_` is set: take()
    // would otherwise decode such a file a second time.
    for (const auto* file : files) start_up_files_[file];
    listed_ = true;
  }
  decoded_.notify_all();
  for (const auto* file : files) {
    auto body = decompress_brotli(file->brotli, file->size);
    {
      std::lock_guard lock(mutex_);
      start_up_files_[file] = std::move(body);
    }
    decoded_.notify_all();
  }
}

Expected<std::string> DecodedAssets::take(const EmbeddedAsset& asset) {
  {
    std::unique_lock lock(mutex_);
    decoded_.wait(lock, [&] { return listed_; });
    auto entry = start_up_files_.find(&asset);
    if (entry != start_up_files_.end()) {
      decoded_.wait(lock, [&] { return entry->second.has_value(); });
      Expected<std::string> body = std::move(*entry->second);
      // Handed out once to free the memory; a later request for the file decodes it anew.
      start_up_files_.erase(entry);
      return body;
    }
  }
  return decompress_brotli(asset.brotli, asset.size);
}

}  // namespace velorn::framework

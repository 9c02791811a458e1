#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "framework/assets.h"
#include "framework/expected.h"

namespace velorn::framework {

// Decompresses the files the first page load needs (the page shell and every file it names) on a
// thread of its own, started before the window exists, so the main thread only hands them over.
// Each decoded file is handed over once and then dropped; any other request, or a later load, is
// decompressed by the caller.
class DecodedAssets {
 public:
  explicit DecodedAssets(const AssetTable& table);
  ~DecodedAssets();
  DecodedAssets(const DecodedAssets&) = delete;
  DecodedAssets& operator=(const DecodedAssets&) = delete;

  // The body of `asset`: from the start-up thread when it decodes that file (waiting for it if it is
  // still at work), otherwise decompressed here.
  Expected<std::string> take(const EmbeddedAsset& asset);

 private:
  void decode_start_up_files();

  const AssetTable& table_;
  std::mutex mutex_;
  std::condition_variable decoded_;
  // Files the thread will decode or has decoded and not yet handed over; empty optional = not yet.
  std::map<const EmbeddedAsset*, std::optional<Expected<std::string>>> start_up_files_;
  bool listed_ = false;
  std::thread thread_;
};

}  // namespace velorn::framework

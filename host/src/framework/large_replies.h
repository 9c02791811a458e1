#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "framework/outcome.h"

namespace velorn::framework {

// Answers too large to build into one JavaScript string on the main thread: each is kept under a
// token of its own until the page fetches it, once, through the application's scheme at
// kLargeReplyPath + token.
class LargeReplies {
 public:
  // Answers from this size on travel this way.
  static constexpr std::size_t kThresholdBytes = 1 << 20;

  // Keeps the answer; gives its token. Safe from any thread.
  std::string keep(std::shared_ptr<const Outcome> answer);
  // The answer kept under the token, handed out once.
  std::shared_ptr<const Outcome> take(std::string_view token);

 private:
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<const Outcome>, std::less<>> kept_;
};

inline constexpr std::string_view kLargeReplyPath = "/__reply/";

// Where the page's bridge finds the worker that reads a kept answer: given { at } it fetches the
// answer at `at`, parses it and posts { value } back, or { error } with the reason.
inline constexpr std::string_view kLargeReplyReaderPath = "/__reply-reader.js";

// The source of that worker.
std::string_view large_reply_reader_script();

}  // namespace velorn::framework

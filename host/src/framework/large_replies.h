#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "framework/outcome.h"

namespace velorn::framework {

// Answers too large to build into one JavaScript string on the main thread: each is kept under a
// token of its own until the page has fetched it through the application's scheme, a piece at a
// time, piece i at kLargeReplyPath + token + "/" + i.
class LargeReplies {
 public:
  // Answers from this size on travel this way.
  static constexpr std::size_t kThresholdBytes = 1 << 20;
  // WebKit moves a scheme's stream to the web process 8 KiB a message, on the channel that also
  // carries the window's input: the whole answer in one read queued thousands of messages ahead of
  // every key typed meanwhile. Read a piece at a time, one piece at most stands ahead of a key.
  static constexpr std::size_t kPieceBytes = 1 << 20;

  struct Kept {
    std::string token;
    std::size_t pieces;
  };
  // Keeps the answer; gives its token and how many pieces it is read in. Safe from any thread.
  Kept keep(std::shared_ptr<const Outcome> answer);

  struct Piece {
    // Holds the text the piece views.
    std::shared_ptr<const Outcome> answer;
    std::string_view text;
  };
  // The piece at `index` of the answer kept under the token. Handing out the last piece lets the
  // answer go, so that it is read through once.
  std::optional<Piece> piece(std::string_view token, std::size_t index);

 private:
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<const Outcome>, std::less<>> kept_;
};

inline constexpr std::string_view kLargeReplyPath = "/__reply/";

// Where the page's bridge finds the worker that reads a kept answer: given { at, pieces } it
// fetches the answer's pieces, parses the whole and posts { value } back, or { error } with the
// reason.
inline constexpr std::string_view kLargeReplyReaderPath = "/__reply-reader.js";

// The source of that worker.
std::string_view large_reply_reader_script();

// A JavaScript function expression, (fetch, at, pieces) => Promise of the parsed answer, that
// reads a kept answer a piece at a time with the given fetch: the worker's way and, where no
// worker starts, the page's own.
std::string_view large_reply_read_function();

}  // namespace velorn::framework

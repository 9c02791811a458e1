#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "framework/expected.h"
#include "framework/page_call.h"
#include "framework/thread_pool.h"

namespace velorn::framework {

// Reads the page's calls without holding the GTK main thread for the large ones: a store write
// carries megabytes of JSON, and reading it there held every key typed meanwhile. A small call with
// nothing waiting before it is read and routed at once, as before; any other is read on a thread of
// its own, and routed there when its command may be routed from any thread (`routes_anywhere`), else
// back on the main thread. The calls routed on either thread keep the order they came in, so the
// statements a page sends to one database reach it in the page's order.
class PageCallReader {
 public:
  using Read = Expected<PageCall> (*)(std::string_view json_text, std::string_view frame_key);
  using RoutesAnywhere = bool (*)(std::string_view command);
  using Route = std::function<void(Expected<PageCall>)>;

  // Calls of this many bytes or more are read off the main thread.
  static constexpr std::size_t kLargeCallBytes = 64 * 1024;

  explicit PageCallReader(RoutesAnywhere routes_anywhere, Read read = read_page_call,
                          std::size_t large_call_bytes = kLargeCallBytes);

  // On the main thread only: reads the call's text and hands `route` what it read.
  void take(std::string json_text, std::string frame_key, Route route);

 private:
  const RoutesAnywhere routes_anywhere_;
  const Read read_;
  const std::size_t large_call_bytes_;
  // Calls handed to the reader and not yet routed.
  std::atomic<std::size_t> waiting_ = 0;
  // Declared last so that it is joined, finishing what it was given, before the rest goes.
  ThreadPool reader_{"vn-calls", 1, 1, std::chrono::seconds(30)};
};

}  // namespace velorn::framework

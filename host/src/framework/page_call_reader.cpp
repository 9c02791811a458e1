#include "framework/page_call_reader.h"

#include <memory>

#include "framework/runtime.h"

namespace velorn::framework {

PageCallReader::PageCallReader(RoutesAnywhere routes_anywhere, Read read, std::size_t large_call_bytes)
    : routes_anywhere_(routes_anywhere), read_(read), large_call_bytes_(large_call_bytes) {}

void PageCallReader::take(std::string json_text, std::string frame_key, Route route) {
  // Nothing waits only once every call handed over before was routed.
  if (waiting_.load() == 0 && json_text.size() < large_call_bytes_) {
    route(read_(json_text, frame_key));
    return;
  }
  ++waiting_;
  reader_.submit([this, text = std::move(json_text), key = std::move(frame_key), route = std::move(route)]() mutable {
    auto call = std::make_shared<Expected<PageCall>>(read_(text, key));
    if (*call && routes_anywhere_(call->value().command)) {
      route(std::move(*call));
      --waiting_;
      return;
    }
    // The reader posts in the order it reads, and the main loop runs posted work in that order.
    post_to_main_thread([this, call, route = std::move(route)] {
      route(std::move(*call));
      --waiting_;
    });
  });
}

}  // namespace velorn::framework

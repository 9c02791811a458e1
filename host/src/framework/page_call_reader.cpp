#include "framework/page_call_reader.h"

#include <memory>

#include "framework/runtime.h"

namespace velorn::framework {

PageCallReader::PageCallReader(Read read, std::size_t large_call_bytes) : read_(read), large_call_bytes_(large_call_bytes) {}

void PageCallReader::take(std::string json_text, std::string frame_key, Route route) {
  if (waiting_ == 0 && json_text.size() < large_call_bytes_) {
    route(read_(json_text, frame_key));
    return;
  }
  ++waiting_;
  reader_.submit([this, text = std::move(json_text), key = std::move(frame_key), route = std::move(route)]() mutable {
    auto call = std::make_shared<Expected<PageCall>>(read_(text, key));
    // The reader posts in the order it reads, and the main loop runs posted work in that order.
    post_to_main_thread([this, call, route = std::move(route)] {
      --waiting_;
      route(std::move(*call));
    });
  });
}

}  // namespace velorn::framework

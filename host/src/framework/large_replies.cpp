#include "framework/large_replies.h"

#include "framework/page_bridge.h"

namespace velorn::framework {

std::string LargeReplies::keep(std::shared_ptr<const Outcome> answer) {
  // As unguessable as the frame key: only the page the answer is for learns it.
  std::string token = new_frame_key();
  std::lock_guard lock(mutex_);
  kept_.emplace(token, std::move(answer));
  return token;
}

std::shared_ptr<const Outcome> LargeReplies::take(std::string_view token) {
  std::lock_guard lock(mutex_);
  auto found = kept_.find(token);
  if (found == kept_.end()) return nullptr;
  auto answer = std::move(found->second);
  kept_.erase(found);
  return answer;
}

std::string_view large_reply_reader_script() {
  // Tens of megabytes of JSON parsed on the page's thread would hold every key typed meanwhile; here
  // only the parsed value crosses to the page.
  return R"JS("use strict";
self.onmessage = ({ data }) => {
  const { at } = data;
  fetch(String(at))
    .then((response) => (response.ok ? response.json() : Promise.reject("The host's answer could not be read")))
    .then(
      (value) => self.postMessage({ value }),
      (e) => self.postMessage({ error: e instanceof Error ? e.message : String(e) }),
    );
};
)JS";
}

}  // namespace velorn::framework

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

}  // namespace velorn::framework

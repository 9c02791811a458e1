#pragma once

#include <chrono>
#include <future>
#include <memory>

#include "framework/responder.h"

namespace velorn::testing {

// A responder whose answer a test can wait for.
class CallResult {
 public:
  CallResult()
      : promise_(std::make_shared<std::promise<framework::Outcome>>()),
        future_(promise_->get_future()),
        responder_([p = promise_](framework::Outcome o) { p->set_value(std::move(o)); }) {}

  const framework::Responder& responder() const { return responder_; }

  // The answer; fails the wait (throws) when none came within `limit`.
  framework::Outcome wait(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    if (future_.wait_for(limit) != std::future_status::ready) throw std::runtime_error("no answer");
    return future_.get();
  }

 private:
  std::shared_ptr<std::promise<framework::Outcome>> promise_;
  std::future<framework::Outcome> future_;
  framework::Responder responder_;
};

}  // namespace velorn::testing

#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "framework/outcome.h"

namespace velorn::framework {

// Answers one call exactly once, from any thread. Copies share the call: the first resolve wins and
// later ones are ignored, so a body that races cancellation against completion cannot answer twice.
class Responder {
 public:
  using Sink = std::function<void(Outcome)>;

  explicit Responder(Sink sink) : shared_(std::make_shared<Shared>(std::move(sink))) {}

  void resolve(Outcome outcome) const {
    Sink sink;
    {
      std::lock_guard lock(shared_->mutex);
      if (!shared_->sink) return;
      sink = std::move(shared_->sink);
      shared_->sink = nullptr;
    }
    sink(std::move(outcome));
  }

  bool answered() const {
    std::lock_guard lock(shared_->mutex);
    return !shared_->sink;
  }

 private:
  struct Shared {
    explicit Shared(Sink s) : sink(std::move(s)) {}
    std::mutex mutex;
    Sink sink;
  };
  std::shared_ptr<Shared> shared_;
};

}  // namespace velorn::framework

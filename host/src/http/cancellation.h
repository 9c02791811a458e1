#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

namespace velorn::http {

// A shared one-shot signal. Copies share it; `cancel` marks it and wakes every waiter registered
// on any copy; dropping a copy never cancels.
class CancellationHandle {
  struct State;

 public:
  // Keeps a wake-up registered while it lives.
  class Registration {
   public:
    Registration(std::shared_ptr<State> state, std::list<std::function<void()>>::iterator it)
        : state_(std::move(state)), it_(it) {}
    ~Registration();
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

   private:
    std::shared_ptr<State> state_;
    std::list<std::function<void()>>::iterator it_;
  };

  CancellationHandle() : state_(std::make_shared<State>()) {}

  void cancel() const;
  bool is_cancelled() const { return state_->cancelled.load(std::memory_order_acquire); }

  // Calls `wake` (from the cancelling thread) when the handle is cancelled, or at once when it
  // already is. `wake` must be cheap and must not block.
  [[nodiscard]] std::unique_ptr<Registration> on_cancel(std::function<void()> wake) const;

 private:
  struct State {
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    std::list<std::function<void()>> wakers;
  };
  std::shared_ptr<State> state_;
};

}  // namespace velorn::http

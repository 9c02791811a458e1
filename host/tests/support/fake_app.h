#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "framework/app.h"

namespace velorn::testing {

// An application without a real window, for testing commands and plugins off the GUI: it records
// the events emitted, answers the window a test sets, and uses the real managed state and runtime.
class FakeApp : public framework::App {
 public:
  explicit FakeApp(framework::Context context = {}) : context_(std::move(context)) {
    if (context_.identifier.empty()) context_.identifier = "com.velornlabs.velorn.test";
  }

  const framework::Context& context() const override { return context_; }
  framework::ManagedState& state() override { return state_; }
  framework::Runtime& runtime() override { return runtime_; }
  std::shared_ptr<framework::Window> find_window(std::string_view label) override {
    std::lock_guard lock(mutex_);
    return window_ && window_->label() == label ? window_ : nullptr;
  }
  // The one window find_window answers from now on.
  void set_window(std::shared_ptr<framework::Window> window) {
    std::lock_guard lock(mutex_);
    window_ = std::move(window);
  }
  void emit(std::string_view event, const Json& payload) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::string(event), payload);
  }

  std::vector<std::pair<std::string, Json>> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  framework::Context context_;
  framework::ManagedState state_;
  framework::Runtime runtime_;
  mutable std::mutex mutex_;
  std::shared_ptr<framework::Window> window_;
  std::vector<std::pair<std::string, Json>> events_;
};

}  // namespace velorn::testing

#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/app.h"
#include "framework/command_router.h"
#include "framework/context.h"
#include "framework/expected.h"
#include "framework/plugin.h"

namespace velorn::framework {

class Host;

using SetupStep = std::function<void(App&)>;
using ExitStep = std::function<void(App&)>;

// Assembles the application in the order the calls are made: plugins and managed state, then the
// command handler and the setup step; `run` builds the window and runs the event loop.
class Builder {
 public:
  Builder(Context context, std::vector<std::string> command_line);
  ~Builder();

  Builder& plugin(std::unique_ptr<Plugin> plugin);
  template <class T>
  Builder& manage(std::shared_ptr<T> value) {
    state().manage(std::move(value));
    return *this;
  }
  Builder& invoke_handler(CommandHandler handler);
  Builder& setup(SetupStep step);
  // Runs on the main thread once the event loop has ended, before the plugins shut down: the place
  // to stop work that would otherwise keep the process waiting.
  Builder& on_exit(ExitStep step);
  // Lets a WebDriver session drive the window.
  Builder& automation(bool allowed);
  // Has the web process collect its garbage at this interval, for measures of what the page holds.
  Builder& collect_garbage_every(std::chrono::milliseconds interval);

  // Runs until the application exits; a failure to start is returned as a value.
  Expected<int> run();

 private:
  ManagedState& state();

  std::unique_ptr<Host> host_;
};

}  // namespace velorn::framework

/*
 * Collects the application's parts in a Host and then hands control to it. The setters store their
 * argument and return the builder for chaining, so nothing of it is run before run().
 */
#include "framework/builder.h"

#include "framework/host.h"

namespace velorn::framework {

Builder::Builder(Context context, std::vector<std::string> command_line)
    : host_(std::make_unique<Host>(std::move(context), std::move(command_line))) {}

Builder::~Builder() = default;

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
  host_->plugins.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler) {
  // Replaces an earlier handler, whereas plugins, setup steps and exit steps add up in call order.
  host_->handler = std::move(handler);
  return *this;
}

Builder& Builder::setup(SetupStep step) {
  host_->setup_steps.push_back(std::move(step));
  return *this;
}

Builder& Builder::on_exit(ExitStep step) {
  host_->exit_steps.push_back(std::move(step));
  return *this;
}

Builder& Builder::automation(bool allowed) {
  host_->automation = allowed;
  return *this;
}

Builder& Builder::collect_garbage_every(std::chrono::milliseconds interval) {
  host_->collect_garbage_every = interval;
  return *this;
}

// The host's own state, so values managed before run() are the ones the running application sees.
ManagedState& Builder::state() { return host_->state(); }

Expected<int> Builder::run() { return host_->run(); }

}  // namespace velorn::framework

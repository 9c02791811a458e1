#pragma once

#include <memory>
#include <vector>

#include "framework/plugin.h"

namespace velorn::framework {

// Adds the framework's own command groups (app, event, window, and the groups this host does not
// offer) unless a plugin of the same name is registered already.
void add_core_plugins(std::vector<std::unique_ptr<Plugin>>& plugins);

// Answers every command of a group that this host does not offer with a clear error.
class UnsupportedGroupPlugin : public Plugin {
 public:
  explicit UnsupportedGroupPlugin(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  bool invoke(App& app, const Invocation& call) override;

 private:
  std::string name_;
};

std::string unsupported_command(std::string_view group, std::string_view command);

}  // namespace velorn::framework

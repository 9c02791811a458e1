#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app.h"
#include "framework/plugin.h"

namespace velorn::framework {

// The application's own commands: `knows` tells whether a name is one of them; `invoke` answers the
// call and returns true, or returns false when it has no command of that name.
struct CommandHandler {
  std::function<bool(std::string_view)> knows;
  std::function<bool(App&, const Invocation&)> invoke;
};

// Routes one call from a page: a name that is no command of the application is not found, whatever
// the permission table says; then the permission table; then "plugin:<name>|<command>" to that
// plugin and every other name to the application's handler.
class CommandRouter {
 public:
  CommandRouter(std::vector<std::unique_ptr<Plugin>>& plugins, CommandHandler handler)
      : plugins_(plugins), handler_(std::move(handler)) {}

  // `call.command` holds the full command name as the page sent it.
  void route(App& app, const Invocation& call) const;

  static std::string not_found(std::string_view command);

 private:
  std::vector<std::unique_ptr<Plugin>>& plugins_;
  CommandHandler handler_;
};

}  // namespace velorn::framework

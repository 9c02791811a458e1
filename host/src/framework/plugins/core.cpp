/*
 * Fills the plugin list with the framework's own groups, after whatever is registered already, so
 * that an earlier plugin of the same name wins.
 */
#include "framework/plugins/core.h"

#include <algorithm>
#include <array>

#include "framework/plugins/core_app.h"
#include "framework/plugins/core_event.h"
#include "framework/plugins/core_window.h"

namespace velorn::framework {

// Group "tray" and command "new" give "plugin:tray|new is not supported by this host".
std::string unsupported_command(std::string_view group, std::string_view command) {
  return "plugin:" + std::string(group) + "|" + std::string(command) + " is not supported by this host";
}

// Returns true because the call has been answered, if only with an error.
bool UnsupportedGroupPlugin::invoke(App&, const Invocation& call) {
  call.responder.resolve(Outcome::error(unsupported_command(name_, call.command)));
  return true;
}

void add_core_plugins(std::vector<std::unique_ptr<Plugin>>& plugins) {
  auto add = [&](std::unique_ptr<Plugin> plugin) {
    // Names are compared at the moment of adding, so groups added here also count as taken for the
    // later ones.
    const bool taken = std::any_of(plugins.begin(), plugins.end(),
                                   [&](const auto& p) { return p->name() == plugin->name(); });
    if (!taken) plugins.push_back(std::move(plugin));
  };
  add(std::make_unique<AppGroupPlugin>());
  add(std::make_unique<EventPlugin>());
  add(std::make_unique<WindowPlugin>());
  for (const char* group : {"image", "menu", "path", "resources", "tray", "webview"}) {
    add(std::make_unique<UnsupportedGroupPlugin>(group));
  }
}

}  // namespace velorn::framework

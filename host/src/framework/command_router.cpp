/*
 * Sends each call to a plugin or to the application's handler and settles refused or unanswered
 * calls itself. Whoever returns true has taken over the reply; false must mean that the responder
 * was left untouched, because route then resolves it.
 */
#include "framework/command_router.h"

namespace velorn::framework {

std::string CommandRouter::not_found(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

void CommandRouter::route(App& app, const Invocation& call) const {
  constexpr std::string_view kPluginPrefix = "plugin:";
  std::string_view name = call.command;
  const bool to_plugin = name.starts_with(kPluginPrefix);
  if (!to_plugin && !(handler_.knows && handler_.knows(name))) {
    call.responder.resolve(Outcome::error(not_found(call.command)));
    return;
  }
  // Checked with the full name, prefix included, before the plugin part is cut off.
  if (!app.context().acl.allows(call.window_label, call.command)) {
    call.responder.resolve(Outcome::error(Acl::refusal(call.command)));
    return;
  }
  if (to_plugin) {
    name.remove_prefix(kPluginPrefix.size());
    const auto bar = name.find('|');
    if (bar != std::string_view::npos) {
      const std::string_view plugin_name = name.substr(0, bar);
      for (const auto& plugin : plugins_) {
        if (plugin->name() != plugin_name) continue;
        // A copy, since the call is const and the error below still needs the full name. For
        // "plugin:window|show" the plugin named "window" receives "show".
        Invocation inner = call;
        inner.command = std::string(name.substr(bar + 1));
        if (plugin->invoke(app, inner)) return;
        // The first plugin of that name decides; a later one with the same name is not asked.
        break;
      }
    }
  } else if (handler_.invoke && handler_.invoke(app, call)) {
    return;
  }
  call.responder.resolve(Outcome::error(not_found(call.command)));
}

}  // namespace velorn::framework

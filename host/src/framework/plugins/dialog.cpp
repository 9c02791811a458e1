/*
 * Redirects the page's alert and confirm to plugin commands, while the native side answers every
 * command that reaches it with an unsupported-command error.
 */
#include "framework/plugins/dialog.h"

#include "framework/plugins/core.h"

namespace velorn::framework {

// Without the IPC object the script leaves the browser's own functions in place.
std::vector<std::string> DialogPlugin::page_scripts() const {
  return {R"JS((() => {
  "use strict";
  const ipc = window.__VELORN_IPC__;
  if (!ipc) return;
  window.alert = (message) => ipc.invoke("plugin:dialog|message", { message: String(message) });
  window.confirm = (message) => ipc.invoke("plugin:dialog|confirm", { message: String(message) });
})();)JS"};
}

bool DialogPlugin::invoke(App&, const Invocation& call) {
  call.responder.resolve(Outcome::error(unsupported_command(name(), call.command)));
  return true;
}

}  // namespace velorn::framework

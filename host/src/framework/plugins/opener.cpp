/*
 * Sends links that would open outside the page to the desktop's default browser. The page script
 * intercepts such clicks and invokes open_url, which passes the address through the permission
 * table before launching it.
 */
#include "framework/plugins/opener.h"

#include <gio/gio.h>

#include "framework/app.h"
#include "framework/command_arguments.h"

namespace velorn::framework {

std::vector<std::string> OpenerPlugin::page_scripts() const {
  // Searching the composed path finds the anchor even when the click lands on a child element or
  // inside an open shadow tree. A plain click without a _blank target keeps its normal navigation,
  // as does a link whose scheme is not among the four listed.
  return {R"JS((() => {
  "use strict";
  const ipc = window.__VELORN_IPC__;
  if (!ipc) return;
  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const anchor = event.composedPath().find((node) => node instanceof HTMLAnchorElement);
    if (!anchor || !anchor.href) return;
    if (!(anchor.target === "_blank" || event.ctrlKey || event.shiftKey)) return;
    let url;
    try { url = new URL(anchor.href); } catch { return; }
    if (!["http:", "https:", "mailto:", "tel:"].includes(url.protocol)) return;
    event.preventDefault();
    ipc.invoke("plugin:opener|open_url", { url: url.toString() }).catch((e) => console.warn(e));
  });
})();)JS"};
}

bool OpenerPlugin::invoke(App& app, const Invocation& call) {
  if (call.command != "open_url") return false;
  auto url = CommandArguments(call.command, call.args).string("url");
  if (!url) {
    call.responder.resolve(Outcome::error(url.error()));
    return true;
  }
  call.responder.resolve(open_url_in_browser(app.context().acl, *url));
  return true;
}

Outcome open_url_in_browser(const Acl& acl, const std::string& url) {
  const std::optional<std::string> openable = acl.openable_url(url);
  if (!openable) return Outcome::error("Not allowed to open url " + url);
  GError* error = nullptr;
  // The address launched is the one the permission table returned, not the text the page sent.
  if (!g_app_info_launch_default_for_uri(openable->c_str(), nullptr, &error)) {
    std::string message = "Failed to open url: " + std::string(error->message);
    g_error_free(error);
    return Outcome::error(message);
  }
  return Outcome::null();
}

}  // namespace velorn::framework

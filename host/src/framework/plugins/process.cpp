/*
 * Answers the page's restart and exit commands, resolving each call before asking the process to
 * stop.
 */
#include "framework/plugins/process.h"

#include <gtk/gtk.h>

#include "framework/app.h"
#include "framework/runtime.h"

namespace velorn::framework {

bool ProcessPlugin::invoke(App& app, const Invocation& call) {
  if (call.command == "restart") {
    call.responder.resolve(Outcome::null());
    app.request_restart();
    return true;
  }
  if (call.command == "exit") {
    call.responder.resolve(Outcome::null());
    // GTK must be used from its main thread, so quitting is posted there.
    post_to_main_thread([] { gtk_main_quit(); });
    return true;
  }
  return false;
}

}  // namespace velorn::framework

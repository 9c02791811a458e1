#include "framework/plugins/updater.h"

namespace velorn::framework {

bool UpdaterPlugin::invoke(App&, const Invocation& call) {
  call.responder.resolve(Outcome::error("plugin:updater|" + call.command + " is not implemented yet"));
  return true;
}

}  // namespace velorn::framework

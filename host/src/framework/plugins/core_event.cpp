/*
 * Acknowledges listener commands and passes emitted events on to the App, which delivers them.
 */
#include "framework/plugins/core_event.h"

#include "framework/app.h"
#include "framework/command_arguments.h"

namespace velorn::framework {

bool EventPlugin::invoke(App& app, const Invocation& call) {
  const std::string& command = call.command;
  if (command == "listen" || command == "unlisten") {
    call.responder.resolve(Outcome::null());
    return true;
  }
  if (command == "emit" || command == "emit_to") {
    auto event = CommandArguments(command, call.args).string("event");
    if (!event) {
      call.responder.resolve(Outcome::error(event.error()));
      return true;
    }
    // A missing payload is delivered as null.
    app.emit(*event, call.args.value("payload", Json()));
    call.responder.resolve(Outcome::null());
    return true;
  }
  // Nothing was answered, so the responder is left to the caller.
  return false;
}

}  // namespace velorn::framework

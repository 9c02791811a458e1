#include "framework/plugins/core_event.h"

#include "framework/app.h"

namespace velorn::framework {

bool EventPlugin::invoke(App& app, const Invocation& call) {
  const std::string& command = call.command;
  if (command == "listen" || command == "unlisten") {
    call.responder.resolve(Outcome::null());
    return true;
  }
  if (command == "emit" || command == "emit_to") {
    auto event = call.args.find("event");
    if (event == call.args.end() || !event->is_string()) {
      call.responder.resolve(Outcome::error("invalid args `event` for command `" + command + "`: expected a string"));
      return true;
    }
    app.emit(event->get<std::string>(), call.args.value("payload", Json()));
    call.responder.resolve(Outcome::null());
    return true;
  }
  return false;
}

}  // namespace velorn::framework

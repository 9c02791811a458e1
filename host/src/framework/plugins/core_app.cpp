/*
 * Answers the page's questions about the application from the App's context, each at once and
 * without changing anything.
 */
#include "framework/plugins/core_app.h"

#include "framework/app.h"
#include "framework/plugins/core.h"

namespace velorn::framework {

bool AppGroupPlugin::invoke(App& app, const Invocation& call) {
  const Context& context = app.context();
  const std::string& command = call.command;
  if (command == "version") {
    call.responder.resolve(Outcome::value(context.version));
  } else if (command == "name") {
    call.responder.resolve(Outcome::value(context.product_name));
  } else if (command == "identifier") {
    call.responder.resolve(Outcome::value(context.identifier));
  } else if (command == "supports_multiple_windows") {
    call.responder.resolve(Outcome::value(false));
  } else {
    // An unknown command is answered here too, so invoke returns true in every case and the caller
    // has nothing left to answer.
    call.responder.resolve(Outcome::error(unsupported_command(name(), command)));
  }
  return true;
}

}  // namespace velorn::framework

#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app.h"
#include "framework/command_router.h"
#include "framework/plugin.h"
#include "files/file_dialogs.h"

namespace velorn::lib {

// The one handler of the application's eleven commands. Answers the call and returns true, or returns
// false for a name it does not know (the framework then answers "Command <name> not found").
// Synchronous commands answer before it returns; asynchronous ones are started on the runtime.
bool invoke_handler(framework::App& app, const framework::Invocation& call, files::FileDialogs& dialogs);

// True when `name` is one of the eleven commands (matched exactly, case included).
bool is_app_command(std::string_view name);

// The names of the ten commands, in name order: the one list the permission table grants from.
std::vector<std::string> app_command_names();

// invoke_handler bound to the dialogs the file commands use.
framework::CommandHandler make_invoke_handler(std::shared_ptr<files::FileDialogs> dialogs);

}  // namespace velorn::lib

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "framework/json.h"
#include "framework/responder.h"

namespace velorn::framework {

class App;

// One call from the page, addressed to the application's handler or to a plugin.
struct Invocation {
  std::string command;  // for plugins, the part after "plugin:<name>|"
  Json args;            // always an object
  Responder responder;
  std::string window_label;  // the window whose page made the call
};

// A framework plugin: commands under "plugin:<name>|…", scripts injected into every page, and a hook
// that runs once when the application starts.
class Plugin {
 public:
  virtual ~Plugin() = default;

  virtual std::string_view name() const = 0;
  // Scripts run in every page before the page's own scripts.
  virtual std::vector<std::string> page_scripts() const { return {}; }
  // Runs on the main thread after every plugin is registered and before the setup step.
  virtual void initialize(App& /*app*/) {}
  // Runs on the main thread after the event loop has ended, before the process exits or restarts.
  virtual void shutdown(App& /*app*/) {}
  // Answers the call through `call.responder` (now or later, from any thread) and returns true, or
  // returns false without answering when the plugin has no such command.
  virtual bool invoke(App& app, const Invocation& call) = 0;
};

}  // namespace velorn::framework

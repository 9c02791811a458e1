#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string_view>
#include <vector>

#include "framework/context.h"
#include "framework/expected.h"
#include "framework/json.h"
#include "framework/managed_state.h"
#include "framework/runtime.h"

namespace velorn::framework {

class Plugin;

// A window of the application. Every operation may be called from any thread: it runs on the main
// loop and waits for the answer there.
class Window {
 public:
  virtual ~Window() = default;
  virtual std::string_view label() const = 0;
  virtual Expected<bool> is_visible() = 0;
  virtual Expected<bool> show() = 0;
  virtual Expected<bool> set_focus() = 0;
  virtual Expected<bool> unminimize() = 0;
};

// Lets a thread that is never joined use the application only while the application exists. The
// application ends it once its main loop has stopped, before it tears anything down.
class AppLifetime {
 public:
  // Runs `use` unless the application has ended; answers whether it ran.
  bool use(const std::function<void()>& use);
  // Waits for the uses in progress; later ones do not run.
  void end();

 private:
  std::shared_mutex mutex_;
  bool ended_ = false;
};

// The running application as commands, plugins and the setup step see it.
class App {
 public:
  virtual ~App() = default;

  virtual const Context& context() const = 0;
  virtual ManagedState& state() = 0;
  virtual Runtime& runtime() = 0;
  // The web-view window with this label, or null when there is none (not created yet, or destroyed).
  virtual std::shared_ptr<Window> find_window(std::string_view label) = 0;
  // Delivers an event to every page's listeners of `event`; callable from any thread.
  virtual void emit(std::string_view event, const Json& payload) = 0;
  // The registered plugin of this name, or null.
  virtual Plugin* find_plugin(std::string_view /*name*/) { return nullptr; }
  // The process's own command line, program path first.
  virtual std::vector<std::string> command_line() const { return {}; }
  // Ends the event loop and starts the program anew with the same command line.
  virtual void request_restart() {}

  // $XDG_CONFIG_HOME/<identifier> and $XDG_DATA_HOME/<identifier> (with the usual fall-backs).
  std::filesystem::path config_dir() const;
  std::filesystem::path data_dir() const;

  // Shared with threads that may outlive the application.
  std::shared_ptr<AppLifetime> lifetime() const { return lifetime_; }

 private:
  std::shared_ptr<AppLifetime> lifetime_ = std::make_shared<AppLifetime>();
};

}  // namespace velorn::framework

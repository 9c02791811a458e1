#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "framework/app.h"

namespace velorn::lib {

// The whole start-up: builds the context, registers plugins and state in their order, installs the
// command handler and the setup step, and runs the event loop. Returns the process's exit status.
int run(std::vector<std::string> command_line);

// Registers the deep-link scheme (on a thread of its own), loads the approved uploads, reads the page's
// start-up secrets ahead of it (when the secure store is managed) and starts the reveal thread.
void setup_app(framework::App& app, std::chrono::milliseconds reveal_after);

// Shows and focuses the main window after `delay` (3 seconds, or a test's own under --automation)
// unless the page has done so; does nothing when the application ended meanwhile (`lifetime` is
// taken when the thread starts).
void reveal_main_window_later(framework::App& app, const std::shared_ptr<framework::AppLifetime>& lifetime,
                              std::chrono::milliseconds delay);

// Called in the running instance for every later launch of the program.
void on_second_instance(framework::App& app, const std::vector<std::string>& argv, const std::string& cwd);

std::shared_ptr<framework::Window> find_main_window(framework::App& app);

// Whether `command_line` asks for WebKit automation (--automation), which only builds made for tests
// accept (`accepted`); an accepted flag is taken off the command line.
bool take_automation_flag(std::vector<std::string>& command_line, bool accepted);

}  // namespace velorn::lib

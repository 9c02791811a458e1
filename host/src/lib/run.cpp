#include "lib/run.h"

#include <pthread.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#include "files/approved_uploads.h"
#include "files/automation_file_dialogs.h"
#include "files/file_dialogs.h"
#include "framework/builder.h"
#include "framework/plugins/deep_link.h"
#include "framework/plugins/dialog.h"
#include "framework/plugins/opener.h"
#include "framework/plugins/process.h"
#include "framework/plugins/single_instance.h"
#include "framework/plugins/sql.h"
#include "framework/plugins/updater.h"
#include "http/mod.h"
#include "lib/app_info.h"
#include "lib/build_settings.h"
#include "lib/config.h"
#include "lib/dispatcher.h"
#include "lib/secure_store.h"
#include "local_db/migrations.h"

namespace velorn::lib {

namespace {

constexpr size_t kContextStackSize = 8 * 1024 * 1024;
constexpr const char* kAutomationFlag = "--automation";
// Under --automation, how long the reveal thread waits, in milliseconds: a test that must tell the
// page's own show from the thread's sets it far beyond its own waits, whatever the machine's speed.
constexpr const char* kAutomationRevealVariable = "VELORN_AUTOMATION_REVEAL_MS";
constexpr std::chrono::milliseconds kRevealDelay{3000};
// Under --automation, where saves land instead of asking through a dialog (see automation_file_dialogs.h).
constexpr const char* kAutomationSaveDirVariable = "VELORN_AUTOMATION_SAVE_DIR";
// Under --automation, how often the web process collects its garbage, in milliseconds: a memory
// measure that must tell what the page still holds from what it let go of but has not yet collected
// sets it. Unset, the web process collects when it sees fit, as it does for the user.
constexpr const char* kAutomationCollectVariable = "VELORN_AUTOMATION_COLLECT_EVERY_MS";
// What the page reads from the secure store at every start before its first screen can be used: the
// installation's device id and the stored session's refresh token.
constexpr std::array<const char*, 2> kStartUpSecrets = {"vn.deviceId", "vn.refreshToken"};

[[noreturn]] void abort_with(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::abort();
}

// The context is large; it is built on a thread of its own with a big stack, never on the main one.
framework::Context build_context_on_large_stack() {
  struct Job {
    std::optional<framework::Context> context;
  } job;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextStackSize);
  pthread_t thread;
  const int error = pthread_create(
      &thread, &attributes,
      [](void* data) -> void* {
        auto* job = static_cast<Job*>(data);
        try {
          job->context = generated_context();
        } catch (const std::exception& e) {
          std::fprintf(stderr, "the generated application context failed during its creation: %s\n", e.what());
          std::fflush(stderr);
          std::_Exit(101);
        }
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attributes);
  if (error != 0) abort_with(std::string("unable to create thread with 8MiB stack: ") + std::strerror(error));
  pthread_join(thread, nullptr);
  return std::move(*job.context);
}

framework::DeepLinkPlugin* deep_link_plugin(framework::App& app) {
  return dynamic_cast<framework::DeepLinkPlugin*>(app.find_plugin("deep-link"));
}

// The milliseconds an automation variable gives, when it is set to a plain number.
std::optional<std::chrono::milliseconds> automation_milliseconds(bool automation, const char* variable) {
  const char* text = automation ? std::getenv(variable) : nullptr;
  if (text == nullptr || *text == '\0' || std::strspn(text, "0123456789") != std::strlen(text) || std::strlen(text) > 9) return std::nullopt;
  return std::chrono::milliseconds(std::strtol(text, nullptr, 10));
}

std::chrono::milliseconds reveal_delay(bool automation) { return automation_milliseconds(automation, kAutomationRevealVariable).value_or(kRevealDelay); }

std::unique_ptr<files::FileDialogs> file_dialogs(bool automation) {
  auto dialogs = files::make_gtk_file_dialogs();
  const char* save_dir = automation ? std::getenv(kAutomationSaveDirVariable) : nullptr;
  if (save_dir == nullptr || *save_dir == '\0') return dialogs;
  return files::make_automation_file_dialogs(std::move(dialogs), save_dir);
}

}  // namespace

bool take_automation_flag(std::vector<std::string>& command_line, bool accepted) {
  // In a build for tests the flag belongs to the test driver, not to the program's own command line.
  // Elsewhere it is an argument like any other, and turns nothing on.
  if (!accepted) return false;
  bool automation = false;
  std::erase_if(command_line, [&](const std::string& arg) {
    if (arg != kAutomationFlag) return false;
    automation = true;
    return true;
  });
  return automation;
}

std::shared_ptr<framework::Window> find_main_window(framework::App& app) { return app.find_window(kMainWindowLabel); }

void reveal_main_window_later(framework::App& app, const std::shared_ptr<framework::AppLifetime>& lifetime,
                              std::chrono::milliseconds delay) {
  // sleep_for resumes after interruptions until the whole time has passed.
  std::this_thread::sleep_for(delay);
  // The application may have quit meanwhile; then it is not touched at all.
  lifetime->use([&] {
    auto window = find_main_window(app);
    if (!window) return;
    auto visible = window->is_visible();
    if (!visible || *visible) return;
    (void)window->show();
    (void)window->set_focus();
  });
}

void setup_app(framework::App& app, std::chrono::milliseconds reveal_after) {
  // The desktop tools take a few hundred milliseconds; the window does not wait for them, and
  // their failure is of no consequence to the start-up.
  if (auto* deep_link = deep_link_plugin(app)) {
    if (auto registration = deep_link->desktop_registration(app)) {
      try {
        std::thread([registration = std::move(*registration)] { (void)registration.run(); }).detach();
      } catch (const std::system_error&) {
        // No thread, no registration: the scheme then does not open the program.
      }
    }
  }
  app.state().manage(files::load_approved_uploads(app.data_dir()));
  // The keyring is asked while the page loads instead of after it asks: its first screen then waits
  // for neither the bus round trips nor a thread of the queue to start.
  if (auto secure_store = app.state().try_get<SecureStoreQueue>()) {
    for (const char* key : kStartUpSecrets) {
      secure_store->read_ahead(key, [service = app.context().identifier, key = std::string(key)] {
        return secure_store_get(service, key);
      });
    }
  }
  try {
    std::thread(reveal_main_window_later, std::ref(app), app.lifetime(), reveal_after).detach();
  } catch (const std::system_error&) {
    abort_with("failed to spawn thread");
  }
}

void on_second_instance(framework::App& app, const std::vector<std::string>& argv, const std::string& /*cwd*/) {
  if (auto* deep_link = deep_link_plugin(app)) deep_link->handle_cli_arguments(app, argv);
  auto window = find_main_window(app);
  if (!window) return;
  (void)window->unminimize();
  (void)window->show();
  (void)window->set_focus();
}

int run(std::vector<std::string> command_line) {
  framework::Context context = build_context_on_large_stack();
  const bool updates = updates_enabled(context.plugins);

  const bool automation = take_automation_flag(command_line, build_settings::kTestAutomation);

  framework::Builder builder(std::move(context), command_line);
  builder.automation(automation);
  if (auto every = automation_milliseconds(automation, kAutomationCollectVariable); every && every->count() > 0) builder.collect_garbage_every(*every);
  builder.plugin(std::make_unique<framework::SingleInstancePlugin>(
      [](framework::App& app, std::vector<std::string> argv, std::string cwd) { on_second_instance(app, argv, cwd); }));
  if (updates) builder.plugin(std::make_unique<framework::UpdaterPlugin>());
  builder.plugin(std::make_unique<framework::ProcessPlugin>());
  builder.manage(std::make_shared<UpdatesEnabled>(UpdatesEnabled{updates}));
  builder.plugin(std::make_unique<framework::DeepLinkPlugin>());
  builder.plugin(std::make_unique<framework::OpenerPlugin>());
  builder.plugin(std::make_unique<framework::DialogPlugin>());
  builder.plugin(std::make_unique<framework::SqlPlugin>(
      std::map<std::string, std::vector<framework::SqlMigration>>{{"sqlite:velorn.db", local_db::migrations()}}));
  builder.manage(http::make_in_flight());
  builder.manage(std::make_shared<SecureStoreQueue>());
  builder.invoke_handler(make_invoke_handler(file_dialogs(automation)));
  builder.setup([reveal_after = reveal_delay(automation)](framework::App& app) { setup_app(app, reveal_after); });
  // Quitting does not wait for transfers that are still running.
  builder.on_exit([](framework::App& app) {
    if (auto in_flight = app.state().try_get<http::InFlight>()) in_flight->cancel_all();
  });

  auto result = builder.run();
  if (!result) abort_with("error while running Velorn: " + result.error());
  return *result;
}

}  // namespace velorn::lib

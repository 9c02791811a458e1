/*
 * Guards late threads with a flag under a reader-writer lock, and places the application's
 * directories under GLib's per-user ones.
 */
#include "framework/app.h"

#include <glib.h>

namespace velorn::framework {

bool AppLifetime::use(const std::function<void()>& use) {
  // Held through the callback, so uses may overlap but end() cannot return during one; calling
  // end() from inside a use would deadlock.
  std::shared_lock lock(mutex_);
  if (ended_) return false;
  use();
  return true;
}

void AppLifetime::end() {
  std::unique_lock lock(mutex_);
  ended_ = true;
}

std::filesystem::path App::config_dir() const {
  return std::filesystem::path(g_get_user_config_dir()) / context().identifier;
}

std::filesystem::path App::data_dir() const {
  return std::filesystem::path(g_get_user_data_dir()) / context().identifier;
}

}  // namespace velorn::framework

#include "framework/app.h"

#include <glib.h>

namespace velorn::framework {

std::filesystem::path App::config_dir() const {
  return std::filesystem::path(g_get_user_config_dir()) / context().identifier;
}

std::filesystem::path App::data_dir() const {
  return std::filesystem::path(g_get_user_data_dir()) / context().identifier;
}

}  // namespace velorn::framework

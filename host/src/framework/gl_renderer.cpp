#include "framework/gl_renderer.h"

#include <cstdlib>
#include <string_view>
#include <system_error>

namespace velorn::framework {

namespace {

// Mesa reads the variable as a boolean: any value other than "0" or "false" forces software.
bool software_forced() {
  const char* value = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  if (value == nullptr || *value == '\0') return false;
  const std::string_view text(value);
  return text != "0" && text != "false";
}

bool has_render_node(const std::filesystem::path& dri_dir) {
  std::error_code error;
  for (std::filesystem::directory_iterator entry(dri_dir, error), end; !error && entry != end; entry.increment(error)) {
    if (entry->path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

}  // namespace

bool gl_renderer_is_software(const std::filesystem::path& dri_dir) {
  return software_forced() || !has_render_node(dri_dir);
}

}  // namespace velorn::framework

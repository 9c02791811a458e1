#pragma once

#include <filesystem>

namespace velorn::framework {

// Whether the web view's OpenGL would be drawn by the processor: without a GPU render node, or when
// the user forces software rendering (LIBGL_ALWAYS_SOFTWARE), Mesa falls back to its software
// renderer. There, compositing the page through OpenGL costs more than it saves (start-up and
// memory both grow), while on a GPU it makes scrolling and animation cheaper. Asking the driver
// itself would load it and take longer than the whole start-up it is meant to shorten.
bool gl_renderer_is_software(const std::filesystem::path& dri_dir = "/dev/dri");

}  // namespace velorn::framework

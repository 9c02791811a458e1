#pragma once

#include <span>

#include "framework/assets.h"

namespace velorn::lib {

// The built front end, compressed into the program at build time.
std::span<const framework::EmbeddedAsset> embedded_assets();

}  // namespace velorn::lib

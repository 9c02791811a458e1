#pragma once

#include <string>
#include <string_view>

#include "framework/json.h"

namespace velorn::lib {

// Managed state: whether self-update is offered. Set once at start-up, read-only afterwards.
struct UpdatesEnabled {
  bool value = false;
};

// The device name from raw host-name bytes: "Desktop" when unreadable or not UTF-8, otherwise at
// most the first 80 code points.
std::string device_name_from(std::string_view host_name_bytes);

// The device name from the system's host name.
std::string device_name();

// The answer of app_info, keys in their fixed order.
Json app_info(const std::string& version, const std::string& device_name, bool updates_enabled);

}  // namespace velorn::lib

#pragma once

#include "framework/context.h"
#include "framework/json.h"

namespace velorn::lib {

inline constexpr const char* kMainWindowLabel = "main";

// The whole application context compiled into the program: identity, window, page policy, plugin
// settings, permission table and the embedded front end.
framework::Context generated_context();

// The content security policy of the page for a given API origin.
std::string content_security_policy(const std::string& api_origin);

// True exactly when the plugin settings hold updater.pubkey as a string that is not blank.
bool updates_enabled(const Json& plugin_settings);

}  // namespace velorn::lib

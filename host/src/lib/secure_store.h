#pragma once

#include <string>

#include "framework/outcome.h"

namespace velorn::lib {

// The page's secrets in the desktop's Secret Service: one item per key, found by the attributes
// "service" (the application identifier), "username" (the key) and "target" ("default"). Every
// call asks the store afresh; nothing is cached. Each call may wait for the desktop's unlock
// prompt, so they hold their caller until the user answers.
framework::Outcome secure_store_get(const std::string& service, const std::string& key);    // answers the text or null
framework::Outcome secure_store_set(const std::string& service, const std::string& key, const std::string& value);  // null
framework::Outcome secure_store_delete(const std::string& service, const std::string& key);  // null

}  // namespace velorn::lib

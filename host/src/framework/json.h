#pragma once

#include <nlohmann/json.hpp>

namespace velorn {

// Answers keep the key order in which they were built: several records have a fixed key order.
using Json = nlohmann::ordered_json;

}  // namespace velorn

/*
 * Reads named arguments from a call's JSON and turns a missing or mistyped one into an error
 * value. The typed readers go through value(), so a missing key is reported alike by each, and
 * they add their own type check with describe_json naming what was found. The arguments are held
 * by reference and must outlive the reader.
 */
#include "framework/command_arguments.h"

namespace velorn::framework {

std::string describe_json(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "boolean `" + value.dump() + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
    // By default dump() throws on invalid UTF-8; replacing the bad bytes lets the error text be
    // built for such a string too.
    case Json::value_t::string: return "string " + value.dump(-1, ' ', false, Json::error_handler_t::replace);
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

std::string CommandArguments::invalid(const std::string& key, const std::string& reason) const {
  return "invalid args `" + key + "` for command `" + command_ + "`: " + reason;
}

Expected<Json> CommandArguments::value(const std::string& key) const {
  // find() also gives end() when the arguments are no JSON object, so every key then counts as
  // missing.
  auto it = args_.find(key);
  if (it == args_.end()) {
    return Failure{invalid(key, "command " + command_ + " missing required key " + key)};
  }
  // Copies the value, so the result does not depend on the arguments' lifetime. A key set to null
  // is present and passes here; the typed readers reject it.
  return *it;
}

Expected<std::string> CommandArguments::string(const std::string& key) const {
  auto raw = value(key);
  if (!raw) return Failure{raw.error()};
  if (!raw->is_string()) return Failure{invalid(key, "invalid type: " + describe_json(*raw) + ", expected a string")};
  return raw->get<std::string>();
}

Expected<Json> CommandArguments::array(const std::string& key) const {
  auto raw = value(key);
  if (!raw) return raw;
  if (!raw->is_array()) return Failure{invalid(key, "invalid type: " + describe_json(*raw) + ", expected a sequence")};
  return raw;
}

Expected<std::vector<std::string>> CommandArguments::strings(const std::string& key) const {
  auto raw = value(key);
  if (!raw) return Failure{raw.error()};
  if (!raw->is_array()) return Failure{invalid(key, "invalid type: " + describe_json(*raw) + ", expected a sequence")};
  std::vector<std::string> out;
  out.reserve(raw->size());
  for (const auto& item : *raw) {
    if (!item.is_string()) {
      // One wrong item fails the whole list: ["a", 5] under key `k` of command `c` gives "invalid
      // args `k` for command `c`: invalid type: integer `5`, expected a string".
      return Failure{invalid(key, "invalid type: " + describe_json(item) + ", expected a string")};
    }
    out.push_back(item.get<std::string>());
  }
  return out;
}

}  // namespace velorn::framework

#pragma once

#include <string>
#include <vector>

#include "framework/expected.h"
#include "framework/json.h"

namespace velorn::framework {

// Reads a command's named arguments out of the call's JSON object, with the framework's argument
// errors: "invalid args `key` for command `cmd`: <reason>".
class CommandArguments {
 public:
  CommandArguments(std::string command, const Json& args) : command_(std::move(command)), args_(args) {}

  Expected<std::string> string(const std::string& key) const;
  Expected<std::vector<std::string>> strings(const std::string& key) const;
  // A list of any JSON values.
  Expected<Json> array(const std::string& key) const;
  // The argument's JSON value as given, for arguments with a reader of their own.
  Expected<Json> value(const std::string& key) const;

  // The argument error for `key` with the reader's `reason`.
  std::string invalid(const std::string& key, const std::string& reason) const;

 private:
  const std::string command_;
  const Json& args_;
};

// How a JSON value is named in a reader's reason, e.g. "integer `5`" or "a sequence".
std::string describe_json(const Json& value);

}  // namespace velorn::framework

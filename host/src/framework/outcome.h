#pragma once

#include <string>
#include <utility>

#include "framework/json.h"

namespace velorn::framework {

// What a command answers the page: serialised JSON on success, or an error text that rejects the
// page's promise. The JSON is kept as text so that commands with a byte-exact answer format can
// write it themselves.
class Outcome {
 public:
  static Outcome value(const Json& value) { return Outcome(true, value.dump()); }
  static Outcome null() { return Outcome(true, "null"); }
  static Outcome raw_json(std::string json_text) { return Outcome(true, std::move(json_text)); }
  static Outcome error(std::string message) { return Outcome(false, std::move(message)); }

  bool ok() const { return ok_; }
  // The serialised JSON answer; only meaningful when ok().
  const std::string& json_text() const { return text_; }
  // The error text; only meaningful when !ok().
  const std::string& error_message() const { return text_; }

 private:
  Outcome(bool ok, std::string text) : ok_(ok), text_(std::move(text)) {}

  bool ok_;
  std::string text_;
};

}  // namespace velorn::framework

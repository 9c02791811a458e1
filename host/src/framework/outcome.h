#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "framework/json.h"
#include "text/text_buffer.h"

namespace velorn::framework {

// What a command answers the page: serialised JSON on success, or an error text that rejects the
// page's promise. The JSON is kept as text so that commands with a byte-exact answer format can
// write it themselves; a large answer stays in the buffer it was written into.
class Outcome {
 public:
  static Outcome value(const Json& value) { return Outcome(true, value.dump()); }
  static Outcome null() { return Outcome(true, "null"); }
  static Outcome raw_json(std::string json_text) { return Outcome(true, std::move(json_text)); }
  static Outcome raw_json(text::TextBuffer json_text) { return Outcome(std::move(json_text)); }
  static Outcome error(std::string message) { return Outcome(false, std::move(message)); }

  bool ok() const { return ok_; }
  // The serialised JSON answer; only meaningful when ok().
  std::string_view json_text() const {
    if (const auto* buffer = std::get_if<text::TextBuffer>(&text_)) return buffer->view();
    return std::get<std::string>(text_);
  }
  // The same, followed by a zero byte.
  const char* json_c_str() const {
    if (const auto* buffer = std::get_if<text::TextBuffer>(&text_)) return buffer->c_str();
    return std::get<std::string>(text_).c_str();
  }
  // The error text; only meaningful when !ok().
  const std::string& error_message() const {
    static const std::string none;
    const auto* text = std::get_if<std::string>(&text_);
    return text ? *text : none;
  }

 private:
  Outcome(bool ok, std::string text) : ok_(ok), text_(std::move(text)) {}
  explicit Outcome(text::TextBuffer text) : ok_(true), text_(std::move(text)) {}

  bool ok_;
  std::variant<std::string, text::TextBuffer> text_;
};

}  // namespace velorn::framework

#pragma once

#include <string>
#include <string_view>

#include "http/records.h"

namespace velorn::http {

// The answer of `http_send` as compact JSON text, keys in their fixed order. Written by hand (not
// through a JSON library) because the page relies on the exact bytes and a response body may be
// tens of megabytes.
std::string write_send_result(const HttpSendResult& result);

// Appends `text` as a JSON string: quotation mark, reverse solidus and U+0000 to U+001F escaped,
// invalid UTF-8 replaced by U+FFFD, everything else as it is.
void append_json_string(std::string_view text, std::string& out);

// The shortest decimal that reads back to `value`, keeping ".0" on whole numbers; "null" when the
// value is not finite.
std::string format_milliseconds(double value);

}  // namespace velorn::http

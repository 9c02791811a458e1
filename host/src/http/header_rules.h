#pragma once

#include <string>
#include <string_view>

namespace velorn::http {

// An HTTP token (methods and header names): one or more of the letters, digits and
// "!#$%&'*+-.^_`|~".
bool is_http_token(std::string_view text);

// A header value may hold any byte but the control characters other than tab, and DEL.
bool is_valid_header_value(std::string_view value);

// A media type, "type/subtype" with optional "; name=value" parameters (the value a token or a
// quoted string).
bool is_media_type(std::string_view text);

}  // namespace velorn::http

#pragma once

#include "framework/expected.h"
#include "framework/json.h"
#include "http/records.h"

namespace velorn::http {

// Reads an `HttpRequestSpec` from the parsed `spec` argument. Records come as objects or as arrays of
// their fields in declared order; keys not known are ignored; types are strict. The failure is the
// reason alone (e.g. "missing field `url`"); the caller names the argument and the command.
Expected<HttpRequestSpec> read_request_spec(const Json& value);

}  // namespace velorn::http

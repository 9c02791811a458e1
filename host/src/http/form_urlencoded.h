#pragma once

#include <string>
#include <vector>

#include "http/records.h"

namespace velorn::http {

// The fields as an application/x-www-form-urlencoded body: "name=value" pairs joined by "&", space
// as "+", every byte but letters, digits and "*-._" percent-encoded.
std::string encode_form_urlencoded(const std::vector<FormField>& fields);

}  // namespace velorn::http

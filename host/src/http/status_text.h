#pragma once

#include <cstdint>
#include <string_view>

namespace velorn::http {

// The standard reason phrase of `status`, or "" for a code that has none.
std::string_view reason_phrase(std::uint16_t status);

}  // namespace velorn::http

#pragma once

#include <string>
#include <string_view>

namespace velorn::testing {

// Encoders for test bodies.
std::string gzip(std::string_view bytes);
std::string zlib(std::string_view bytes);
std::string deflate_raw(std::string_view bytes);
std::string brotli(std::string_view bytes);

}  // namespace velorn::testing
